// RfgQ2QE.cpp: the four-momentum transfer Q2_QE reconstructed from the muon
// as MiniBooNE does (PRD 81 (2010) 092005, eqs. (2) and (3)), the gas's
// dsigma/dQ2_QE and its cross-section in bins of Q2_QE.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "RfgInternal.h"
#include "qekit/numerics/Quadrature.h"

namespace rfg {

using detail::adaptive;
using detail::edge_scan_points;
using detail::gauss_legendre;
using detail::infinity;
using detail::Rule;
using detail::sign_changes;
using detail::sum_w;

double FermiGas::q2_qe(double Q2, double omega, int isign, double e_nu, double E_B_reco) const {
    const Reaction r = reaction(isign);
    const double m2 = r.m * r.m;
    const double Mt = r.M_i - E_B_reco;
    const double E_mu = e_nu - omega;
    const double pcos = E_mu - (Q2 + m2) / (2.0 * e_nu);
    const double den = 2.0 * (Mt - E_mu + pcos);
    if (den == 0.0) return infinity;
    const double E_qe = (2.0 * Mt * E_mu - (Mt * Mt + m2 - r.M_f * r.M_f)) / den;
    return 2.0 * E_qe * (E_mu - pcos) - m2;
}

// At fixed true Q2 (u = Q2 + m^2 < 2 M~ e_nu) the reconstruction is linear in
// omega: Q2_QE + m^2 = N u / (2 M~ e_nu - u), N = 2 M~ (e_nu - omega) - c,
// c = M~^2 + m^2 - M_f^2 (N > 0: M~ < M_f).  Hence, with x = Q2_QE,
//   at fixed Q2:    omega(x) = e_nu - (N + c)/(2 M~),  N = (x + m^2)(2 M~ e_nu - u)/u;
//   at fixed omega: u(x) = 2 M~ e_nu (x + m^2) / (N + x + m^2),
//                   du/dx = 2 M~ e_nu N / (N + x + m^2)^2.
namespace {
struct QeLine {
    double Mt, c, e_nu, m2;
    double omega(double x, double Q2) const {
        const double u = Q2 + m2;
        const double N = (x + m2) * (2.0 * Mt * e_nu - u) / u;
        return e_nu - (N + c) / (2.0 * Mt);
    }
    double N(double omega) const { return 2.0 * Mt * (e_nu - omega) - c; }
    double Q2(double x, double omega) const { return 2.0 * Mt * e_nu * (x + m2) / (N(omega) + x + m2) - m2; }
    double jacobian(double x, double omega) const {
        const double d = N(omega) + x + m2;
        return 2.0 * Mt * e_nu * N(omega) / (d * d);
    }
    double q2_top() const { return 2.0 * Mt * e_nu - m2; }  // u = 2 M~ e_nu: Q2_QE infinite
};
}  // namespace

// dsigma/dQ2_QE = int domega d2sigma/dQ2domega(Q2(x, omega), omega) dQ2/dx: the
// omega range where the line Q2(x, omega) crosses the allowed region is found
// by a scan of its distance to the region's edges (and of the kinks of the E
// limit) over 0 <= omega <= e_nu - m, each piece integrated adaptively.  A
// spectral sea's levels each so, with their own edges and kinks.
double FermiGas::dsigma_dQ2QE(double Q2QE, int isign, double e_nu, double E_B_reco, double rtol) const {
    const Reaction r = reaction(isign);
    if (!r.spectral) return dsigma_dQ2QE(r, Q2QE, e_nu, E_B_reco, rtol);
    double total = 0.0;
    for (std::size_t j = 0; j < levels(r); ++j) total += dsigma_dQ2QE(level(r, j), Q2QE, e_nu, E_B_reco, rtol);
    return total;
}

double FermiGas::dsigma_dQ2QE(const Reaction& r, double Q2QE, double e_nu, double E_B_reco, double rtol) const {
    if (!(e_nu > r.m) || !(Q2QE + r.m * r.m > 0.0)) return 0.0;
    const QeLine line{r.M_i - E_B_reco, (r.M_i - E_B_reco) * (r.M_i - E_B_reco) + r.m * r.m - r.M_f * r.M_f, e_nu,
                      r.m * r.m};
    auto inside = [&](double om) {
        const double Q2 = line.Q2(Q2QE, om);
        if (!(Q2 > 0.0)) return Q2;
        const Interval w = omega_range(r, Q2, e_nu);
        return std::min(om - w.lo, w.hi - om);
    };
    auto kink = [&](double om) {
        const double Q2 = line.Q2(Q2QE, om);
        if (!(Q2 > 0.0)) return 1.0;
        return kink_gap(r, Q2, om);
    };
    const double lo = 0.0, hi = e_nu - r.m;
    std::vector<double> cuts{lo};
    for (double x : sign_changes({inside, kink}, lo, hi, edge_scan_points)) cuts.push_back(x);
    if (r.spectral) {
        // A level's E limit crossing the bends of its S (RfgIntegrals.cpp):
        // uncut, QAG reads the many small jumps of the second derivative as
        // noise and stops short of rtol (GSL_EROUND).
        std::vector<double> xs;
        for (int i = 0; i <= edge_scan_points; ++i) xs.push_back(lo + (hi - lo) * i / edge_scan_points);
        const std::vector<double> bends = bend_crossings(
            r,
            [&](double om) {
                const double Q2 = line.Q2(Q2QE, om);
                return Q2 > 0.0 ? std::max(e_kinematic(r, Q2, om), e_pauli(r, om)) : infinity;
            },
            xs);
        cuts.insert(cuts.end(), bends.begin(), bends.end());
        std::sort(cuts.begin(), cuts.end());
    }
    cuts.push_back(hi);
    double total = 0.0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double a = cuts[i], b = cuts[i + 1];
        if (!(b > a) || inside(0.5 * (a + b)) <= 0.0) continue;
        const Integral piece = adaptive(
            [&](double om) {
                const double Q2 = line.Q2(Q2QE, om);
                return sum_w(nucleon_responses(Q2), d2sigma_coefficients(r, Q2, om, e_nu)) * line.jacobian(Q2QE, om);
            },
            a, b, rtol);
        if (piece.status != GSL_SUCCESS)
            throw std::runtime_error("Fermi gas: dsigma/dQ2_QE at Q2_QE " + std::to_string(Q2QE) + " GeV^2, E " +
                                     std::to_string(e_nu) + " GeV: omega integral over [" + std::to_string(a) + ", " +
                                     std::to_string(b) + "] GeV failed: " + qekit::numerics::describe(piece.status));
        total += piece.value;
    }
    return total;
}

// Fixed grid: Gauss-Legendre panels on the Q2 support (in sqrt(Q2)); at each Q2 node the
// omega interval is cut at the kinks of the E limit and at the omega of every
// bin edge, so each piece lies in one bin and is smooth.  A spectral sea's
// levels each on their own interval and pieces, summed per bin at each Q2
// node.
std::vector<FermiGas::BinnedNode> FermiGas::binned_nodes(const std::vector<double>& edges, int isign, double e_nu,
                                                         double E_B_reco) const {
    std::vector<BinnedNode> out;
    const Reaction r = reaction(isign);
    const Interval s = q2_range(r, e_nu);
    if (s.empty()) return out;
    const QeLine line{r.M_i - E_B_reco, (r.M_i - E_B_reco) * (r.M_i - E_B_reco) + r.m * r.m - r.M_f * r.M_f, e_nu,
                      r.m * r.m};
    const Rule gq = gauss_legendre(grid.q2_nodes);
    const Rule gw = gauss_legendre(grid.omega_nodes);
    const int nbins = static_cast<int>(edges.size()) - 1;
    // The pieces of one reaction's interval w at Q2, each passed to add(bin,
    // c).  A spectral level's are not cut again at the bends of S (as
    // dsigma/dQ2's are): on a 40 x 80 grid all bins together are sigma to
    // 1.6e-6 either way, as the fixed panels in Q2 allow, at a third of the
    // cost.
    auto pieces = [&](const Reaction& rr, Interval w, double Q2, double wq, auto&& add) {
        std::vector<double> cuts{w.lo};
        for (double x : omega_breaks(rr, Q2, w)) cuts.push_back(x);
        if (Q2 < line.q2_top())
            for (double x : edges) {
                const double om = line.omega(x, Q2);
                if (om > w.lo && om < w.hi) cuts.push_back(om);
            }
        cuts.push_back(w.hi);
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            const double a = cuts[k], b = cuts[k + 1];
            if (!(b > a)) continue;
            const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
            const double x = q2_qe(Q2, mid, isign, e_nu, E_B_reco);
            int bin;
            if (!(x >= edges.front()))
                bin = -1;
            else if (!(x < edges.back()))
                bin = nbins;
            else
                bin = static_cast<int>(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin()) - 1;
            std::array<double, 5> c{0.0, 0.0, 0.0, 0.0, 0.0};
            for (size_t j = 0; j < gw.x.size(); ++j) {
                const std::array<double, 5> d = d2sigma_coefficients(rr, Q2, mid + half * gw.x[j], e_nu);
                for (int i = 0; i < 5; ++i) c[i] += wq * half * gw.w[j] * d[i];
            }
            add(bin, c);
        }
    };
    // Panels equidistant in Q = sqrt(Q2), dQ2 = 2 Q dQ: near Q2 = 0 the
    // reconstruction hardly smears (Q2_QE ~ Q2), so the bins' edges are sharp
    // in Q2 there and need the finer panels.
    const double t_lo = std::sqrt(s.lo), t_hi = std::sqrt(s.hi);
    const double panel = (t_hi - t_lo) / grid.q2_panels;
    std::vector<std::array<double, 5>> sums(nbins + 2);
    std::vector<bool> hit(nbins + 2);
    for (int p = 0; p < grid.q2_panels; ++p) {
        const double mid_p = t_lo + (p + 0.5) * panel;
        for (size_t jq = 0; jq < gq.x.size(); ++jq) {
            const double t = mid_p + 0.5 * panel * gq.x[jq];
            const double Q2 = t * t;
            const double wq = 0.5 * panel * gq.w[jq] * 2.0 * t;
            if (!r.spectral) {
                const Interval w = omega_range(r, Q2, e_nu);
                if (w.empty()) continue;
                pieces(r, w, Q2, wq, [&](int bin, const std::array<double, 5>& c) {
                    if (!out.empty() && out.back().Q2 == Q2 && out.back().bin == bin) {
                        for (int i = 0; i < 5; ++i) out.back().c[i] += c[i];
                    } else {
                        out.push_back({Q2, bin, c});
                    }
                });
                continue;
            }
            std::fill(sums.begin(), sums.end(), std::array<double, 5>{0.0, 0.0, 0.0, 0.0, 0.0});
            std::fill(hit.begin(), hit.end(), false);
            for (std::size_t j = 0; j < levels(r); ++j) {
                const Reaction l = level(r, j);
                const Interval w = omega_range(l, Q2, e_nu);
                if (w.empty()) continue;
                pieces(l, w, Q2, wq, [&](int bin, const std::array<double, 5>& c) {
                    for (int i = 0; i < 5; ++i) sums[bin + 1][i] += c[i];
                    hit[bin + 1] = true;
                });
            }
            for (int b = 0; b < nbins + 2; ++b)
                if (hit[b]) out.push_back({Q2, b - 1, sums[b]});
        }
    }
    return out;
}

std::vector<double> FermiGas::sigma_in_q2qe_bins(const std::vector<double>& edges, int isign, double e_nu,
                                                 double E_B_reco) const {
    if (edges.size() < 2) throw std::invalid_argument("Q2_QE bins need at least two edges");
    const int nbins = static_cast<int>(edges.size()) - 1;
    std::vector<double> out(nbins, 0.0);
    double last_Q2 = -1.0;
    Responses W{};
    for (const BinnedNode& n : binned_nodes(edges, isign, e_nu, E_B_reco)) {
        if (n.bin < 0 || n.bin >= nbins) continue;
        if (n.Q2 != last_Q2) {
            W = nucleon_responses(n.Q2);
            last_Q2 = n.Q2;
        }
        out[n.bin] += sum_w(W, n.c);
    }
    return out;
}

}  // namespace rfg
