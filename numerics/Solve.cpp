/*
 * Drives GSL's Brent solvers for a root and for a minimum in one dimension. Both functions follow
 * the same path: allocate, set the starting bracket, then iterate until the interval meets the
 * tolerances, a step fails or the iteration limit is reached. Numerical failure is returned in
 * status; a failed allocation throws.
 */
#include "qekit/numerics/Solve.h"

#include <limits>
#include <new>

namespace qekit::numerics {

// f must have opposite signs at a and b, or be zero at one of them. Otherwise GSL refuses the
// bracket and the result keeps a NaN root, the original limits and zero iterations.
Root brent_root(const gsl_function& f, double a, double b, const Stop& stop) {
    initialise();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::unique_ptr<gsl_root_fsolver, detail::Free> s(gsl_root_fsolver_alloc(gsl_root_fsolver_brent));
    if (!s) throw std::bad_alloc();
    Root out{nan, a, b, GSL_SUCCESS, 0};
    out.status = gsl_root_fsolver_set(s.get(), const_cast<gsl_function*>(&f), a, b);
    if (out.status != GSL_SUCCESS) return out;
    // Set in advance, so that running out of iterations leaves this status without a test after
    // the loop.
    out.status = GSL_EMAXITER;
    while (out.iterations < stop.max_iterations) {
        ++out.iterations;
        const int status = gsl_root_fsolver_iterate(s.get());
        if (status != GSL_SUCCESS) {
            out.status = status;
            break;
        }
        out.lower = gsl_root_fsolver_x_lower(s.get());
        out.upper = gsl_root_fsolver_x_upper(s.get());
        if (gsl_root_test_interval(out.lower, out.upper, stop.epsabs, stop.epsrel) == GSL_SUCCESS) {
            out.status = GSL_SUCCESS;
            break;
        }
    }
    // Also read after a failed step or an exhausted limit, so a finite root alone does not show
    // convergence; check status.
    out.root = gsl_root_fsolver_root(s.get());
    return out;
}

// f_guess must lie below both f_lo and f_hi, as for values 3, 1, 2 at x_lo, x_guess, x_hi. The
// caller supplies these values, which spares three evaluations.
Minimum brent_minimum(const gsl_function& f, double x_guess, double f_guess, double x_lo, double f_lo, double x_hi,
                      double f_hi, const Stop& stop) {
    initialise();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::unique_ptr<gsl_min_fminimizer, detail::Free> s(gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent));
    if (!s) throw std::bad_alloc();
    Minimum out{nan, nan, x_lo, x_hi, GSL_SUCCESS, 0};
    out.status = gsl_min_fminimizer_set_with_values(s.get(), const_cast<gsl_function*>(&f), x_guess, f_guess, x_lo,
                                                    f_lo, x_hi, f_hi);
    if (out.status != GSL_SUCCESS) return out;
    out.status = GSL_EMAXITER;
    while (out.iterations < stop.max_iterations) {
        ++out.iterations;
        const int status = gsl_min_fminimizer_iterate(s.get());
        if (status != GSL_SUCCESS) {
            out.status = status;
            break;
        }
        out.lower = gsl_min_fminimizer_x_lower(s.get());
        out.upper = gsl_min_fminimizer_x_upper(s.get());
        // The test is on the width of the bracket in x, not on the change in f.
        if (gsl_min_test_interval(out.lower, out.upper, stop.epsabs, stop.epsrel) == GSL_SUCCESS) {
            out.status = GSL_SUCCESS;
            break;
        }
    }
    out.x = gsl_min_fminimizer_x_minimum(s.get());
    out.f_min = gsl_min_fminimizer_f_minimum(s.get());
    return out;
}

}  // namespace qekit::numerics
