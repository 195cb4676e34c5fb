// Errors.h: the errors of a fit's parameters at its minimum.
//
// The Hessian estimate sqrt(2 (H^-1)_ii), H_ij = d^2 chi^2 / dp_i dp_j by
// central differences with each parameter's step, and the Delta chi^2 = 1
// crossings of each parameter's profile (the others minimised at every
// point; asymmetric; a side with no crossing up to the range's edge is a
// one-sided limit).
#pragma once

#include <cstddef>
#include <vector>

#include "qekit/fit/Minimise.h"
#include "qekit/fit/Result.h"

namespace fit {

struct HessianErrors {
    std::vector<double> error;       // per parameter; NaN when H is not positive definite
    std::vector<double> covariance;  // 2 H^-1 row by row; NaN entries likewise
};
HessianErrors hessian_errors(Objective& objective, const std::vector<double>& best, double chi2_min);

// The chi^2 minimised over every parameter but i, held at `value`, from the
// best fit and from each of the other valleys (the lowest of them: a local
// minimisation from the best fit alone would follow its own valley past the
// point where another one is lower).
double profile_at(Objective& objective, std::size_t i, double value, const std::vector<double>& best,
                  const std::vector<std::vector<double>>& valleys);

// The Delta chi^2 = 1 crossings of parameter i's profile: outward from the
// best fit in steps doubling from `hessian_error` (its step when that is not
// finite), to the first point above Delta chi^2 = 1 or to the edge of the
// range; the crossing by Brent's root between.  Sets error, error_minus,
// error_plus, open_below and open_above of `out`.
void profile_errors(Objective& objective, std::size_t i, const std::vector<double>& best, double chi2_min,
                    double hessian_error, const std::vector<std::vector<double>>& valleys, ParameterResult& out);

// Separate pieces of the scan's Delta chi^2 < 1 region, the best fit and the
// other minima among the scan's points.
int delta_chi2_pieces(const Minima& minima, const std::vector<OtherMinimum>& others);

}  // namespace fit
