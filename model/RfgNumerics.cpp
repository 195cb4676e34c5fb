// RfgNumerics.cpp: the numerical building blocks of the Fermi gas on top of
// the numerics library (GSL).
#include <algorithm>
#include <stdexcept>
#include <string>

#include "RfgInternal.h"
#include "qekit/numerics/Quadrature.h"
#include "qekit/numerics/Solve.h"

namespace rfg::detail {

Rule gauss_legendre(int n) {
    const qekit::numerics::GaussLegendre& table = qekit::numerics::gauss_legendre(n);
    Rule r;
    r.x.resize(n);
    r.w.resize(n);
    for (int i = 0; i < n; ++i) {
        const auto node = table.node(-1.0, 1.0, i);
        r.x[i] = node.x;
        r.w[i] = node.w;
    }
    return r;
}

// Rules shared by every gas (built once, read-only afterwards).
const Rule& rule(int n) {
    static const Rule r2 = gauss_legendre(2);
    static const Rule r24 = gauss_legendre(omega_nodes_point);
    if (n == 2) return r2;
    if (n == omega_nodes_point) return r24;
    throw std::logic_error("no shared Gauss-Legendre rule of this order");
}

// A root of f in [a, b] (f(a), f(b) of opposite signs) by Brent's method, to
// 1e-15 absolute or 1e-13 relative; a solver failure is an error.
double find_root(const std::function<double(double)>& f, double a, double b) {
    const qekit::numerics::Root r = qekit::numerics::brent_root(f, a, b, {1e-15, 1e-13, 100});
    if (r.status != GSL_SUCCESS)
        throw std::runtime_error("Fermi gas: root of a kinematic boundary in [" + std::to_string(a) + ", " +
                                 std::to_string(b) + "] GeV not found: " + qekit::numerics::describe(r.status));
    return r.root;
}

// Points in (a, b) where any of the functions changes sign, from a scan of
// n + 1 equidistant samples refined by Brent; sorted.
std::vector<double> sign_changes(const std::vector<std::function<double(double)>>& fs, double a, double b, int n) {
    const double h = (b - a) / n;
    std::vector<double> xs{a};
    for (int i = 1; i <= n; ++i) xs.push_back((i == n) ? b : a + i * h);
    return sign_changes_at(fs, xs);
}

std::vector<double> sign_changes_at(const std::vector<std::function<double(double)>>& fs,
                                    const std::vector<double>& xs) {
    std::vector<double> roots;
    if (xs.empty()) return roots;
    for (const auto& f : fs) {
        double x0 = xs[0], f0 = f(x0);
        for (size_t i = 1; i < xs.size(); ++i) {
            const double x1 = xs[i];
            const double f1 = f(x1);
            if ((f0 < 0.0) != (f1 < 0.0)) roots.push_back(find_root(f, x0, x1));
            x0 = x1;
            f0 = f1;
        }
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

Integral sum_of_parts(const std::vector<Integral>& parts, double rtol) {
    Integral total;
    for (const Integral& part : parts) {
        total.value += part.value;
        total.abserr += part.abserr;
    }
    for (const Integral& part : parts)
        if (part.status != 0 && !(std::isfinite(part.abserr) && part.abserr <= rtol * std::fabs(total.value)))
            total.status = part.status;
    return total;
}

// Adaptive Gauss-Kronrod (21 points) integral of f over [a, b].
Integral adaptive(const std::function<double(double)>& f, double a, double b, double rtol) {
    Integral out;
    if (!(b > a)) return out;
    qekit::numerics::Workspace w(gas_subintervals);
    const qekit::numerics::Integral r =
        qekit::numerics::integrate(f, a, b, 0.0, rtol, qekit::numerics::KronrodRule::points21, w);
    out.value = r.value;
    out.abserr = r.abserr;
    out.status = r.status;
    return out;
}

}  // namespace rfg::detail
