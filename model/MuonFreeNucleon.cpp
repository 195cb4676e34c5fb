// MuonFreeNucleon.cpp: the free nucleon's two-body muon: the cone of lab
// angles of a lepton slower than the centre-of-mass frame, the one or two
// muons (branches) of an angle, dsigma/dcos, dsigma/dT, the cross-section in
// a (T, cos theta) cell and the neutrino energies reaching a T.  GeV, GeV^2;
// cross-sections per target nucleon, 1e-38 cm^2 (per GeV for dT).
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "RfgInternal.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/numerics/Gsl.h"

namespace qekit {

using rfg::Integral;
using rfg::Interval;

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

}  // namespace qekit
