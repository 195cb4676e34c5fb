// GaussRule.h: the Gauss quadrature rule of a discrete measure.
#pragma once

#include <vector>

namespace qekit::numerics {

// The n-point Gauss rule of the measure sum_s w_s delta(x - x_s) (w_s >= 0,
// n at most the number of distinct x_s): nodes x_j ascending and weights
// W_j > 0 with sum_j W_j p(x_j) = sum_s w_s p(x_s) for every polynomial p
// of degree < 2n.  The recurrence of the measure's orthogonal polynomials by
// the discretised Stieltjes procedure, then the eigenvalues and first
// components of the eigenvectors of its Jacobi matrix (Golub and Welsch,
// Math. Comp. 23 (1969) 221; Gautschi, Orthogonal Polynomials:
// Computation and Approximation (2004), sec. 2.2.3.1), on x scaled to [0, 1].
struct GaussRule {
    std::vector<double> x, w;
};
GaussRule gauss_rule_of_measure(const std::vector<double>& x, const std::vector<double>& w, int n);

}  // namespace qekit::numerics
