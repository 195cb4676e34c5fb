// Gsl.h: GSL objects owned by handles that free them, and the library's one
// failure policy: GSL's error handler is off (set once, when the library is
// loaded, before any thread of the program starts), so that every GSL call
// returns its status and the caller decides; no status is dropped.
#pragma once

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_min.h>
#include <gsl/gsl_multimin.h>
#include <gsl/gsl_permutation.h>
#include <gsl/gsl_roots.h>
#include <gsl/gsl_vector.h>

#include <cstddef>
#include <memory>
#include <string>

namespace qekit::numerics {

// Switches GSL's error handler off.  Runs once, from the library's static
// initialisation; calling it again does nothing (it is safe from any thread).
void initialise();

// GSL's text for a status code ("the maximum number of subdivisions was exceeded", ...).
std::string describe(int status);

namespace detail {
struct Free {
    void operator()(gsl_integration_workspace* p) const { gsl_integration_workspace_free(p); }
    void operator()(gsl_integration_glfixed_table* p) const { gsl_integration_glfixed_table_free(p); }
    void operator()(gsl_root_fsolver* p) const { gsl_root_fsolver_free(p); }
    void operator()(gsl_min_fminimizer* p) const { gsl_min_fminimizer_free(p); }
    void operator()(gsl_multimin_fminimizer* p) const { gsl_multimin_fminimizer_free(p); }
    void operator()(gsl_vector* p) const { gsl_vector_free(p); }
    void operator()(gsl_matrix* p) const { gsl_matrix_free(p); }
    void operator()(gsl_permutation* p) const { gsl_permutation_free(p); }
};
}  // namespace detail

// Owning handles.  The make_* functions throw std::bad_alloc when GSL cannot
// allocate, so a handle is never null.
using Vector = std::unique_ptr<gsl_vector, detail::Free>;
using Matrix = std::unique_ptr<gsl_matrix, detail::Free>;
using Permutation = std::unique_ptr<gsl_permutation, detail::Free>;
using Simplex = std::unique_ptr<gsl_multimin_fminimizer, detail::Free>;

Vector make_vector(std::size_t n);
Matrix make_matrix(std::size_t rows, std::size_t columns);
Permutation make_permutation(std::size_t n);
// Nelder-Mead simplex (GSL's nmsimplex2) in n dimensions.
Simplex make_simplex(std::size_t n);

// Workspace of the adaptive integrator: at most `limit` subintervals.
class Workspace {
public:
    explicit Workspace(std::size_t limit);
    std::size_t limit() const { return limit_; }
    gsl_integration_workspace* get() const { return w_.get(); }

private:
    std::size_t limit_;
    std::unique_ptr<gsl_integration_workspace, detail::Free> w_;
};

// A gsl_function calling f(x) on a callable that outlives it.
template <class F>
gsl_function function_of(F& f) {
    return gsl_function{[](double x, void* p) { return (*static_cast<F*>(p))(x); },
                        const_cast<void*>(static_cast<const void*>(&f))};
}

}  // namespace qekit::numerics
