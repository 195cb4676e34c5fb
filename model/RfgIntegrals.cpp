// RfgIntegrals.cpp: dsigma/dQ2 (integral over omega) and sigma(e_nu)
// (integral over Q2) of the gas, each split at the kinks of its integrand.
#include <algorithm>
#include <functional>

#include "RfgInternal.h"

namespace rfg {

using detail::adaptive;
using detail::infinity;
using detail::kink_scan_points;
using detail::omega_nodes_point;
using detail::rule;
using detail::Rule;
using detail::sign_changes;
using detail::sum_w;
using detail::support_scan_points;

// Inside the allowed omega interval the integrand is smooth except where the
// lower E limit switches between the kinematic and the Pauli bound (a kink):
// at most two such points, where e_kinematic = e_pauli.  The Pauli bound
// falls with omega and e_kinematic >= M_i, so none exist when the bound is
// below M_i at the lower end.
std::vector<double> FermiGas::omega_breaks(const Reaction& r, double Q2, Interval range) const {
    if (range.empty() || e_pauli(r, range.lo) <= r.M_i) return {};
    std::function<double(double)> g = [&](double w) { return e_kinematic(r, Q2, w) - e_pauli(r, w); };
    return sign_changes({g}, range.lo, range.hi, kink_scan_points);
}

// int_a^b dw d2sigma/dQ2domega per unit W_i over [a, b] within the allowed
// interval, Gauss-Legendre on each smooth piece.
std::array<double, 5> FermiGas::omega_integral(const Reaction& r, double Q2, double a, double b, double e_nu,
                                               int nodes) const {
    std::array<double, 5> out{0.0, 0.0, 0.0, 0.0, 0.0};
    const Interval full = omega_range(r, Q2, e_nu);
    const Interval w{std::max(full.lo, a), std::min(full.hi, b)};
    if (w.empty()) return out;
    std::vector<double> cuts{w.lo};
    for (double x : omega_breaks(r, Q2, full))
        if (x > w.lo && x < w.hi) cuts.push_back(x);
    cuts.push_back(w.hi);
    const Rule& g = rule(nodes);
    for (size_t s = 0; s + 1 < cuts.size(); ++s) {
        const double half = 0.5 * (cuts[s + 1] - cuts[s]);
        const double mid = 0.5 * (cuts[s + 1] + cuts[s]);
        for (size_t j = 0; j < g.x.size(); ++j) {
            const std::array<double, 5> c = d2sigma_coefficients(r, Q2, mid + half * g.x[j], e_nu);
            for (int i = 0; i < 5; ++i) out[i] += g.w[j] * half * c[i];
        }
    }
    return out;
}

double FermiGas::dsigma_dQ2(double Q2, int isign, double e_nu) const {
    const Reaction r = reaction(isign);
    if (!(e_nu > r.m) || !(Q2 >= 0.0)) return 0.0;
    const std::array<double, 5> c = omega_integral(r, Q2, -infinity, infinity, e_nu, omega_nodes_point);
    if (c[0] == 0.0 && c[1] == 0.0) return 0.0;
    return sum_w(responses(*model, Q2), c);
}

// dsigma/dQ2 has kinks where an end of the omega interval changes branch
// (nuclear band, Pauli bound, the two lepton bounds) and where a kink of the
// E limit enters the interval at one of its ends; these Q2 are located by a
// scan and Brent, and each smooth piece is integrated adaptively.
std::vector<double> FermiGas::q2_breaks(const Reaction& r, double e_nu, Interval support) const {
    auto lower = [&](double Q2) { return band(r, Q2).lo - omega_pauli(r); };
    auto upper = [&](double Q2) { return band(r, Q2).hi - omega_lepton(r, Q2, e_nu); };
    auto lepton = [&](double Q2) { return Q2 + r.m * r.m - 2.0 * e_nu * r.m; };  // X = Y
    auto kink_lo = [&](double Q2) {
        const double w = omega_range(r, Q2, e_nu).lo;
        return e_kinematic(r, Q2, w) - e_pauli(r, w);
    };
    auto kink_hi = [&](double Q2) {
        const double w = omega_range(r, Q2, e_nu).hi;
        return e_kinematic(r, Q2, w) - e_pauli(r, w);
    };
    std::vector<double> out;
    for (double x : sign_changes({lower, upper, lepton, kink_lo, kink_hi}, support.lo, support.hi, support_scan_points))
        if (x > support.lo && x < support.hi) out.push_back(x);
    return out;
}

Integral FermiGas::sigma(int isign, double e_nu, double rtol) const {
    const Interval s = q2_range(isign, e_nu);
    if (s.empty()) return {};
    const Reaction r = reaction(isign);
    std::vector<double> cuts{s.lo};
    for (double x : q2_breaks(r, e_nu, s)) cuts.push_back(x);
    cuts.push_back(s.hi);
    Integral total;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Integral piece =
            adaptive([&](double Q2) { return dsigma_dQ2(Q2, isign, e_nu); }, cuts[i], cuts[i + 1], rtol);
        total.value += piece.value;
        total.abserr += piece.abserr;
        if (piece.status != 0) total.status = piece.status;
    }
    return total;
}

}  // namespace rfg
