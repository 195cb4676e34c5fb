#include "Integrate.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <cmath>
#include <memory>

namespace qe_tables {

namespace {

struct Integrand {
    const Elastic* model;
    int isign;
    double e_nu;
    long calls;
};

// 2 Q dsigma/dq2 (q2 = -Q^2) dQ/dt with Q = Lambda t / (1 - t).
double integrand_in_t(double t, void* params) {
    auto* p = static_cast<Integrand*>(params);
    ++p->calls;
    const double one_minus_t = 1.0 - t;
    const double Q = adaptive_scale * t / one_minus_t;
    const double dQ_dt = adaptive_scale / (one_minus_t * one_minus_t);
    return p->model->dsigma_dq2(-(Q * Q), p->isign, p->e_nu) * (2.0 * Q) * dQ_dt;
}

double t_of_q2(double q2) {
    const double Q = std::sqrt(-q2);
    return Q / (adaptive_scale + Q);
}

struct WorkspaceFree {
    void operator()(gsl_integration_workspace* w) const { gsl_integration_workspace_free(w); }
};

}  // namespace

AdaptiveResult sigma_adaptive(const Elastic& model, int isign, double e_nu, double rtol) {
    AdaptiveResult result;
    if (e_nu <= model.e_min()) return result;
    // GSL's default handler aborts the process; every status is checked here.
    gsl_set_error_handler_off();
    std::unique_ptr<gsl_integration_workspace, WorkspaceFree> workspace(
        gsl_integration_workspace_alloc(adaptive_limit));
    if (!workspace) {
        result.status = GSL_ENOMEM;
        return result;
    }
    Integrand integrand{&model, isign, e_nu, 0};
    gsl_function f{&integrand_in_t, &integrand};
    // q2_min (nearest zero) is the lower end in t, q2_max the upper.
    const double t_lo = t_of_q2(model.q2_min(e_nu));
    const double t_hi = t_of_q2(model.q2_max(e_nu));
    result.status = gsl_integration_qag(&f, t_lo, t_hi, 0.0, rtol, adaptive_limit, GSL_INTEG_GAUSS31, workspace.get(),
                                        &result.sigma, &result.abserr);
    result.calls = integrand.calls;
    return result;
}

double sigma_trapezoid_counted(Elastic& model, int isign, double e_nu, long& calls, bool& converged) {
    calls = 0;
    converged = true;
    if (e_nu <= model.e_min()) return very_small;
    double sum_old = 99999.0;
    double sum_new = sum_old;
    long new_points = 1;
    for (int i = 1; i < max_integ_times; ++i) {
        sum_new = model.trapzd(sum_old, i, isign, e_nu);
        if (i == 1) {
            calls += 2;
        } else {
            calls += new_points;
            new_points *= 2;
        }
        if (dabs(sum_old - sum_new) < accur_int * dabs(sum_old)) {
            // Confirmed by the next stage, as Elastic::sigma confirms an
            // acceptance; a copy forms that stage, so that model's stage
            // counter stays where sigma leaves it.
            Elastic next = model;
            const double confirmation = next.trapzd(sum_new, i + 1, isign, e_nu);
            calls += new_points;
            if (dabs(sum_new - confirmation) < accur_int * dabs(sum_new)) return sum_new;
        }
        sum_old = sum_new;
    }
    converged = false;
    return sum_new;
}

}  // namespace qe_tables
