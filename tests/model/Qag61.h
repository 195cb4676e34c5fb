// Qag61.h: the reference integral of the muon-kinematics tests, GSL's QAG
// with its 61-point Gauss-Kronrod rule, independent of the model's own
// quadrature.
#pragma once

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <functional>
#include <stdexcept>

namespace qekit_test {

// int_a^b f to relative tolerance rtol (0 for an empty interval), with up
// to `intervals` subintervals; throws std::runtime_error unless GSL reports
// success, or roundoff when `roundoff_ok` (a sliver of a piece, whose value
// is tiny).
inline double qag61(const std::function<double(double)>& f, double a, double b, double rtol,
                    std::size_t intervals = 2000, bool roundoff_ok = false) {
    if (!(b > a)) return 0.0;
    gsl_function g{[](double x, void* p) { return (*static_cast<const std::function<double(double)>*>(p))(x); },
                   const_cast<std::function<double(double)>*>(&f)};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(intervals);
    double result = 0.0, err = 0.0;
    const int status = gsl_integration_qag(&g, a, b, 0.0, rtol, intervals, GSL_INTEG_GAUSS61, w, &result, &err);
    gsl_integration_workspace_free(w);
    if (status != 0 && !(roundoff_ok && status == GSL_EROUND))
        throw std::runtime_error("reference integral did not converge");
    return result;
}

}  // namespace qekit_test
