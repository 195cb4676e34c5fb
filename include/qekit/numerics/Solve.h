// Solve.h: Brent's root finder and Brent's one-dimensional minimiser (GSL's),
// each returning GSL's status with its result.
#pragma once

#include "qekit/numerics/Gsl.h"

namespace qekit::numerics {

// Stop when the bracket [lower, upper] passes GSL's interval test
// |upper - lower| < epsabs + epsrel min(|lower|, |upper|), or after
// max_iterations iterations (status GSL_EMAXITER).
struct Stop {
    double epsabs;
    double epsrel;
    int max_iterations;
};

// root: GSL's current estimate; [lower, upper] the last bracket.  status:
// GSL_SUCCESS when converged; GSL_EINVAL when f(a), f(b) do not bracket a
// root (root then NaN); the iteration's status when an iteration failed
// (e.g. GSL_EBADFUNC for a non-finite f); GSL_EMAXITER when the iterations ran out.
struct Root {
    double root, lower, upper;
    int status;
    int iterations;
};

Root brent_root(const gsl_function& f, double a, double b, const Stop& stop);

template <class F>
Root brent_root(F&& f, double a, double b, const Stop& stop) {
    const gsl_function g = function_of(f);
    return brent_root(g, a, b, stop);
}

// Minimum of f in (x_lo, x_hi) from a guess x_guess inside with f(x_guess) below
// f at both ends (the values are passed in, not recomputed).  x, f_min: GSL's
// best point; status as for Root (GSL_EINVAL when the guess is not below both ends).
struct Minimum {
    double x, f_min, lower, upper;
    int status;
    int iterations;
};

Minimum brent_minimum(const gsl_function& f, double x_guess, double f_guess, double x_lo, double f_lo, double x_hi,
                      double f_hi, const Stop& stop);

template <class F>
Minimum brent_minimum(F&& f, double x_guess, double f_guess, double x_lo, double f_lo, double x_hi, double f_hi,
                      const Stop& stop) {
    const gsl_function g = function_of(f);
    return brent_minimum(g, x_guess, f_guess, x_lo, f_lo, x_hi, f_hi, stop);
}

}  // namespace qekit::numerics
