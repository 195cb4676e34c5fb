#include "Integrate.h"

#include <cmath>

#include "Quadrature.h"

namespace compute {

namespace q_sub = qekit::numerics::q_substitution;

static_assert(adaptive_scale == q_sub::scale, "sigma_adaptive integrates in the shared t = Q/(1 GeV + Q)");

AdaptiveResult sigma_adaptive(const Elastic& model, int isign, double e_nu, double rtol) {
    AdaptiveResult result;
    if (e_nu <= model.e_min()) return result;
    qekit::numerics::Workspace workspace(adaptive_limit);
    // 2 Q dsigma/dq2 (q2 = -Q^2) dQ/dt with Q = Lambda t / (1 - t).
    auto integrand = [&](double t) {
        const double Q = q_sub::q_of_t(t);
        return model.dsigma_dq2(-(Q * Q), isign, e_nu) * (2.0 * Q) * q_sub::dq_dt(t);
    };
    // q2_min (nearest zero) is the lower end in t, q2_max the upper.
    const double t_lo = q_sub::t_of_q2(model.q2_min(e_nu));
    const double t_hi = q_sub::t_of_q2(model.q2_max(e_nu));
    const qekit::numerics::Integral i =
        qekit::numerics::integrate(integrand, t_lo, t_hi, 0.0, rtol, qekit::numerics::KronrodRule::points31, workspace);
    result.sigma = i.value;
    result.abserr = i.abserr;
    result.calls = i.calls;
    result.status = i.status;
    return result;
}

double sigma_trapezoid_counted(Elastic& model, int isign, double e_nu, long& calls, bool& converged) {
    calls = 0;
    converged = true;
    if (e_nu <= model.e_min()) return qekit::very_small;
    double sum_old = 99999.0;
    double sum_new = sum_old;
    long new_points = 1;
    for (int i = 1; i < qekit::max_integ_times; ++i) {
        sum_new = model.trapzd(sum_old, i, isign, e_nu);
        if (i == 1) {
            calls += 2;
        } else {
            calls += new_points;
            new_points *= 2;
        }
        if (qekit::dabs(sum_old - sum_new) < qekit::accur_int * qekit::dabs(sum_old)) {
            // Confirmed by the next stage, as Elastic::sigma confirms an
            // acceptance; a copy forms that stage, so that model's stage
            // counter stays where sigma leaves it.
            Elastic next = model;
            const double confirmation = next.trapzd(sum_new, i + 1, isign, e_nu);
            calls += new_points;
            if (qekit::dabs(sum_new - confirmation) < qekit::accur_int * qekit::dabs(sum_new)) return sum_new;
        }
        sum_old = sum_new;
    }
    converged = false;
    return sum_new;
}

}  // namespace compute
