// MuonGasRegions.cpp: where the relativistic Fermi gas's cross-section is
// non-zero in the muon's variables: the allowed T at fixed (e_nu, cos theta),
// the allowed cos theta at fixed (e_nu, T), the neutrino energies reaching
// (T, cos theta).  Each edge is solved in closed form or as a polynomial root,
// then refined by Brent on the gas's own omega limits.  GeV, GeV^2.
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "MuonInternal.h"
#include "RfgInternal.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/numerics/Gsl.h"
#include "qekit/numerics/Polynomial.h"

namespace qekit {

using rfg::Interval;

namespace {

// What the support of the gas's cross-section needs: the band of a nucleon
// on the Fermi surface (Rfg.h, FermiGas::omega_band) is
//   |A| <= 2 p_F |q|,  A = b - M_f^2 + 2 Et omega - Q2,  Et = E_F - E_B,  b = Et^2 - p_F^2,
// (the mass shell (Et + omega)^2 - |p + q|^2 = M_f^2 for some direction of
// p, |p| = p_F), and the Pauli bound with omega >= 0 asks omega >= omega_min.
//
// A spectral sea's levels are gases of one p_F (the top of its grid) and
// their own E_B: both ends of a level's band and its Pauli floor rise with
// E_B (FermiGas::band), so the union of the levels' regions is bounded by
// the lower edge of the smallest removal energy's band (and its floor) and
// the upper edge of the largest's: FermiGas::omega_band is that union, and
// the edges' candidates below are those of both.  The union is the whole of
// that hull unless the two extremes' bands leave a gap that no level fills
// (bands narrower than the levels' spacing, at |q| of a few MeV); there the
// cross-section is zero and the integrals see zero.
struct Surface {
    double Et, b;  // Et = E_F - E_B, b = Et^2 - p_F^2 (GeV, GeV^2)
};
struct Gas {
    double m, p_F, M_f, omega_min;
    std::vector<Surface> surfaces;  // one removal energy, or the smallest and the largest
};

Gas gas_of(const rfg::FermiGas& gas, int isign) {
    const rfg::Parameters& par = gas.parameters();
    Gas g;
    g.m = gas.nucleon().ret_m_l();
    // The struck nucleon's species (of a local gas: its densest node).
    g.p_F = gas.fermi_momentum(isign);
    // Neutrino: n -> p; antineutrino: p -> n (Rfg.h).
    g.M_f = isign < 0 ? par.M_p : par.M_n;
    const double E_F = gas.e_fermi(isign);
    const Interval E_B = gas.removal_energies();
    for (double e : {E_B.lo, E_B.hi}) {
        const double Et = E_F - e;
        g.surfaces.push_back({Et, Et * Et - g.p_F * g.p_F});
        if (E_B.hi == E_B.lo) break;
    }
    // Below omega_P = E'_F + E_B - E_F/kappa the Pauli bound lies above E_F.
    g.omega_min = gas.omega_floor(isign);
    return g;
}

// How far (Q2, omega) lies inside the gas's allowed omega interval (GeV):
// positive inside, negative outside, continuous across the edges.  The
// interval's lepton bound is left out: every real muon direction satisfies
// it, and at cos theta = +-1 the point lies on it, where rounding alone
// would decide.
double margin(const rfg::FermiGas& gas, const Gas& g, double Q2, double omega, int isign) {
    const Interval band = gas.omega_band(Q2, isign);
    return std::min(omega - std::max(band.lo, g.omega_min), band.hi - omega);
}

// The sub-intervals of [lo, hi] where inside(x) > 0, given every point where
// it may change sign (`cuts`, any order, extra points harmless): each piece
// between neighbouring cuts is judged at its middle, neighbouring kept pieces
// are joined, and each inner edge is refined by Brent on `inside`.
std::vector<Interval> support(double lo, double hi, std::vector<double> cuts,
                              const std::function<double(double)>& inside) {
    std::vector<Interval> out;
    if (!(hi > lo)) return out;
    std::vector<double> x{lo};
    std::sort(cuts.begin(), cuts.end());
    for (double c : cuts)
        if (c > x.back() && c < hi) x.push_back(c);
    x.push_back(hi);
    const size_t n = x.size() - 1;
    std::vector<double> mid(n);
    std::vector<bool> kept(n);
    for (size_t i = 0; i < n; ++i) {
        mid[i] = 0.5 * (x[i] + x[i + 1]);
        kept[i] = inside(mid[i]) > 0.0;
    }
    auto edge = [&](size_t i) {  // the edge between pieces i and i + 1
        const double a = mid[i], c = mid[i + 1];
        if ((inside(a) > 0.0) == (inside(c) > 0.0)) return x[i + 1];
        return rfg::detail::find_root(inside, a, c);
    };
    for (size_t i = 0; i < n; ++i) {
        if (!kept[i]) continue;
        const double start = (i == 0) ? lo : edge(i - 1);
        size_t j = i;
        while (j + 1 < n && kept[j + 1]) ++j;
        const double end = (j + 1 == n) ? hi : edge(j);
        if (end > start) out.push_back({start, end});
        i = j;
    }
    return out;
}

// Real parts of the roots of c[0] + c[1] x + ...: candidates for cuts (a
// complex pair near a double root marks a tangency, harmless as a cut).
std::vector<double> root_candidates(const std::vector<double>& c) {
    const numerics::PolynomialRoots r = numerics::polynomial_roots(c);
    if (r.status != GSL_SUCCESS)
        throw std::runtime_error("muon kinematics: polynomial roots of a boundary not found: " +
                                 numerics::describe(r.status));
    std::vector<double> out;
    for (const auto& z : r.roots) out.push_back(z.real());
    return out;
}

}  // namespace

double detail::lowest_omega(const rfg::FermiGas& gas, int isign) { return gas_of(gas, isign).omega_min; }

// At fixed (e_nu, cos theta), with A = alpha + c_E E_mu + c_p p_mu,
// alpha = 2 Et e_nu + m^2 - M_f^2 + b, c_E = -2 (Et + e_nu), c_p = 2 e_nu cos theta,
// and |q|^2 = e_nu^2 + p_mu^2 - 2 e_nu p_mu cos theta, the band edges are
// the roots of A^2 - 4 p_F^2 |q|^2.  With E_mu = m (x + 1/x)/2,
// p_mu = m (x - 1/x)/2 (x = e^rapidity >= 1) it is x^-2 times the quartic
//   (gamma + alpha x + beta x^2)^2
//   - 4 p_F^2 [m^2 x^4/4 - e_nu m cos x^3 + (e_nu^2 - m^2/2) x^2 + e_nu m cos x + m^2/4],
// beta = m (c_E + c_p)/2, gamma = m (c_E - c_p)/2, and T = m (x - 1)^2/(2x).
// For m = 0 (E_mu = p_mu = T) it is a quadratic in T.
std::vector<Interval> allowed_T(const rfg::FermiGas& gas, double cos_theta, int isign, double e_nu) {
    const Gas g = gas_of(gas, isign);
    if (!(std::fabs(cos_theta) <= 1.0) || !(e_nu > g.m)) return {};
    const double T_top = e_nu - g.m - g.omega_min;
    if (!(T_top > 0.0)) return {};
    const double c = cos_theta, E = e_nu, m = g.m, pF2 = g.p_F * g.p_F;
    std::vector<double> cuts;
    for (const Surface& s : g.surfaces) {
        const double alpha = 2.0 * s.Et * E + m * m - g.M_f * g.M_f + s.b;
        const double cE = -2.0 * (s.Et + E), cp = 2.0 * E * c;
        if (m > 0.0) {
            const double beta = 0.5 * m * (cE + cp), gamma = 0.5 * m * (cE - cp);
            const std::vector<double> quartic{gamma * gamma - pF2 * m * m, 2.0 * alpha * gamma - 4.0 * pF2 * E * m * c,
                                              alpha * alpha + 2.0 * beta * gamma - 4.0 * pF2 * (E * E - 0.5 * m * m),
                                              2.0 * alpha * beta + 4.0 * pF2 * E * m * c, beta * beta - pF2 * m * m};
            for (double x : root_candidates(quartic))
                if (x >= 1.0) cuts.push_back(m * (x - 1.0) * (x - 1.0) / (2.0 * x));
        } else {
            const double d = cE + cp;
            for (double x : root_candidates(
                     {alpha * alpha - 4.0 * pF2 * E * E, 2.0 * alpha * d + 8.0 * pF2 * E * c, d * d - 4.0 * pF2}))
                cuts.push_back(x);
        }
    }
    return support(0.0, T_top, cuts, [&](double T) {
        const MuonKinematics k = muon_kinematics(E, T, c, m);
        return margin(gas, g, k.Q2, k.omega, isign);
    });
}

// At fixed (e_nu, T): A = a0 + a1 cos theta with a0 = alpha + c_E E_mu,
// a1 = 2 e_nu p_mu, and |q|^2 = e_nu^2 + p_mu^2 - 2 e_nu p_mu cos theta: the
// band edges are the roots of a quadratic in cos theta.
std::vector<Interval> allowed_cos(const rfg::FermiGas& gas, double T, int isign, double e_nu) {
    const Gas g = gas_of(gas, isign);
    const double m = g.m, E = e_nu, pF2 = g.p_F * g.p_F;
    if (!(T >= 0.0) || !(E > m) || !(E - m - T >= g.omega_min)) return {};
    const double E_mu = T + m, p = std::sqrt(T * (T + 2.0 * m));
    std::vector<double> cuts;
    for (const Surface& s : g.surfaces) {
        const double alpha = 2.0 * s.Et * E + m * m - g.M_f * g.M_f + s.b;
        const double a0 = alpha - 2.0 * (s.Et + E) * E_mu, a1 = 2.0 * E * p;
        const double q0 = E * E + p * p;
        for (double x : root_candidates({a0 * a0 - 4.0 * pF2 * q0, 2.0 * a0 * a1 + 8.0 * pF2 * E * p, a1 * a1}))
            cuts.push_back(x);
    }
    return support(-1.0, 1.0, cuts, [&](double c) {
        const MuonKinematics k = muon_kinematics(E, T, c, m);
        return margin(gas, g, k.Q2, k.omega, isign);
    });
}

// At fixed (T, cos theta) omega = e_nu - E_mu and Q2 = 2 e_nu (E_mu - p_mu cos) - m^2
// are linear in e_nu: A = u e_nu + v, u = 2 (Et - E_mu + p_mu cos),
// v = b - M_f^2 + m^2 - 2 Et E_mu, and |q|^2 = e_nu^2 - 2 p_mu cos e_nu + p_mu^2:
// a quadratic in e_nu.  omega >= omega_min gives e_nu >= E_mu + omega_min.
std::vector<Interval> allowed_e_nu(const rfg::FermiGas& gas, double T, double cos_theta, int isign, double e_max) {
    const Gas g = gas_of(gas, isign);
    if (!(T >= 0.0) || !(std::fabs(cos_theta) <= 1.0)) return {};
    const double m = g.m, c = cos_theta, pF2 = g.p_F * g.p_F;
    const double E_mu = T + m, p = std::sqrt(T * (T + 2.0 * m));
    const double lo = E_mu + g.omega_min;
    std::vector<double> cuts;
    for (const Surface& s : g.surfaces) {
        const double u = 2.0 * (s.Et - E_mu + p * c);
        const double v = s.b - g.M_f * g.M_f + m * m - 2.0 * s.Et * E_mu;
        for (double x :
             root_candidates({v * v - 4.0 * pF2 * p * p, 2.0 * u * v + 8.0 * pF2 * p * c, u * u - 4.0 * pF2}))
            cuts.push_back(x);
    }
    return support(lo, e_max, cuts, [&](double E) {
        const MuonKinematics k = muon_kinematics(E, T, c, m);
        return margin(gas, g, k.Q2, k.omega, isign);
    });
}

}  // namespace qekit
