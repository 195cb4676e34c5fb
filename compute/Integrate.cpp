/*
 * Integrates a model's dsigma_dq2 over the allowed q2 range to get the total cross-section, either
 * adaptively in a mapped variable t or through the model's own trapezoid refinement, and hands
 * back the evaluation count and status with the value.
 */
#include "qekit/compute/Integrate.h"

#include <cmath>

#include "qekit/numerics/Quadrature.h"

namespace compute {

namespace q_sub = qekit::numerics::q_substitution;

// The integrand takes its map from q_sub, so a differing adaptive_scale must stop the build.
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

double sigma_trapezoid_counted(const Elastic& model, int isign, double e_nu, long& calls, bool& converged) {
    calls = 0;
    converged = true;
    // Unlike sigma_adaptive, this gives very_small at or below threshold, with no calls and
    // converged left true, so it does not read as a failure.
    if (e_nu <= model.e_min()) return qekit::very_small;
    const qekit::TrapezoidRefinement r = model.sigma_refinement(isign, e_nu);
    calls = r.evaluations;
    converged = r.converged;
    return r.value;
}

}  // namespace compute
