// MuonKinematics.cpp: cross-sections in the muon's (T, cos theta), the edges
// of their support solved in closed form or as polynomial roots, and their
// flux averages.  GeV, GeV^2; cross-sections per target nucleon.
#include "qekit/model/MuonKinematics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "RfgInternal.h"
#include "qekit/numerics/Gsl.h"
#include "qekit/numerics/Polynomial.h"
#include "qekit/numerics/Quadrature.h"

namespace qekit {

using rfg::Integral;
using rfg::Interval;

MuonKinematics muon_kinematics(double e_nu, double T, double cos_theta, double m) {
    MuonKinematics k;
    k.E_mu = T + m;
    k.p_mu = std::sqrt(T * (T + 2.0 * m));
    k.omega = e_nu - k.E_mu;
    // Q2 = 2 e_nu (E_mu - p_mu cos) - m^2 without its cancellations: with
    // E_mu - p_mu = m^2/(E_mu + p_mu) and 2 e_nu - E_mu - p_mu = 2 omega + m^2/(E_mu + p_mu),
    //   Q2 = m^2 (2 omega + m^2/(E_mu + p_mu))/(E_mu + p_mu) + 2 e_nu p_mu (1 - cos),
    // a sum of terms >= 0 for omega >= 0.  Written as the difference, a
    // forward muon of 10 GeV loses ~10 digits of its Q2 ~ m^2 omega/E_mu, and
    // the gas's lepton bound on omega (dE_mu/dQ2 ~ e_nu E_mu/m^2 there) moves
    // by more than the rounding d2sigma_dTdcos allows.
    const double s = k.E_mu + k.p_mu;
    k.Q2 = (s > 0.0 ? m * m * (2.0 * k.omega + m * m / s) / s : 0.0) + 2.0 * e_nu * k.p_mu * (1.0 - cos_theta);
    return k;
}

double jacobian_q2omega_tcos(double e_nu, double T, double m) { return 2.0 * e_nu * std::sqrt(T * (T + 2.0 * m)); }

namespace {

// What the support of the gas's cross-section needs: the band of a nucleon
// on the Fermi surface (Rfg.h, FermiGas::omega_band) is
//   |A| <= 2 p_F |q|,  A = b - M_f^2 + 2 Et omega - Q2,  Et = E_F - E_B,  b = Et^2 - p_F^2,
// (the mass shell (Et + omega)^2 - |p + q|^2 = M_f^2 for some direction of
// p, |p| = p_F), and the Pauli bound with omega >= 0 asks omega >= omega_min.
struct Gas {
    double m, p_F, M_f, Et, b, omega_min;
};

Gas gas_of(const rfg::FermiGas& gas, int isign) {
    const rfg::Parameters& par = gas.parameters();
    Gas g;
    g.m = gas.nucleon().ret_m_l();
    g.p_F = par.p_F;
    // Neutrino: n -> p; antineutrino: p -> n (Rfg.h).
    g.M_f = isign < 0 ? par.M_p : par.M_n;
    const double E_F = gas.e_fermi(isign);
    g.Et = E_F - par.E_B;
    g.b = g.Et * g.Et - g.p_F * g.p_F;
    // Below omega_P = E'_F + E_B - E_F/kappa the Pauli bound lies above E_F.
    const double E_Ff = std::sqrt(g.p_F * g.p_F + g.M_f * g.M_f);
    g.omega_min = std::max(0.0, E_Ff + par.E_B - E_F / par.kappa);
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

double d2sigma_dTdcos(const rfg::FermiGas& gas, double T, double cos_theta, int isign, double e_nu) {
    if (!(T >= 0.0) || !(std::fabs(cos_theta) <= 1.0) || !(e_nu > 0.0)) return 0.0;
    const double m = gas.nucleon().ret_m_l();
    const MuonKinematics k = muon_kinematics(e_nu, T, cos_theta, m);
    if (!(k.omega >= 0.0) || !(k.Q2 >= 0.0)) return 0.0;
    // At cos theta = +-1 the point lies on the lepton bound of omega_range
    // (its largest omega at that Q2); rounding may put it a few ulp beyond.
    double omega = k.omega;
    const double top = gas.omega_range(k.Q2, isign, e_nu).hi;
    if (omega > top && omega - top <= 1e-12 * e_nu) omega = top;
    const double d2 = gas.d2sigma_dQ2domega(k.Q2, omega, isign, e_nu);
    return d2 == 0.0 ? 0.0 : 2.0 * e_nu * k.p_mu * d2;
}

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
    const double alpha = 2.0 * g.Et * E + m * m - g.M_f * g.M_f + g.b;
    const double cE = -2.0 * (g.Et + E), cp = 2.0 * E * c;
    std::vector<double> cuts;
    if (m > 0.0) {
        const double beta = 0.5 * m * (cE + cp), gamma = 0.5 * m * (cE - cp);
        const std::vector<double> quartic{gamma * gamma - pF2 * m * m, 2.0 * alpha * gamma - 4.0 * pF2 * E * m * c,
                                          alpha * alpha + 2.0 * beta * gamma - 4.0 * pF2 * (E * E - 0.5 * m * m),
                                          2.0 * alpha * beta + 4.0 * pF2 * E * m * c, beta * beta - pF2 * m * m};
        for (double x : root_candidates(quartic))
            if (x >= 1.0) cuts.push_back(m * (x - 1.0) * (x - 1.0) / (2.0 * x));
    } else {
        const double d = cE + cp;
        cuts = root_candidates(
            {alpha * alpha - 4.0 * pF2 * E * E, 2.0 * alpha * d + 8.0 * pF2 * E * c, d * d - 4.0 * pF2});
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
    const double alpha = 2.0 * g.Et * E + m * m - g.M_f * g.M_f + g.b;
    const double a0 = alpha - 2.0 * (g.Et + E) * E_mu, a1 = 2.0 * E * p;
    const double q0 = E * E + p * p;
    const std::vector<double> cuts =
        root_candidates({a0 * a0 - 4.0 * pF2 * q0, 2.0 * a0 * a1 + 8.0 * pF2 * E * p, a1 * a1});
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
    const double u = 2.0 * (g.Et - E_mu + p * c);
    const double v = g.b - g.M_f * g.M_f + m * m - 2.0 * g.Et * E_mu;
    const std::vector<double> cuts =
        root_candidates({v * v - 4.0 * pF2 * p * p, 2.0 * u * v + 8.0 * pF2 * p * c, u * u - 4.0 * pF2});
    return support(lo, e_max, cuts, [&](double E) {
        const MuonKinematics k = muon_kinematics(E, T, c, m);
        return margin(gas, g, k.Q2, k.omega, isign);
    });
}

namespace {

Integral sum_over(const std::vector<Interval>& pieces, const std::function<double(double)>& f, double rtol) {
    Integral total;
    for (const Interval& s : pieces) {
        const Integral part = rfg::detail::adaptive(f, s.lo, s.hi, rtol);
        total.value += part.value;
        total.abserr += part.abserr;
        if (part.status != 0) total.status = part.status;
    }
    return total;
}

}  // namespace

Integral dsigma_dT(const rfg::FermiGas& gas, double T, int isign, double e_nu, double rtol) {
    return sum_over(
        allowed_cos(gas, T, isign, e_nu), [&](double c) { return d2sigma_dTdcos(gas, T, c, isign, e_nu); }, rtol);
}

Integral dsigma_dcos(const rfg::FermiGas& gas, double cos_theta, int isign, double e_nu, double rtol) {
    return sum_over(
        allowed_T(gas, cos_theta, isign, e_nu),
        [&](double T) { return d2sigma_dTdcos(gas, T, cos_theta, isign, e_nu); }, rtol);
}

Integral sigma_in_cell(const rfg::FermiGas& gas, const MuonCell& cell, int isign, double e_nu, double rtol) {
    Integral total;
    const double c_lo = std::max(cell.cos_lo, -1.0), c_hi = std::min(cell.cos_hi, 1.0);
    if (!(c_hi > c_lo) || !(cell.T_hi > cell.T_lo)) return total;
    int status = 0;
    auto strip = [&](double c) {
        std::vector<Interval> pieces;
        for (const Interval& s : allowed_T(gas, c, isign, e_nu)) {
            const Interval clipped{std::max(s.lo, cell.T_lo), std::min(s.hi, cell.T_hi)};
            if (!clipped.empty()) pieces.push_back(clipped);
        }
        const Integral r = sum_over(
            pieces, [&](double T) { return d2sigma_dTdcos(gas, T, c, isign, e_nu); }, 0.1 * rtol);
        if (r.status != 0) status = r.status;
        return r.value;
    };
    // The strip integral bends where an edge of the support crosses T_lo or
    // T_hi: at the ends of the allowed angles of those two energies.
    std::vector<double> cuts{c_lo};
    for (double T : {cell.T_lo, cell.T_hi})
        for (const Interval& a : allowed_cos(gas, T, isign, e_nu))
            for (double c : {a.lo, a.hi})
                if (c > c_lo && c < c_hi) cuts.push_back(c);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(c_hi);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Integral part = rfg::detail::adaptive(strip, cuts[i], cuts[i + 1], rtol);
        total.value += part.value;
        total.abserr += part.abserr;
        if (part.status != 0) total.status = part.status;
    }
    if (total.status == 0) total.status = status;
    return total;
}

namespace {

// Two-body kinematics on a nucleon of mass M at rest going to one of the
// same mass: energy conservation (e_nu + M - E_mu)^2 = |k - k'|^2 + M^2 gives
//   E_mu (e_nu + M) - e_nu p_mu cos = K,  K = M e_nu + m^2/2.
// Squared (p_mu^2 = E_mu^2 - m^2), D E_mu^2 - 2 K (e_nu + M) E_mu + K^2 + e_nu^2 cos^2 m^2 = 0,
// D = (e_nu + M)^2 - e_nu^2 cos^2, whose roots are
//   E_mu = [K (e_nu + M) +- e_nu cos R] / D,  R^2 = K^2 - m^2 D,
// and R^2 = g [K + m (e_nu + M)] + m^2 e_nu^2 cos^2 with g = K - m (e_nu + M).
// The root with the sign of cos theta (the faster muon) solves the
// unsquared equation wherever R^2 >= 0; the other (the slower) does when
// cos > 0 and g <= 0, i.e. when the lepton's speed in the centre-of-mass
// frame is at most the frame's own, e_nu/(e_nu + M).  Then the lab angles
// form a forward cone (R^2 >= 0, cos > 0; no root solves it for cos < 0)
// and every angle inside has two muons.
struct TwoBody {
    double K, D, g, R2;  // GeV^2, GeV^2, GeV^2, GeV^4
};

// cos theta of the cone's edge (g < 0), where R^2 = 0:
// m^2 e_nu^2 cos^2 = -g [K + m (e_nu + M)].
double cone_cos(double M, double m, double E, double K, double g) {
    return std::min(std::sqrt(-g * (K + m * (E + M))) / (m * E), 1.0);
}

// Inside a cone R^2 = m^2 e_nu^2 (cos - cos_edge)(cos + cos_edge), exactly
// zero on the edge as free_cone_cos gives it, and accurate near it, where
// the sum below cancels (the density goes as 1/R there).
TwoBody two_body(double M, double m, double E, double c) {
    TwoBody t;
    t.K = M * E + 0.5 * m * m;
    t.D = (E + M) * (E + M) - E * E * c * c;
    t.g = E * (M - m) - m * (M - 0.5 * m);
    if (t.g < 0.0) {
        const double edge = cone_cos(M, m, E, t.K, t.g);
        t.R2 = m * m * E * E * (c - edge) * (c + edge);
    } else {
        t.R2 = t.g * (t.K + m * (E + M)) + m * m * E * E * c * c;
    }
    return t;
}

}  // namespace

FreeMuons free_muons(const Elastic& nucleon, double cos_theta, double e_nu) {
    FreeMuons out;
    if (!(e_nu > nucleon.e_min()) || !(std::fabs(cos_theta) <= 1.0)) return out;
    const double M = m_P, m = nucleon.ret_m_l(), E = e_nu, c = cos_theta;
    const TwoBody t = two_body(M, m, E, c);
    // Outside the cone; with a cone R^2 is even in cos, but no muon goes backward.
    if (!(t.R2 >= 0.0) || (c < 0.0 && t.g < 0.0)) return out;
    const double E_fast = (t.K * (E + M) + E * c * std::sqrt(t.R2)) / t.D;
    out.T[out.count++] = std::max(E_fast - m, 0.0);
    if (c > 0.0 && t.g <= 0.0) {
        // The product of the roots, (K^2 + e_nu^2 cos^2 m^2)/D: no cancellation.
        const double E_slow = (t.K * t.K + E * E * c * c * m * m) / (t.D * E_fast);
        out.T[out.count++] = std::max(E_slow - m, 0.0);
    }
    return out;
}

double free_T(const Elastic& nucleon, double cos_theta, double e_nu) {
    const FreeMuons b = free_muons(nucleon, cos_theta, e_nu);
    return b.count > 0 ? b.T[0] : std::numeric_limits<double>::quiet_NaN();
}

double free_cone_cos(const Elastic& nucleon, double e_nu) {
    if (!(e_nu > nucleon.e_min())) return std::numeric_limits<double>::quiet_NaN();
    const double M = m_P, m = nucleon.ret_m_l(), E = e_nu;
    const TwoBody t = two_body(M, m, E, 0.0);
    return t.g < 0.0 ? cone_cos(M, m, E, t.K, t.g) : -1.0;
}

// The edge passes cos theta where m^2 (e_nu + M)^2 - K^2 = m^2 e_nu^2 cos^2,
// a quadratic in e_nu:
//   A e_nu^2 - M m^2 e_nu - m^2 (M^2 - m^2/4) = 0,  A = M^2 - m^2 (1 - cos^2),
// with one positive root when A > 0 (the angle is inside the widest cone,
// for a lepton heavier than the nucleon sin theta < M/m); the slower muon
// exists only for cos > 0 and g <= 0 there.  At the root D E_mu = K (e_nu + M).
FreeConeEdge free_cone_edge(const Elastic& nucleon, double cos_theta) {
    FreeConeEdge out{std::numeric_limits<double>::infinity(), 0.0, cos_theta};
    const double M = m_P, m = nucleon.ret_m_l(), c = cos_theta;
    if (!(m > 0.0) || !(c > 0.0) || !(c <= 1.0)) return out;
    const double A = M * M - m * m * (1.0 - c * c), B = M * m * m, C = m * m * (M * M - 0.25 * m * m);
    const double disc = B * B + 4.0 * A * C;
    if (!(A > 0.0) || !(disc >= 0.0)) return out;
    const double E = (B + std::sqrt(disc)) / (2.0 * A);
    const TwoBody t = two_body(M, m, E, c);
    if (!(E > 0.0) || !(t.g <= 0.0)) return out;
    out.e_nu = std::max(E, nucleon.e_min());
    out.T = std::max(t.K * (E + M) / t.D - m, 0.0);
    return out;
}

// On the edge the two muons meet: (M + e_nu) p_mu = e_nu E_mu cos (R = 0),
// which in E_mu (e_nu + M) - e_nu p_mu cos = K leaves (e_nu + M) m^2/E_mu = K:
//   e_nu = m^2 (M - E_mu/2) / (M E_mu - m^2),  cos = (M + e_nu) p_mu / (e_nu E_mu).
FreeConeEdge free_cone_edge_at_T(const Elastic& nucleon, double T) {
    FreeConeEdge out{std::numeric_limits<double>::infinity(), T, std::numeric_limits<double>::quiet_NaN()};
    const double M = m_P, m = nucleon.ret_m_l();
    if (!(m > 0.0) || !(T >= 0.0)) return out;
    const double E_mu = T + m, p = std::sqrt(T * (T + 2.0 * m));
    const double E = m * m * (M - 0.5 * E_mu) / (M * E_mu - m * m);
    if (!(E > nucleon.e_min()) || !(two_body(M, m, E, 0.0).g <= 0.0)) return out;
    const double c = (M + E) * p / (E * E_mu);
    if (!(c >= 0.0 && c <= 1.0)) return out;
    out.e_nu = E;
    out.cos = c;
    return out;
}

// T from the lowest muon (the slower at cos 1 inside a cone, else the
// backward one) to the forward one: the ends of Elastic's q2 range.
Interval free_T_range(const Elastic& nucleon, double e_nu) {
    if (!(e_nu > nucleon.e_min())) return {0.0, 0.0};
    const FreeMuons forward = free_muons(nucleon, 1.0, e_nu);
    if (forward.count == 0) return {0.0, 0.0};
    if (forward.count == 2) return {forward.T[1], forward.T[0]};
    return {free_T(nucleon, -1.0, e_nu), forward.T[0]};
}

namespace {

// dsigma/dq2 at the two-body q2 = -2M omega of an allowed muon.  At the ends
// of the angle range that q2 is an end of Elastic's range, which Elastic
// computes in the centre-of-mass frame: rounding can put the lab value a few
// ulp outside, where Elastic gives its marker very_small.  The q2 is held
// inside the range.
double two_body_dsigma_dq2(const Elastic& nucleon, double omega, int isign, double e_nu) {
    const double q2 = std::min(std::max(-2.0 * m_P * omega, nucleon.q2_max(e_nu)), nucleon.q2_min(e_nu));
    return nucleon.dsigma_dq2(q2, isign, e_nu);
}

}  // namespace

// dsigma/dcos of one muon = |dQ2/dcos| dsigma/dQ2 along the two-body curve,
// where Q2 = 2M (e_nu - E_mu) and 2 e_nu (dE_mu - cos dp_mu - p_mu dcos) = -2M dE_mu:
//   |dQ2/dcos| = 2 M e_nu p_mu^2 / |(M + e_nu) p_mu - e_nu E_mu cos theta| = 2 M e_nu p_mu^2 / R
// (on the curve (M + e_nu) p_mu - e_nu E_mu cos = [D E_mu - K (e_nu + M)]/(e_nu cos) = +-R,
// + for the faster muon).  At the cone's edge R -> 0 as sqrt(cos - cos_edge):
// an integrable divergence, whose point carries no cross-section: on the
// edge itself (R = 0 as computed) the value is 0.
double free_dsigma_dcos_of(const Elastic& nucleon, double cos_theta, int isign, double e_nu, int muon) {
    const FreeMuons b = free_muons(nucleon, cos_theta, e_nu);
    if (muon < 0 || muon >= b.count) return 0.0;
    const double M = m_P, m = nucleon.ret_m_l(), E = e_nu, T = b.T[muon];
    const double R = std::sqrt(two_body(M, m, E, cos_theta).R2);
    const double dsigma = two_body_dsigma_dq2(nucleon, E - m - T, isign, E);
    if (!(R > 0.0)) return 0.0;  // on the edge itself: a point, of no cross-section
    return 2.0 * M * E * T * (T + 2.0 * m) / R * dsigma;
}

double free_dsigma_dcos(const Elastic& nucleon, double cos_theta, int isign, double e_nu) {
    return free_dsigma_dcos_of(nucleon, cos_theta, isign, e_nu, 0) +
           free_dsigma_dcos_of(nucleon, cos_theta, isign, e_nu, 1);
}

// Q2 = 2M omega = 2M (e_nu - m - T): |dQ2/dT| = 2M.
double free_dsigma_dT(const Elastic& nucleon, double T, int isign, double e_nu) {
    const Interval r = free_T_range(nucleon, e_nu);
    if (r.empty() || !(T >= r.lo) || !(T <= r.hi)) return 0.0;
    const double M = m_P, m = nucleon.ret_m_l();
    return 2.0 * M * two_body_dsigma_dq2(nucleon, e_nu - m - T, isign, e_nu);
}

double free_cos(const Elastic& nucleon, double T, double e_nu) {
    const double M = m_P, m = nucleon.ret_m_l();
    const double E_mu = T + m, p = std::sqrt(T * (T + 2.0 * m));
    return (E_mu * (e_nu + M) - M * e_nu - 0.5 * m * m) / (e_nu * p);
}

// In T, where dsigma/dT = 2M dsigma/dQ2 is smooth and each T has one angle
// (free_cos): the cell's T range, cut to the two-body one and at the muons
// of its two edge angles (where free_cos crosses them, up to two each), is
// kept piece by piece where the angle at the piece's middle is in the cell.
double free_sigma_in_cell(const Elastic& nucleon, const MuonCell& cell, int isign, double e_nu, double rtol) {
    const Interval r = free_T_range(nucleon, e_nu);
    const double T_lo = std::max(cell.T_lo, r.lo), T_hi = std::min(cell.T_hi, r.hi);
    const double c_lo = std::max(cell.cos_lo, -1.0), c_hi = std::min(cell.cos_hi, 1.0);
    if (r.empty() || !(T_hi > T_lo) || !(c_hi > c_lo)) return 0.0;
    std::vector<double> cuts{T_lo, T_hi};
    for (double c : {c_lo, c_hi}) {
        const FreeMuons b = free_muons(nucleon, c, e_nu);
        for (int k = 0; k < b.count; ++k)
            if (b.T[k] > T_lo && b.T[k] < T_hi) cuts.push_back(b.T[k]);
    }
    std::sort(cuts.begin(), cuts.end());
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        if (!(cuts[k + 1] > cuts[k])) continue;
        const double c = free_cos(nucleon, 0.5 * (cuts[k] + cuts[k + 1]), e_nu);
        if (!(c >= c_lo && c <= c_hi)) continue;
        const Integral v = rfg::detail::adaptive([&](double T) { return free_dsigma_dT(nucleon, T, isign, e_nu); },
                                                 cuts[k], cuts[k + 1], rtol);
        if (v.status != 0)
            throw std::runtime_error("free nucleon: the integral over T [" + std::to_string(cuts[k]) + ", " +
                                     std::to_string(cuts[k + 1]) + "] GeV of the cell at E " + std::to_string(e_nu) +
                                     " GeV fell short of rtol " + std::to_string(rtol) + ": " +
                                     numerics::describe(v.status));
        sum += v.value;
    }
    return sum;
}

// Solving E_mu (e_nu + M) - e_nu p_mu cos = M e_nu + m^2/2 for e_nu at
// cos = +1 (the lowest energy reaching T) and cos = -1 (the highest; none
// when M <= E_mu + p_mu, the backward muon never reaching T):
//   e_nu = (M E_mu - m^2/2) / (M - E_mu + p_mu cos).
Interval free_e_nu_range(const Elastic& nucleon, double T, double e_max) {
    if (!(T >= 0.0)) return {0.0, 0.0};
    const double M = m_P, m = nucleon.ret_m_l();
    const double E_mu = T + m, p = std::sqrt(T * (T + 2.0 * m));
    const double top = M * E_mu - 0.5 * m * m;
    const double lo = std::max(top / (M - E_mu + p), nucleon.e_min());
    const double back = M - E_mu - p;
    const double hi = back > 0.0 ? std::min(top / back, e_max) : e_max;
    return {lo, hi};
}

// <f> = int phi f dE / int phi dE over the pieces of the flux below e_max,
// phi linear in each piece (its weight the trapezoid): add_piece(lo, hi,
// phi, num) adds the integral of phi f over [lo, hi] of one piece to num.
using PieceIntegral =
    std::function<void(double lo, double hi, const std::function<double(double)>& phi, Integral& num)>;
Integral flux_weighted(const std::vector<FluxPiece>& flux, double e_max, const PieceIntegral& add_piece) {
    double total = 0.0;
    Integral num;
    for (const FluxPiece& s : flux) {
        const double hi = std::min(s.e_hi, e_max);
        if (!(hi > s.e_lo)) continue;
        const double slope = (s.e_hi > s.e_lo) ? (s.phi_hi - s.phi_lo) / (s.e_hi - s.e_lo) : 0.0;
        const std::function<double(double)> phi = [&](double E) { return s.phi_lo + slope * (E - s.e_lo); };
        total += 0.5 * (s.phi_lo + phi(hi)) * (hi - s.e_lo);
        add_piece(s.e_lo, hi, phi, num);
    }
    if (!(total > 0.0)) throw std::invalid_argument("the flux has no weight below the highest energy");
    num.value /= total;
    num.abserr /= total;
    return num;
}

void add_part(Integral& num, const Integral& part) {
    num.value += part.value;
    num.abserr += part.abserr;
    if (part.status != 0) num.status = part.status;
}

Integral flux_average(const std::vector<FluxPiece>& flux, double e_max, const std::function<double(double)>& f,
                      const std::vector<double>& breaks, double rtol) {
    return flux_weighted(
        flux, e_max, [&](double lo, double hi, const std::function<double(double)>& phi, Integral& num) {
            std::vector<double> cuts{lo};
            for (double b : breaks)
                if (b > lo && b < hi) cuts.push_back(b);
            std::sort(cuts.begin(), cuts.end());
            cuts.push_back(hi);
            for (size_t i = 0; i + 1 < cuts.size(); ++i)
                add_part(num,
                         rfg::detail::adaptive([&](double E) { return phi(E) * f(E); }, cuts[i], cuts[i + 1], rtol));
        });
}

// Above E_edge (the energy whose cone's edge is at this angle) both muons'
// dsigma/dcos go as (E - E_edge)^(-1/2): a segment starting there is done
// in u = sqrt(E - E_edge) (numerics::integrate_from_root_edge).
Integral free_flux_averaged_dsigma_dcos(const Elastic& nucleon, const std::vector<FluxPiece>& flux, double e_max,
                                        double cos_theta, int isign, double rtol) {
    auto f = [&](double E) { return free_dsigma_dcos(nucleon, cos_theta, isign, E); };
    const double e_edge = free_cone_edge(nucleon, cos_theta).e_nu;
    return flux_weighted(
        flux, e_max, [&](double e_lo, double hi, const std::function<double(double)>& phi, Integral& num) {
            const double lo = std::max({e_lo, nucleon.e_min(), std::isfinite(e_edge) ? e_edge : 0.0});
            if (!(hi > lo)) return;
            auto phi_f = [&](double E) { return phi(E) * f(E); };
            if (lo == e_edge) {
                numerics::Workspace w(rfg::detail::gas_subintervals);
                const numerics::Integral r =
                    numerics::integrate_from_root_edge(phi_f, e_edge, hi, rtol, numerics::KronrodRule::points21, w);
                add_part(num, {r.value, r.abserr, r.status});
            } else {
                add_part(num, rfg::detail::adaptive(phi_f, lo, hi, rtol));
            }
        });
}

Integral flux_averaged_d2sigma_dTdcos(const rfg::FermiGas& gas, const std::vector<FluxPiece>& flux, double e_max,
                                      double T, double cos_theta, int isign, double rtol) {
    const std::vector<Interval> support_E = allowed_e_nu(gas, T, cos_theta, isign, e_max);
    std::vector<double> breaks;
    for (const Interval& s : support_E) {
        breaks.push_back(s.lo);
        breaks.push_back(s.hi);
    }
    auto f = [&](double E) {
        for (const Interval& s : support_E)
            if (E >= s.lo && E <= s.hi) return d2sigma_dTdcos(gas, T, cos_theta, isign, E);
        return 0.0;
    };
    return flux_average(flux, e_max, f, breaks, rtol);
}

}  // namespace qekit
