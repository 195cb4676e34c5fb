// Polynomial.h: the roots of a real polynomial (GSL's companion-matrix
// solver), reported with GSL's status.
#pragma once

#include <complex>
#include <vector>

namespace qekit::numerics {

// roots: every root of c[0] + c[1] x + ... + c[n] x^n (n = c.size() - 1),
// complex in general; trailing zero coefficients are dropped first, so the
// degree is that of the highest non-zero one.  status: GSL_SUCCESS, or
// GSL's status when its QR iteration failed (roots then empty).  A constant
// polynomial has no roots (status GSL_SUCCESS).
struct PolynomialRoots {
    std::vector<std::complex<double>> roots;
    int status;
};

PolynomialRoots polynomial_roots(std::vector<double> c);

}  // namespace qekit::numerics
