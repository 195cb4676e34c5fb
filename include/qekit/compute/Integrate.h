// Integrate.h: sigma(E) = integral of dsigma/dq2 over the allowed q2 range,
// by the model's two fixed rules and by adaptive Gauss-Kronrod integration.
#pragma once

#include "qekit/model/Elastic.h"

namespace compute {

// Result of one adaptive integration: sigma in 1e-38 cm^2, GSL's estimate of
// its absolute error, the number of dsigma_dq2 evaluations, and the GSL
// status (0 = converged to the requested tolerance).
struct AdaptiveResult {
    double sigma = 0.0;
    double abserr = 0.0;
    long calls = 0;
    int status = 0;
};

// Scale Lambda (GeV) of the substitution t = Q / (Lambda + Q), Q = sqrt(-q2).
constexpr double adaptive_scale = 1.0;

// Largest number of subintervals the adaptive rule may use.
constexpr int adaptive_limit = 1000;

// sigma at e_nu by gsl_integration_qag (31-point Gauss-Kronrod) to relative
// tolerance rtol.  Zero at and below the threshold.
//
// The integral runs over the whole allowed range q2_max <= q2 <= q2_min, but
// in the variable t = Q/(Lambda + Q) instead of q2:
//   - the form-factor fits are series in Q = sqrt(-q2), not in q2, and the
//     nuclear correction goes like Q^1.5 near zero, so in q2 the integrand
//     has a square-root cusp at q2 = 0 that no polynomial rule resolves
//     cheaply; in Q (and in t) it is smooth;
//   - dsigma/dq2 falls like Q^-8 above a GeV^2 (two dipoles squared), so
//     2 Q dsigma/dq2 dQ/dt ~ (1 - t)^5 is a gentle function on [0, 1).
// The substitution changes only where the rule samples the integrand.
AdaptiveResult sigma_adaptive(const Elastic& model, int isign, double e_nu, double rtol);

// sigma of the refined trapezoid rule (Elastic::sigma_refinement, the rule of
// model.sigma): stage 1 takes the two ends, stage k > 1 adds 2^(k-2)
// midpoints, and an accepted stage k is confirmed by stage k + 1 (2^(k-1)
// more).  Returns the same double as model.sigma(isign, e_nu) (the tests
// hold it to that), without the model's message when the refinement runs out
// of stages; calls receives the number of evaluations, converged whether two
// estimates agreed.
double sigma_trapezoid_counted(const Elastic& model, int isign, double e_nu, long& calls, bool& converged);

// Number of dsigma_dq2 evaluations of sigma_old (fixed midpoint sum).
constexpr long midpoint_calls = 20000;

}  // namespace compute
