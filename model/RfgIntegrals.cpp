// RfgIntegrals.cpp: dsigma/dQ2 (integral over omega) and sigma(e_nu)
// (integral over Q2) of the gas, each split at the kinks of its integrand.
#include <algorithm>
#include <cmath>
#include <functional>

#include "RfgInternal.h"
#include "qekit/numerics/Quadrature.h"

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
using detail::spectral_part_nodes;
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
    if (r.spectral) return spectral_omega_breaks(r, Q2, range);
    if (range.empty() || e_pauli(r, range.lo) <= r.M_i) return {};
    std::function<double(double)> g = [&](double w) { return kink_gap(r, Q2, w); };
    std::vector<double> out = sign_changes({g}, range.lo, range.hi, kink_scan_points);
    if (r.E_B > 0.0) {
        const double w0 = (r.E_B * r.E_B - Q2) / (2.0 * r.E_B);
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

// A level of a spectral sea is a global gas in its kinematics, with its
// kinks of the E limit and its jump at omega_0; where a nucleon at rest
// absorbs q its lower E limit reaches p = 0 (E_lo - M_i ~ (omega - omega_r)^2),
// where S's slope enters with |omega - omega_r|^3: a break point too.  Of the
// whole sea: every level's.
std::vector<double> FermiGas::spectral_omega_breaks(const Reaction& r, double Q2, Interval range) const {
    std::vector<double> out;
    if (range.empty()) return out;
    if (r.level < 0) {
        for (std::size_t j = 0; j < levels(r); ++j)
            for (double w : spectral_omega_breaks(level(r, j), Q2, range)) out.push_back(w);
    } else {
        Reaction global = r;
        global.spectral = nullptr;
        out = omega_breaks(global, Q2, range);
        const double Mt = r.M_i - r.E_B;
        const double rest = (Q2 + r.M_f * r.M_f - Mt * Mt) / (2.0 * Mt);
        if (rest > range.lo && rest < range.hi) out.push_back(rest);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Where a level's lower E limit crosses a grid point p_k at which its S
// bends (its slope changes there), its integrand's second derivative in omega
// jumps: 24 Gauss-Legendre nodes across the 2 x 40 such jumps of a 40-point
// grid (20 MeV apart) miss dsigma/dQ2 by up to 1e-5.  E_lo = E_k where the
// kinematic bound is E_k, at the ends of the band of the sphere p_k, or the
// Pauli bound, at omega = E'_F + E_B - E_k/kappa: each a candidate (one that
// is no crossing only adds a cut).
std::vector<double> FermiGas::knot_crossings(const Reaction& r, double Q2, Interval range) const {
    std::vector<double> out;
    const SpectralSums& S = *r.spectral;
    const SpectralSums::Level& L = S.levels[static_cast<std::size_t>(r.level)];
    for (std::size_t k = 1; k + 1 < S.P.size(); ++k) {
        if (L.beta[k] == L.beta[k - 1]) continue;
        Reaction sphere = r;
        sphere.p_i = S.P[k];
        sphere.E_F = r.M_i + S.x[k];
        const Interval b = band(sphere, Q2);
        for (double w : {b.lo, b.hi, r.E_Ff + r.E_B - sphere.E_F / par.kappa})
            if (w > range.lo && w < range.hi) out.push_back(w);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// int_a^b dw d2sigma/dQ2domega per unit W_i over a smooth piece [a, b] of a
// spectral level cut at the bends (a < bends < b, ascending): each part
// with its share of the piece's nodes, at least spectral_part_nodes.
std::array<double, 5> FermiGas::bent_piece(const Reaction& r, double Q2, double a, double b, double e_nu, int nodes,
                                           const std::vector<double>& bends) const {
    std::array<double, 5> out{0.0, 0.0, 0.0, 0.0, 0.0};
    std::vector<double> parts{a};
    parts.insert(parts.end(), bends.begin(), bends.end());
    parts.push_back(b);
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        const double share = (parts[k + 1] - parts[k]) / (b - a);
        const int n = std::min(nodes, std::max(spectral_part_nodes, static_cast<int>(std::ceil(nodes * share))));
        const qekit::numerics::GaussLegendre& part = qekit::numerics::gauss_legendre(n);
        for (int j = 0; j < n; ++j) {
            const qekit::numerics::GaussLegendre::Node x = part.node(parts[k], parts[k + 1], j);
            const std::array<double, 5> c = d2sigma_coefficients(r, Q2, x.x, e_nu);
            for (int i = 0; i < 5; ++i) out[i] += x.w * c[i];
        }
    }
    return out;
}

// int_a^b dw d2sigma/dQ2domega per unit W_i over [a, b] within the allowed
// interval, Gauss-Legendre on each smooth piece.  A spectral sea's levels
// each on their own interval and pieces: a node then costs one level's E
// integral, as it would on the union of the levels, and every level's kinks
// are break points.  A level's pieces are cut again where its E limit
// crosses a bend of S (knot_crossings); each part keeps its share of the
// piece's nodes, at least spectral_part_nodes.
std::array<double, 5> FermiGas::omega_integral(const Reaction& r, double Q2, double a, double b, double e_nu,
                                               int nodes) const {
    std::array<double, 5> out{0.0, 0.0, 0.0, 0.0, 0.0};
    if (r.spectral && r.level < 0) {
        for (std::size_t j = 0; j < levels(r); ++j) {
            const std::array<double, 5> c = omega_integral(level(r, j), Q2, a, b, e_nu, nodes);
            for (int i = 0; i < 5; ++i) out[i] += c[i];
        }
        return out;
    }
    const Interval full = omega_range(r, Q2, e_nu);
    const Interval w{std::max(full.lo, a), std::min(full.hi, b)};
    if (w.empty()) return out;
    std::vector<double> cuts{w.lo};
    for (double x : omega_breaks(r, Q2, full))
        if (x > w.lo && x < w.hi) cuts.push_back(x);
    cuts.push_back(w.hi);
    const Rule& g = rule(nodes);
    const std::vector<double> knots = r.spectral ? knot_crossings(r, Q2, w) : std::vector<double>{};
    for (size_t s = 0; s + 1 < cuts.size(); ++s) {
        const auto first = std::upper_bound(knots.begin(), knots.end(), cuts[s]);
        const auto last = std::lower_bound(knots.begin(), knots.end(), cuts[s + 1]);
        if (first < last) {
            const std::array<double, 5> c = bent_piece(r, Q2, cuts[s], cuts[s + 1], e_nu, nodes, {first, last});
            for (int i = 0; i < 5; ++i) out[i] += c[i];
            continue;
        }
        const double half = 0.5 * (cuts[s + 1] - cuts[s]);
        const double mid = 0.5 * (cuts[s + 1] + cuts[s]);
        for (size_t j = 0; j < g.x.size(); ++j) {
            const std::array<double, 5> c = d2sigma_coefficients(r, Q2, mid + half * g.x[j], e_nu);
            for (int i = 0; i < 5; ++i) out[i] += g.w[j] * half * c[i];
        }
    }
    return out;
}

double FermiGas::dsigma_dQ2(double Q2, int isign, double e_nu) const { return dsigma_dQ2(reaction(isign), Q2, e_nu); }

double FermiGas::dsigma_dQ2(const Reaction& r, double Q2, double e_nu) const {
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

// A spectral sea's sigma is the sum of its levels', each integrated over its
// own support and cut at its own kinks (a sea of 80 levels has some 300
// kinks, each carrying its level's share, too many to cut the union at);
// each level to rtol of its own value, so the sum too.
Integral FermiGas::sigma(int isign, double e_nu, double rtol) const {
    const Reaction r = reaction(isign);
    if (!r.spectral) return sigma(r, e_nu, rtol);
    std::vector<Integral> parts;
    for (std::size_t j = 0; j < levels(r); ++j) parts.push_back(sigma(level(r, j), e_nu, rtol));
    return detail::sum_of_parts(parts, rtol);
}

Integral FermiGas::sigma(const Reaction& r, double e_nu, double rtol) const {
    const Interval s = q2_range(r, e_nu);
    if (s.empty()) return {};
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
    std::vector<Integral> pieces;
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
        pieces.push_back(adaptive([&](double Q2) { return dsigma_dQ2(r, Q2, e_nu); }, cuts[i], cuts[i + 1], rtol));
    return detail::sum_of_parts(pieces, rtol);
}

}  // namespace rfg
