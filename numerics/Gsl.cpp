#include "qekit/numerics/Gsl.h"

#include <new>

namespace qekit::numerics {

void initialise() {
    static const bool done = [] {
        gsl_set_error_handler_off();
        return true;
    }();
    (void)done;
}

namespace {
// Runs during static initialisation of any program that uses this library:
// every handle and solver calls initialise(), defined here, so this file is
// always linked, and the handler is off before main() starts any thread.
// Later calls of initialise() (from any thread) find it done and change nothing.
[[maybe_unused]] const bool initialised_at_load = (initialise(), true);
}  // namespace

std::string describe(int status) { return gsl_strerror(status); }

Vector make_vector(std::size_t n) {
    initialise();
    Vector v(gsl_vector_alloc(n));
    if (!v) throw std::bad_alloc();
    return v;
}

Matrix make_matrix(std::size_t rows, std::size_t columns) {
    initialise();
    Matrix m(gsl_matrix_alloc(rows, columns));
    if (!m) throw std::bad_alloc();
    return m;
}

Permutation make_permutation(std::size_t n) {
    initialise();
    Permutation p(gsl_permutation_alloc(n));
    if (!p) throw std::bad_alloc();
    return p;
}

Simplex make_simplex(std::size_t n) {
    initialise();
    Simplex s(gsl_multimin_fminimizer_alloc(gsl_multimin_fminimizer_nmsimplex2, n));
    if (!s) throw std::bad_alloc();
    return s;
}

Workspace::Workspace(std::size_t limit) : limit_(limit), w_((initialise(), gsl_integration_workspace_alloc(limit))) {
    if (!w_) throw std::bad_alloc();
}

}  // namespace qekit::numerics
