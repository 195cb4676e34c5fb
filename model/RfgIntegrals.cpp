// RfgIntegrals.cpp: dsigma/dQ2 (integral over omega) and sigma(e_nu)
// (integral over Q2) of the gas, each split at the kinks of its integrand.
#include <algorithm>
#include <cmath>
#include <functional>

#include "RfgInternal.h"

namespace rfg {

using detail::adaptive;
using detail::edge_margin;
using detail::geometric_floor;
using detail::infinity;
using detail::kink_scan_points;
using detail::omega_nodes_point;
using detail::rule;
using detail::Rule;
using detail::same_break;
using detail::sign_changes;
using detail::sign_changes_at;
using detail::sum_w;
using detail::support_scan_points;

// e_kinematic - e_pauli, the sign telling which bound sets the lower E
// limit.  Where Qt2 = Q2 + 2 omega E_B - E_B^2 <= 0, i.e. below
// omega_0 = (E_B^2 - Q2)/(2 E_B) at Q2 < E_B^2 (reached with kappa < 1 or
// small E_B at high energies, where the support starts near Q2 = 0),
// e_kinematic is infinite: no nucleon absorbs the transfer.  There the gap is
// +1 (the kinematic bound rules), a finite value, so that the root solver
// brackets the jump at omega_0 instead of failing on an infinite function
// value.
double FermiGas::kink_gap(const Reaction& r, double Q2, double omega) const {
    const double ek = e_kinematic(r, Q2, omega);
    return std::isinf(ek) ? 1.0 : ek - e_pauli(r, omega);
}

// Inside the allowed omega interval the integrand is smooth except where the
// lower E limit switches between the kinematic and the Pauli bound (a kink):
// at most two such points, where e_kinematic = e_pauli.  The Pauli bound
// falls with omega and e_kinematic >= M_i, so none exist when the bound is
// below M_i at the lower end.  Where the interval holds omega_0 (see
// kink_gap) the integrand jumps from zero there: a break point too.
std::vector<double> FermiGas::omega_breaks(const Reaction& r, double Q2, Interval range) const {
    if (r.sea) return sea_omega_breaks(r, Q2, range);
    if (range.empty() || e_pauli(r, range.lo) <= r.M_i) return {};
    std::function<double(double)> g = [&](double w) { return kink_gap(r, Q2, w); };
    std::vector<double> out = sign_changes({g}, range.lo, range.hi, kink_scan_points);
    if (par.E_B > 0.0) {
        const double w0 = (par.E_B * par.E_B - Q2) / (2.0 * par.E_B);
        if (w0 > range.lo && w0 < range.hi) {
            out.push_back(w0);
            std::sort(out.begin(), out.end());
        }
    }
    return out;
}

// A local gas's nodes each have their own kinks of the E limit, and their
// own Pauli floors (within an MeV of each other for kappa near 1), which the
// sum over the sea smooths; what remains are the jump at omega_0 and the
// cusp where the sea's dilute nodes absorb q, near the omega of a nucleon
// at rest, (M_i - E_B + omega)^2 - |q|^2 = M_f^2: their narrow bands pile up
// there.  Cutting at the floors as well changes dsigma/dQ2 by less than
// 1e-6 and costs sigma a third more evaluations (measured, C12 to Pb208).
std::vector<double> FermiGas::sea_omega_breaks(const Reaction& r, double Q2, Interval range) const {
    std::vector<double> out;
    if (range.empty()) return out;
    // A sea of one Fermi momentum (a uniform density) is a global gas, with
    // its kinks.
    if (par.sea->k.front() == par.sea->k.back()) {
        Reaction global = r;
        global.sea = nullptr;
        return omega_breaks(global, Q2, range);
    }
    const double Mt = r.M_i - par.E_B;
    std::vector<double> at{(Q2 + r.M_f * r.M_f - Mt * Mt) / (2.0 * Mt)};
    if (par.E_B > 0.0) at.push_back((par.E_B * par.E_B - Q2) / (2.0 * par.E_B));
    for (double w : at)
        if (w > range.lo && w < range.hi) out.push_back(w);
    std::sort(out.begin(), out.end());
    return out;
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
    return sum_w(nucleon_responses(Q2), c);
}

// dsigma/dQ2 has kinks where an end of the omega interval changes branch
// (nuclear band, the larger of the Pauli bound and omega = 0, the two lepton
// bounds) and where a kink of the E limit enters the interval at one of its
// ends; these Q2 are located by a scan and Brent, and each smooth piece is
// integrated adaptively.
//
// Where the support opens because the top of the band, omega_+, meets the
// Pauli floor omega_P (kappa > 1 lifts omega_P so that this happens before the
// lepton bound closes the interval) both ends of the omega interval sit at
// E_lo = E_F: there e_kinematic = e_pauli = E_F by construction, and the two
// kink functions vanish at the support's end itself.  Their rounded sign
// there is arbitrary, so the scan reports a root within ~1e-14 GeV^2 of the
// end; the sliver it cuts off carries an integrand that vanishes to rounding,
// on which a relative tolerance cannot be met (GSL_ESING, sigma = nan).  Just
// inside the end the signs are fixed (kink_lo < 0: the Pauli bound is E_F at
// omega_P, above e_kinematic inside the band; kink_hi > 0: e_kinematic = E_F
// at omega_+, above the Pauli bound), so no kink lies there: roots closer to
// an end than edge_margin (relative to the upper end of the support) are no
// break points.
std::vector<double> FermiGas::q2_breaks(const Reaction& r, double e_nu, Interval support) const {
    const double floor = std::max(omega_pauli(r), 0.0);
    auto lower = [&](double Q2) { return band(r, Q2).lo - floor; };
    auto upper = [&](double Q2) { return band(r, Q2).hi - omega_lepton(r, Q2, e_nu); };
    auto lepton = [&](double Q2) { return Q2 + r.m * r.m - 2.0 * e_nu * r.m; };  // X = Y
    auto kink_lo = [&](double Q2) { return kink_gap(r, Q2, omega_range(r, Q2, e_nu).lo); };
    auto kink_hi = [&](double Q2) { return kink_gap(r, Q2, omega_range(r, Q2, e_nu).hi); };
    // A local gas's E limits bend at other points for every node: the sum
    // over its sea has no kink there.
    std::vector<std::function<double(double)>> fs{lower, upper, lepton, kink_lo, kink_hi};
    if (r.sea) fs.resize(3);
    const double margin = edge_margin * support.hi;
    auto interior = [&](double x) { return x > support.lo + margin && x < support.hi - margin; };
    std::vector<double> out;
    for (double x : sign_changes(fs, support.lo, support.hi, support_scan_points))
        if (interior(x)) out.push_back(x);
    // The equidistant scan's step, Q2_max/240 ~ 2 e_nu (E_F + p_F)/240, grows
    // with the energy, while the kinks of the Pauli and lepton bounds stay at
    // Q2 below a few GeV^2: from ~10 GeV two of them fall into one cell and
    // cancel in the sign test (at 100 GeV sigma was 1.3e-5 low at kappa
    // 0.975, beyond the requested rtol, while GSL reported success).  A
    // second scan geometric in Q2 resolves them at every energy; it adds only
    // the break points the first one missed.
    const double start = std::max(support.lo, geometric_floor * support.hi);
    std::vector<double> xs{support.lo};
    for (int i = 0; i <= support_scan_points; ++i) {
        const double x = (i == support_scan_points)
                             ? support.hi
                             : start * std::pow(support.hi / start, static_cast<double>(i) / support_scan_points);
        if (x > xs.back()) xs.push_back(x);
    }
    const size_t found = out.size();
    for (double x : sign_changes_at(fs, xs)) {
        if (!interior(x)) continue;
        bool known = false;
        for (size_t j = 0; j < found && !known; ++j) known = std::fabs(x - out[j]) <= same_break * x;
        if (!known) out.push_back(x);
    }
    std::sort(out.begin(), out.end());
    return out;
}

Integral FermiGas::sigma(int isign, double e_nu, double rtol) const {
    const Interval s = q2_range(isign, e_nu);
    if (s.empty()) return {};
    const Reaction r = reaction(isign);
    std::vector<double> cuts{s.lo};
    for (double x : q2_breaks(r, e_nu, s)) cuts.push_back(x);
    cuts.push_back(s.hi);
    // rtol is sigma's: a piece that misses its own relative tolerance is good
    // enough when its error estimate is within rtol of the whole.  That is the
    // case of slivers between break points of two boundaries that coincide
    // to rounding (two kinks of the E limit meeting an end of the omega
    // interval at one Q2): a piece ~1e-14 GeV^2 wide, value ~1e-15 of sigma,
    // which GSL cannot bisect further (GSL_ESING) although its error is
    // ~1e-20.
    Integral total;
    std::vector<Integral> pieces;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Integral piece =
            adaptive([&](double Q2) { return dsigma_dQ2(Q2, isign, e_nu); }, cuts[i], cuts[i + 1], rtol);
        total.value += piece.value;
        total.abserr += piece.abserr;
        pieces.push_back(piece);
    }
    for (const Integral& piece : pieces)
        if (piece.status != 0 && !(std::isfinite(piece.abserr) && piece.abserr <= rtol * std::fabs(total.value)))
            total.status = piece.status;
    return total;
}

}  // namespace rfg
