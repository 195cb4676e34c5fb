/*
 * Integrates through GSL's adaptive rule while counting integrand calls, and supplies
 * Gauss-Legendre rules that are built once per point count and then shared. An adaptive
 * integration reports failure through its status, whereas the Gauss-Legendre part throws.
 */
#include "qekit/numerics/Quadrature.h"

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

namespace qekit::numerics {

namespace {
struct Counted {
    const gsl_function* f;
    long calls;
};
double counted(double x, void* p) {
    auto* c = static_cast<Counted*>(p);
    ++c->calls;
    return GSL_FN_EVAL(c->f, x);
}
}  // namespace

Integral integrate(const gsl_function& f, double a, double b, double epsabs, double epsrel, KronrodRule rule,
                   Workspace& workspace) {
    // GSL keeps no reference to these locals after the call, so they can live on the stack.
    Counted c{&f, 0};
    gsl_function g{&counted, &c};
    Integral out;
    out.status = gsl_integration_qag(&g, a, b, epsabs, epsrel, workspace.limit(), static_cast<int>(rule),
                                     workspace.get(), &out.value, &out.abserr);
    out.calls = c.calls;
    return out;
}

GaussLegendre::GaussLegendre(int n)
    : n_(n), table_((initialise(), gsl_integration_glfixed_table_alloc(static_cast<std::size_t>(n)))) {
    if (!table_) throw std::bad_alloc();
}

GaussLegendre::Node GaussLegendre::node(double a, double b, int i) const {
    Node out{0.0, 0.0};
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (i < 0 || i >= n_ ||
        gsl_integration_glfixed_point(a, b, static_cast<std::size_t>(i), &out.x, &out.w, table_.get()) != GSL_SUCCESS)
        throw std::out_of_range("Gauss-Legendre node index out of range");
    return out;
}

const GaussLegendre& gauss_legendre(int n) {
    if (n < 1) throw std::invalid_argument("a Gauss-Legendre rule needs at least one point");
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<const GaussLegendre>> rules;
    // The lock covers lookup and construction, so two threads cannot build the same rule. The
    // returned reference outlives it because entries are never erased.
    const std::lock_guard<std::mutex> lock(mutex);
    auto& rule = rules[n];
    if (!rule) rule.reset(new GaussLegendre(n));
    return *rule;
}

}  // namespace qekit::numerics
