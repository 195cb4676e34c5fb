// MuonGasProjections.cpp: the relativistic Fermi gas's flux-averaged
// projections in the muon's variables by fixed Gauss-Legendre rules,
//   <dsigma/dT>(T)     = int dE phi(E) int dcos d2sigma/dT dcos (T, cos, E) / int dE phi(E),
//   <dsigma/dcos>(cos) = int dE phi(E) int dT   d2sigma/dT dcos (T, cos, E) / int dE phi(E),
// d2sigma/dT dcos = 2 e_nu p_mu d2sigma/dQ2 domega of Smith and Moniz (Nucl.
// Phys. B43 (1972) 605) with MiniBooNE's kappa (PRL 100 (2008) 032301); see
// MuonKinematics.h.  GeV; 1e-38 cm^2/GeV and 1e-38 cm^2 per target nucleon.
//
// The order: energy outside, the muon's other variable x (cos theta at fixed
// T, T at fixed cos theta) inside.  The flux is linear on each of its pieces,
// so the energy rule runs piece by piece and meets phi only where it is smooth.
//
// The inner integrand at fixed E is smooth on the allowed intervals of x
// (allowed_cos, allowed_T): it vanishes linearly at an edge of the Fermi
// surface's band (E_F - e_low does), and it bends (a kink: its derivative
// jumps) where the lower end of the struck nucleon's energy, e_low =
// max(e_kinematic, e_pauli), switches between the two bounds.  Each interval
// is cut at those kinks.  Near T = 0 it goes as p_mu ~ sqrt(T): an interval
// starting there is integrated in u = sqrt(T).  The kinks depend on the
// removal energy alone: a spectral sea of several removal energies has a set
// of them per level, each bend carrying its level's share (some 300 for 80
// levels), which are not cut; the rules' doubling below resolves them.
//
// The projection F(E) at fixed T or cos is then smooth in E except where the
// layout of the inner intervals changes: an interval appears, disappears,
// splits or merges (a tangency of the band's edge: F goes as (E - E*)^(3/2)
// on one side), an edge reaches a clip (cos theta = +-1, T = 0 or the
// largest T, e_nu - m - omega_min), or a kink enters or leaves an interval.
// These energies are found by probing the layout (number of intervals, which
// of their ends are clips, the kinks in each) on a grid and bisecting where it
// differs.  Each piece of E between such energies and the flux's edges is
// integrated in a variable that makes a half-integer power at a layout
// change smooth: E = a + h s^2 at a change at a, E = b - h (1 - s)^2 at b,
// E = a + h s^2 (3 - 2s) at both (h = b - a, 0 <= s <= 1).
//
// Accuracy: each piece of E with n nodes (in E and in x) and with 2n; the
// pieces' differences summed are the error estimate of the whole; while it
// exceeds rtol of the value, the piece of the largest difference is doubled
// again (at most `doublings` times each); a point whose estimate stays above
// rtol returns GSL_ETOL with that estimate as its error.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "MuonInternal.h"
#include "RfgInternal.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/numerics/Gsl.h"
#include "qekit/numerics/Quadrature.h"

namespace qekit {

using rfg::Integral;
using rfg::Interval;

namespace {

// Nodes per smooth piece of E and of the inner variable at the first rule;
// the rule is doubled at most `doublings` times (so up to 16 times these).
constexpr int first_e_nodes = 4;
constexpr int first_x_nodes = 8;
constexpr int doublings = 4;
// Equidistant energies at which the inner layout is probed (besides the
// flux's edges), and the relative width in E to which a change is located.
constexpr int probe_points = 64;
constexpr double locate_rtol = 1e-13;
// Samples across an inner interval between which a kink is bracketed (two
// kinks closer than a sample's spacing bound a sliver where e_kinematic and
// e_pauli differ little; left uncut, their doubled rules still agree).
constexpr int kink_samples = 16;
// An inner interval's end within this relative distance of T's largest value
// e_nu - m - omega_min counts as reaching it.
constexpr double clip_rtol = 1e-12;

// The projection: over cos theta at fixed T (`over_cos`), or over T at fixed
// cos theta; the muon's (T, cos theta) at the inner variable x.
struct Projection {
    const rfg::FermiGas& gas;
    int isign;
    bool over_cos;
    double fixed;      // T (GeV) or cos theta
    double m;          // lepton mass, GeV
    double omega_min;  // the gas's lowest energy transfer, GeV (detail::lowest_omega)
    bool kinks;        // the gas has one removal energy, whose kinks are cut
    double T_of(double x) const { return over_cos ? fixed : x; }
    double cos_of(double x) const { return over_cos ? x : fixed; }
};

using detail::SmoothPiece;

// The inner intervals at one energy, cut at their kinks, and the layout's
// signature: per interval 1 (its low end a clip) + 2 (its high end a clip) +
// 4 x (its kinks).
struct Layout {
    std::vector<SmoothPiece> pieces;
    std::vector<int> signature;
};

// Whether the struck nucleons have one removal energy (a global or local
// gas, a spectral sea of one level): then e_kinematic and e_pauli are theirs.
bool one_removal_energy(const rfg::FermiGas& gas) {
    const Interval E_B = gas.removal_energies();
    return E_B.lo == E_B.hi;
}

// e_kinematic - e_pauli at x (GeV): its sign changes are the kinks (none
// without one removal energy).
double kink_gap(const Projection& p, double E, double x) {
    if (!p.kinks) return 1.0;
    const MuonKinematics k = muon_kinematics(E, p.T_of(x), p.cos_of(x), p.m);
    return p.gas.e_kinematic(k.Q2, k.omega, p.isign) - p.gas.e_pauli(k.omega, p.isign);
}

// The layout at E; with `pieces` false only its signature (kinks counted,
// not located).
Layout layout_at(const Projection& p, double E, bool pieces) {
    Layout out;
    const std::vector<Interval> allowed =
        p.over_cos ? allowed_cos(p.gas, p.fixed, p.isign, E) : allowed_T(p.gas, p.fixed, p.isign, E);
    const double clip_lo = p.over_cos ? -1.0 : 0.0;
    const double clip_hi = p.over_cos ? 1.0 : E - p.m - p.omega_min;
    for (const Interval& a : allowed) {
        std::vector<double> ends{a.lo};
        int kinks = 0;
        double x0 = a.lo, g0 = kink_gap(p, E, x0);
        for (int i = 1; i <= kink_samples; ++i) {
            const double x1 = (i == kink_samples) ? a.hi : a.lo + (a.hi - a.lo) * i / kink_samples;
            const double g1 = kink_gap(p, E, x1);
            if ((g0 < 0.0) != (g1 < 0.0)) {
                ++kinks;
                if (pieces) ends.push_back(rfg::detail::find_root([&](double x) { return kink_gap(p, E, x); }, x0, x1));
            }
            x0 = x1;
            g0 = g1;
        }
        ends.push_back(a.hi);
        const bool lo_clip = a.lo == clip_lo;
        const bool hi_clip = p.over_cos ? a.hi == clip_hi : a.hi >= clip_hi - clip_rtol * (1.0 + clip_hi);
        out.signature.push_back((lo_clip ? 1 : 0) + (hi_clip ? 2 : 0) + 4 * kinks);
        for (size_t j = 0; pieces && j + 1 < ends.size(); ++j)
            if (ends[j + 1] > ends[j]) out.pieces.push_back({ends[j], ends[j + 1], !p.over_cos && j == 0 && lo_clip});
    }
    return out;
}

// int dx d2sigma/dT dcos over the layout's pieces at E, n nodes a piece.
double inner(const Projection& p, const Layout& layout, double E, int n) {
    const numerics::GaussLegendre& rule = numerics::gauss_legendre(n);
    double sum = 0.0;
    for (const SmoothPiece& q : layout.pieces) {
        const double h = q.hi - q.lo;
        for (int i = 0; i < n; ++i) {
            const numerics::GaussLegendre::Node s = rule.node(0.0, 1.0, i);
            const double x = q.root ? q.lo + h * s.x * s.x : q.lo + h * s.x;
            const double w = q.root ? 2.0 * h * s.x * s.w : h * s.w;
            sum += w * d2sigma_dTdcos(p.gas, p.T_of(x), p.cos_of(x), p.isign, E);
        }
    }
    return sum;
}

}  // namespace

std::vector<detail::SmoothPiece> detail::smooth_pieces(const rfg::FermiGas& gas, int isign, bool over_cos, double fixed,
                                                       double e_nu) {
    const Projection p{
        gas, isign, over_cos, fixed, gas.nucleon().ret_m_l(), lowest_omega(gas, isign), one_removal_energy(gas)};
    return layout_at(p, e_nu, true).pieces;
}

namespace {

// The energies in [lo, hi] where the layout changes, located to locate_rtol.
void locate(const Projection& p, double a, const std::vector<int>& sa, double b, const std::vector<int>& sb,
            std::vector<double>& out) {
    if (b - a <= locate_rtol * b) {
        out.push_back(0.5 * (a + b));
        return;
    }
    const double mid = 0.5 * (a + b);
    const std::vector<int> sm = layout_at(p, mid, false).signature;
    if (sm != sa) locate(p, a, sa, mid, sm, out);
    if (sm != sb) locate(p, mid, sm, b, sb, out);
}

std::vector<double> layout_changes(const Projection& p, double lo, double hi,
                                   const std::vector<detail::FluxSegment>& flux) {
    std::vector<double> x{lo, hi};
    for (const detail::FluxSegment& s : flux)
        for (double e : {s.lo, s.hi})
            if (e > lo && e < hi) x.push_back(e);
    for (int i = 1; i < probe_points; ++i) x.push_back(lo + (hi - lo) * i / probe_points);
    std::sort(x.begin(), x.end());
    x.erase(std::unique(x.begin(), x.end()), x.end());
    std::vector<double> changes;
    std::vector<int> sa = layout_at(p, x[0], false).signature;
    for (size_t i = 1; i < x.size(); ++i) {
        const std::vector<int> sb = layout_at(p, x[i], false).signature;
        if (sb != sa) locate(p, x[i - 1], sa, x[i], sb, changes);
        sa = sb;
    }
    return changes;
}

// A piece of E on one flux segment; at a layout change at its low or high
// end (`change_lo`, `change_hi`) the rule runs in the variable that smooths it.
struct EnergyPiece {
    double lo, hi;
    bool change_lo, change_hi;
    const detail::FluxSegment* flux;
};

// Node i of n on the piece: the energy and its weight (GeV).
void energy_node(const EnergyPiece& q, const numerics::GaussLegendre::Node& s, double& E, double& w) {
    const double h = q.hi - q.lo;
    if (q.change_lo && q.change_hi) {
        E = q.lo + h * s.x * s.x * (3.0 - 2.0 * s.x);
        w = 6.0 * h * s.x * (1.0 - s.x) * s.w;
    } else if (q.change_lo) {
        E = q.lo + h * s.x * s.x;
        w = 2.0 * h * s.x * s.w;
    } else if (q.change_hi) {
        E = q.hi - h * (1.0 - s.x) * (1.0 - s.x);
        w = 2.0 * h * (1.0 - s.x) * s.w;
    } else {
        E = q.lo + h * s.x;
        w = h * s.w;
    }
}

std::vector<EnergyPiece> energy_pieces(const std::vector<detail::FluxSegment>& flux, double lo,
                                       const std::vector<double>& changes) {
    std::vector<EnergyPiece> out;
    for (const detail::FluxSegment& s : flux) {
        const double a = std::max(s.lo, lo);
        if (!(s.hi > a)) continue;
        std::vector<double> ends{a};
        for (double c : changes)
            if (c > a && c < s.hi) ends.push_back(c);
        ends.push_back(s.hi);
        auto is_change = [&](double e) { return std::find(changes.begin(), changes.end(), e) != changes.end(); };
        for (size_t j = 0; j + 1 < ends.size(); ++j)
            out.push_back({ends[j], ends[j + 1], is_change(ends[j]), is_change(ends[j + 1]), &s});
    }
    return out;
}

// int dE phi(E) F(E) over one piece of E, the rule doubled `level` times.
double piece_sum(const Projection& p, const EnergyPiece& q, int level) {
    const int n_e = first_e_nodes << level, n_x = first_x_nodes << level;
    const numerics::GaussLegendre& rule = numerics::gauss_legendre(n_e);
    double sum = 0.0;
    for (int i = 0; i < n_e; ++i) {
        double E = 0.0, w = 0.0;
        energy_node(q, rule.node(0.0, 1.0, i), E, w);
        const double weight = w * q.flux->phi(E);
        if (weight == 0.0) continue;
        sum += weight * inner(p, layout_at(p, E, true), E, n_x);
    }
    return sum;
}

// The projection averaged over the flux, its energies from e_lo (below it
// the muon's variables are out of reach) up to e_max.  Each piece of E starts
// with the first rule and its double; while the differences of all pieces
// add up to more than rtol of the whole, the piece of the largest is doubled
// again.
Integral flux_averaged(const Projection& p, const std::vector<FluxPiece>& flux, double e_max, double e_lo,
                       double rtol) {
    double total = 0.0;
    const std::vector<detail::FluxSegment> segments = detail::flux_below(flux, e_max, total);
    Integral out;
    double hi = e_lo;
    for (const detail::FluxSegment& s : segments) hi = std::max(hi, s.hi);
    if (!(hi > e_lo)) return out;
    const std::vector<EnergyPiece> pieces = energy_pieces(segments, e_lo, layout_changes(p, e_lo, hi, segments));
    std::vector<int> level(pieces.size(), 1);
    std::vector<double> value(pieces.size()), difference(pieces.size());
    for (size_t j = 0; j < pieces.size(); ++j) {
        value[j] = piece_sum(p, pieces[j], 1);
        difference[j] = std::fabs(value[j] - piece_sum(p, pieces[j], 0));
    }
    for (;;) {
        double sum = 0.0, error = 0.0;
        size_t worst = 0;
        for (size_t j = 0; j < pieces.size(); ++j) {
            sum += value[j];
            error += difference[j];
            if (difference[j] > difference[worst]) worst = j;
        }
        out.value = sum / total;
        out.abserr = error / total;
        if (error <= rtol * std::fabs(sum)) return out;
        if (level[worst] == doublings) {
            out.status = GSL_ETOL;
            return out;
        }
        const double finer = piece_sum(p, pieces[worst], ++level[worst]);
        difference[worst] = std::fabs(finer - value[worst]);
        value[worst] = finer;
    }
}

}  // namespace

// Below e_nu = T + m no neutrino gives the muon its T; a T below 0 has no
// allowed angles (0).
// A spectral sea of several removal energies level by level
// (detail::sum_over_levels), each with its kinks cut.
Integral flux_averaged_dsigma_dT(const rfg::FermiGas& gas, const std::vector<FluxPiece>& flux, double e_max, double T,
                                 int isign, double rtol) {
    if (detail::by_levels(gas))
        return detail::sum_over_levels(
            gas, rtol, [&](const rfg::FermiGas& g) { return flux_averaged_dsigma_dT(g, flux, e_max, T, isign, rtol); });
    const double m = gas.nucleon().ret_m_l();
    const Projection p{gas, isign, true, T, m, detail::lowest_omega(gas, isign), one_removal_energy(gas)};
    return flux_averaged(p, flux, e_max, T + m, rtol);
}

// Below e_nu = m no neutrino gives a muon; |cos theta| > 1 has no allowed T (0).
Integral flux_averaged_dsigma_dcos(const rfg::FermiGas& gas, const std::vector<FluxPiece>& flux, double e_max,
                                   double cos_theta, int isign, double rtol) {
    if (detail::by_levels(gas))
        return detail::sum_over_levels(gas, rtol, [&](const rfg::FermiGas& g) {
            return flux_averaged_dsigma_dcos(g, flux, e_max, cos_theta, isign, rtol);
        });
    const double m = gas.nucleon().ret_m_l();
    const Projection p{gas, isign, false, cos_theta, m, detail::lowest_omega(gas, isign), one_removal_energy(gas)};
    return flux_averaged(p, flux, e_max, m, rtol);
}

}  // namespace qekit
