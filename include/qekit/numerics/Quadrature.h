// Quadrature.h: adaptive Gauss-Kronrod integration (GSL's QAG) returning its
// value, error estimate, status and number of integrand calls; cached
// Gauss-Legendre rules; the substitution t = Q/(Lambda + Q) that the
// cross-section integrals over Q2 share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "qekit/numerics/Gsl.h"

namespace qekit::numerics {

// One adaptive integral: the estimate, GSL's estimate of its absolute error,
// GSL's status (GSL_SUCCESS = 0 when the tolerance was met) and the number of
// integrand evaluations.  A caller either acts on a nonzero status or passes
// it on; it is never dropped.
struct Integral {
    double value = 0.0;
    double abserr = 0.0;
    int status = GSL_SUCCESS;
    long calls = 0;
};

// Gauss-Kronrod pair of QAG: the number of Kronrod points.
enum class KronrodRule {
    points15 = GSL_INTEG_GAUSS15,
    points21 = GSL_INTEG_GAUSS21,
    points31 = GSL_INTEG_GAUSS31,
    points61 = GSL_INTEG_GAUSS61
};

// integral_a^b f by QAG to |error| <= max(epsabs, epsrel |value|), using at
// most workspace.limit() subintervals.
Integral integrate(const gsl_function& f, double a, double b, double epsabs, double epsrel, KronrodRule rule,
                   Workspace& workspace);

template <class F>
Integral integrate(F&& f, double a, double b, double epsabs, double epsrel, KronrodRule rule, Workspace& workspace) {
    const gsl_function g = function_of(f);
    return integrate(g, a, b, epsabs, epsrel, rule, workspace);
}

// The n-point Gauss-Legendre rule (GSL's tables), built once per n for the
// whole process and read-only afterwards (safe to share between threads).
class GaussLegendre {
public:
    struct Node {
        double x, w;
    };
    int points() const { return n_; }
    // Node i (0 <= i < n) and its weight for the interval [a, b]; exactly
    // gsl_integration_glfixed_point's mapping.
    Node node(double a, double b, int i) const;

private:
    friend const GaussLegendre& gauss_legendre(int n);
    explicit GaussLegendre(int n);
    int n_;
    std::unique_ptr<gsl_integration_glfixed_table, detail::Free> table_;
};

// The cached n-point rule (n >= 1); throws std::invalid_argument otherwise.
const GaussLegendre& gauss_legendre(int n);

// integral_a^b f to relative tolerance epsrel for an f that diverges as
// (x - a)^(-1/2) at its lower end (integrably; the free nucleon's dsigma/dcos
// at the edge of a cone of lepton angles): in u = sqrt(x - a), dx = 2u du,
// the integrand 2u f(a + u^2) is smooth.  But x = a + u^2 is a double: x - a
// carries a relative rounding of ulp(a)/u^2, noise an adaptive rule would
// chase; on [0, u_0], u_0^2 = 400 ulp(a)/epsrel (where that noise is below
// epsrel/400), a fixed Gauss-Legendre rule of root_edge_points nodes (their
// noise, weighted, far below the tolerance), above it QAG with `rule`.  The
// error estimate and status are QAG's (0 and GSL_SUCCESS when [0, u_0] is the
// whole).
constexpr int root_edge_points = 8;
template <class F>
Integral integrate_from_root_edge(F&& f, double a, double b, double epsrel, KronrodRule rule, Workspace& workspace);

// The substitution t = Q / (Lambda + Q), Q = sqrt(-q2) in GeV and Lambda =
// 1 GeV, that maps 0 <= Q < infinity onto 0 <= t < 1.  The form factors are
// series in Q, so integrands in q2 with a cusp at q2 = 0 are smooth in t, and
// a dipole-squared fall-off Q^-8 becomes a gentle power of (1 - t).
namespace q_substitution {
constexpr double scale = 1.0;  // Lambda, GeV
inline double t_of_q2(double q2) {
    const double Q = std::sqrt(-q2);
    return Q / (scale + Q);
}
inline double q_of_t(double t) { return scale * t / (1.0 - t); }  // GeV
inline double dq_dt(double t) {                                   // GeV
    const double one_minus_t = 1.0 - t;
    return scale / (one_minus_t * one_minus_t);
}
}  // namespace q_substitution

template <class F>
Integral integrate_from_root_edge(F&& f, double a, double b, double epsrel, KronrodRule rule, Workspace& workspace) {
    Integral r;
    if (!(b > a)) return r;
    const double u_b = std::sqrt(b - a);
    const double ulp = a * std::numeric_limits<double>::epsilon();
    const double u_0 = std::min(std::sqrt(400.0 * ulp / epsrel), u_b);
    auto g = [&](double u) { return 2.0 * u * f(a + u * u); };
    const GaussLegendre& fixed = gauss_legendre(root_edge_points);
    for (int k = 0; k < root_edge_points; ++k) {
        const GaussLegendre::Node node = fixed.node(0.0, u_0, k);
        r.value += node.w * g(node.x);
    }
    r.calls = root_edge_points;
    if (u_0 < u_b) {
        const Integral rest = integrate(g, u_0, u_b, 0.0, epsrel, rule, workspace);
        r.value += rest.value;
        r.abserr = rest.abserr;
        r.status = rest.status;
        r.calls += rest.calls;
    }
    return r;
}

}  // namespace qekit::numerics
