// RfgSpectralSea.cpp: the gas whose struck nucleons are drawn from a hole
// spectral function S(p, E) (a spectral sea, Rfg.h): its check, its sums
// over the momentum grid and the E integral of its levels in closed form.
//
// The impulse approximation (O. Benhar, N. Farina, H. Nakamura, M. Sakuda,
// R. Seki, Phys. Rev. D 72 (2005) 053005): a nucleon of momentum p and
// removal energy E_j, found with probability d3p dE S(p, E_j), is struck as
// the global gas's nucleon with E_B = E_j (on-shell energy E = sqrt(p^2 +
// M_i^2), bound four-momentum (E - E_j, p) in the current and in energy
// conservation, the free tensor, the outgoing nucleon on shell and outside
// the Fermi sphere of its species, E >= kappa (E'_F - omega + E_j)).
//
// The global gas's rate per nucleon is int d3p n(p) |M|^2/(4 e_nu E) dPhi_2
// with n = 3/(4 pi p_F^3) below p_F (RfgResponse.cpp): the energy delta fixes
// cos theta_pq (Jacobian E'/(p |q|)), p dp = E dE, and
//   d2sigma/dQ2 domega = 4 pi C int dE n(p(E)) <S>_phi(E),  C = G_F^2 cos^2 M^2/(8 pi e_nu^2 |q|),
// which is 3 C/p_F^3 int <S>_phi dE for the sphere.  The spectral function
// puts sum_j dE_j S(p, E_j) in place of n(p), each level with its own E_B:
//   d2sigma/dQ2 domega = 4 pi C sum_j dE_j int_{E_lo,j}^{E_top} S_j(p(E)) c_j(E) dE,
// E_lo,j = max(E_kin(E_j), kappa (E'_F - omega + E_j)), E_top = sqrt(p_top^2 +
// M_i^2), c_j = <S>_phi per unit W_i with E_B = E_j, a quadratic in x = E - M_i
// (coefficients_in_x).  S_j = alpha + beta p on each grid interval, so with
//   A_n(x) = x^(n+1)/(n+1) = int_M^E x^n dE,  G_n(p) = int_M^E p x^n dE = int_0^p p'^2 x^n / E dp'
// a level's integral is, over n = 0..2,
//   c_{j,n} [R_n(k+1) + alpha_k (A_n(x_{k+1}) - A_n(x_lo)) + beta_k (G_n(p_{k+1}) - G_n(p_lo))],
// k the interval holding p_lo = p(E_lo,j) and R_n(k+1) = int S_j x^n dE from
// knot k+1 to the top (summed when the gas is built): per level one
// kinematic bound, one quadratic and G at one momentum.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "RfgInternal.h"

namespace rfg {

using detail::M_tensor;

namespace {

constexpr double four_pi = 4.0 * qekit::pi;

// sqrt(p^2 + M^2) - M without cancellation (GeV).
double kinetic(double p, double M) { return p * p / (std::sqrt(p * p + M * M) + M); }

// Below z = p^2/M^2 = series_below G_n is summed as a series (closed forms
// lose (M/p)^(2n+2) to cancellation there), to z^series_terms: the last
// term is below 1e-24 of the first.
constexpr double series_below = 0.01;
constexpr int series_terms = 12;

// G_n(p) (GeV^(n+2)), n = 0, 1, 2, for a nucleon of mass M and kinetic
// energy x = E - M at p.  Closed forms, with E = M + x and
// L = asinh(p/M) = log((p + E)/M) = log1p((p + x)/M):
//   G_0 = (p E - M^2 L)/2,  G_1 = p^3/3 - M G_0,
//   G_2 = [p E (2 p^2 + M^2) - M^4 L]/8 - 2 M p^3/3 + M^2 G_0
// (from 1/E, x/E = 1 - M/E and x^2/E = E - 2M + M^2/E).  As series in z,
// with b_k, c_k the binomial coefficients of (1 + z)^(1/2), (1 + z)^(-1/2)
// (E = M (1 + z)^(1/2)):
//   G_0 = (p^3/M) sum_{k>=0} c_k z^k/(2k+3),  G_1 = -p^3 sum_{k>=1} c_k z^k/(2k+3),
//   G_2 = M p^3 sum_{k>=2} (b_k + c_k) z^k/(2k+3).
struct Series {
    double g0[series_terms + 1], g2[series_terms + 1];  // c_k/(2k+3), (b_k + c_k)/(2k+3)
};
constexpr Series series_of() {
    Series s{};
    double b = 1.0, c = 1.0;
    for (int k = 0; k <= series_terms; ++k) {
        if (k > 0) {
            b *= (1.5 - k) / k;
            c *= (0.5 - k) / k;
        }
        s.g0[k] = c / (2.0 * k + 3.0);
        s.g2[k] = (b + c) / (2.0 * k + 3.0);
    }
    return s;
}
constexpr Series series = series_of();

std::array<double, 3> antiderivatives(double p, double x, double M) {
    const double p3 = p * p * p;
    const double z = (p / M) * (p / M);
    if (z < series_below) {
        // Horner from the top: s0 = sum_{k>=0}, s1 = sum_{k>=1} g0 z^(k-1), s2 = sum_{k>=2} g2 z^(k-2).
        double s1 = 0.0, s2 = 0.0;
        for (int k = series_terms; k >= 1; --k) s1 = s1 * z + series.g0[k];
        for (int k = series_terms; k >= 2; --k) s2 = s2 * z + series.g2[k];
        const double s0 = series.g0[0] + z * s1;
        return {p3 / M * s0, -p3 * z * s1, M * p3 * z * z * s2};
    }
    const double E = M + x, L = std::log1p((p + x) / M), M2 = M * M;
    const double G0 = 0.5 * (p * E - M2 * L);
    const double G1 = p3 / 3.0 - M * G0;
    const double G2 = (p * E * (2.0 * p * p + M2) - M2 * M2 * L) / 8.0 - 2.0 * M * p3 / 3.0 + M2 * G0;
    return {G0, G1, G2};
}

// One line of refusal for a spectral sea the gas cannot read.
void check(const SpectralSea& sea) {
    const std::size_t levels = sea.E.size(), momenta = sea.p.size();
    if (levels == 0 || sea.dE.size() != levels || momenta == 0 || sea.S.size() != levels * momenta)
        throw std::invalid_argument(
            "spectral function: needs removal energies E and widths dE of one size and S of E.size() x p.size() "
            "values");
    for (std::size_t i = 0; i < momenta; ++i)
        if (!std::isfinite(sea.p[i]) || !(i == 0 ? sea.p[i] >= 0.0 : sea.p[i] > sea.p[i - 1]))
            throw std::invalid_argument("spectral function: the momenta p must ascend from p[0] >= 0");
    for (std::size_t j = 0; j < levels; ++j)
        if (!std::isfinite(sea.E[j]) || !(sea.E[j] >= 0.0) || !std::isfinite(sea.dE[j]) || !(sea.dE[j] > 0.0))
            throw std::invalid_argument(
                "spectral function: the removal energies E must not be negative and their widths dE must be positive");
    for (double v : sea.S)
        if (!std::isfinite(v) || !(v >= 0.0)) throw std::invalid_argument("spectral function: S must not be negative");
    const double norm = spectral_norm(sea);
    if (!(std::fabs(norm - 1.0) <= 1e-6))
        throw std::invalid_argument("spectral function: sum_j dE_j int 4 pi p^2 S dp must be 1 (one nucleon), not " +
                                    std::to_string(norm));
}

}  // namespace

// int_a^b p^2 S dp of a linear S is Simpson's rule (exact for the cubic
// p^2 S); below p[0] > 0 the flat S[0] adds p[0]^3 S[0]/3.
double spectral_norm(const SpectralSea& sea) {
    const std::size_t levels = sea.E.size(), n = sea.p.size();
    if (levels == 0 || sea.dE.size() != levels || n == 0 || sea.S.size() != levels * n) return 0.0;
    double total = 0.0;
    for (std::size_t j = 0; j < levels; ++j) {
        const double* S = &sea.S[j * n];
        double level = sea.p[0] * sea.p[0] * sea.p[0] * S[0] / 3.0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const double a = sea.p[i], b = sea.p[i + 1], m = 0.5 * (a + b);
            level += (b - a) / 6.0 * (a * a * S[i] + 2.0 * m * m * (S[i] + S[i + 1]) + b * b * S[i + 1]);
        }
        total += four_pi * sea.dE[j] * level;
    }
    return total;
}

std::shared_ptr<const FermiGas::SpectralSums> FermiGas::spectral_sums_of(const SpectralSea& sea, const Parameters& p,
                                                                         int isign) {
    check(sea);
    const double M_i = isign < 0 ? p.M_n : p.M_p;
    const std::size_t n = sea.p.size();
    // The top: the grid point after the last one where a level is not zero
    // (S falls linearly to zero there), or the grid's last.
    std::size_t last = 0;
    for (std::size_t j = 0; j < sea.E.size(); ++j)
        for (std::size_t i = 0; i < n; ++i)
            if (sea.S[j * n + i] > 0.0) last = std::max(last, i);
    const std::size_t top = std::min(last + 1, n - 1);
    const std::size_t flat = sea.p[0] > 0.0 ? 1 : 0;  // the knot p = 0 below the grid
    auto sums = std::make_shared<SpectralSums>();
    if (flat) sums->P.push_back(0.0);
    sums->P.insert(sums->P.end(), sea.p.begin(), sea.p.begin() + static_cast<std::ptrdiff_t>(top) + 1);
    const std::size_t knots = sums->P.size();
    for (int m = 0; m < 3; ++m) {
        sums->A[m].resize(knots);
        sums->G[m].resize(knots);
    }
    for (std::size_t k = 0; k < knots; ++k) {
        const double x = kinetic(sums->P[k], M_i);
        sums->x.push_back(x);
        const std::array<double, 3> G = antiderivatives(sums->P[k], x, M_i);
        for (int m = 0; m < 3; ++m) {
            sums->A[m][k] = std::pow(x, m + 1) / (m + 1);
            sums->G[m][k] = G[m];
        }
    }
    for (std::size_t j = 0; j < sea.E.size(); ++j) {
        const double* S = &sea.S[j * n];
        if (std::all_of(S, S + n, [](double v) { return v == 0.0; })) continue;
        SpectralSums::Level level;
        level.E = sea.E[j];
        const double w = four_pi * sea.dE[j];
        for (std::size_t k = 0; k + 1 < knots; ++k) {
            double alpha = S[0], beta = 0.0;
            if (k >= flat) {
                const std::size_t i = k - flat;
                beta = (S[i + 1] - S[i]) / (sea.p[i + 1] - sea.p[i]);
                alpha = S[i] - beta * sea.p[i];
            }
            level.alpha.push_back(w * alpha);
            level.beta.push_back(w * beta);
        }
        for (int m = 0; m < 3; ++m) {
            std::vector<double>& R = level.R[m];
            R.assign(knots, 0.0);
            for (std::size_t k = knots - 1; k-- > 0;)
                R[k] = R[k + 1] + level.alpha[k] * (sums->A[m][k + 1] - sums->A[m][k]) +
                       level.beta[k] * (sums->G[m][k + 1] - sums->G[m][k]);
        }
        sums->levels.push_back(std::move(level));
    }
    sums->lowest = sums->highest = 0;
    for (std::size_t j = 0; j < sums->levels.size(); ++j) {
        if (sums->levels[j].E < sums->levels[sums->lowest].E) sums->lowest = j;
        if (sums->levels[j].E > sums->levels[sums->highest].E) sums->highest = j;
    }
    return sums;
}

// coefficients() (RfgResponse.cpp) with E = M_i + x: p_par = P0 + P1 x,
// p^2 = 2 M_i x + x^2, E - E_B = T0 + x (T0 = M_i - E_B), so P.k, P.k' and
// P.q are linear in x, p_perp^2 = -P0^2 + 2 (M_i - P0 P1) x + (1 - P1^2) x^2
// and P^2 = T0^2 - 2 E_B x.
std::array<std::array<double, 3>, 5> FermiGas::coefficients_in_x(const Reaction& r, const Transfer& t, double Q2,
                                                                 double omega, double e_nu) const {
    const double P1 = t.eps / t.qv, P0 = (2.0 * r.M_i * t.eps + t.D) / (2.0 * t.qv);
    const double T0 = r.M_i - t.E_B;
    const double k0 = T0 * e_nu - P0 * t.kz, k1 = e_nu - P1 * t.kz;                        // P.k
    const double l0 = T0 * t.E_mu - P0 * (t.kz - t.qv), l1 = t.E_mu - P1 * (t.kz - t.qv);  // P.k'
    const double q0 = T0 * omega - P0 * t.qv, q1 = omega - P1 * t.qv;                      // P.q
    const std::array<double, 3> PkPkp{k0 * l0 - 0.5 * P0 * P0 * t.kx2, k0 * l1 + k1 * l0 + (r.M_i - P0 * P1) * t.kx2,
                                      k1 * l1 + 0.5 * (1.0 - P1 * P1) * t.kx2};
    const std::array<double, 3> PP{T0 * T0, -2.0 * t.E_B, 0.0};
    constexpr double per_M2 = 1.0 / (M_tensor * M_tensor);
    const double eta = r.eta * per_M2;
    std::array<std::array<double, 3>, 5> c{};
    c[0] = {2.0 * t.kkp, 0.0, 0.0};
    c[3] = {(2.0 * t.qk * t.qkp + Q2 * t.kkp) * per_M2, 0.0, 0.0};
    for (int n = 0; n < 3; ++n) c[1][n] = (2.0 * PkPkp[n] - PP[n] * t.kkp) * per_M2;
    c[2] = {eta * (k0 * t.qkp - t.qk * l0), eta * (k1 * t.qkp - t.qk * l1), 0.0};
    c[4] = {(k0 * t.qkp + t.qk * l0 - q0 * t.kkp) * per_M2, (k1 * t.qkp + t.qk * l1 - q1 * t.kkp) * per_M2, 0.0};
    return c;
}

// Where e_low(x), a level's lower E limit along some path, crosses the
// energy of a grid point at which the level's S bends: between neighbouring
// samples xs (ascending) whose e_low brackets it, refined by Brent.  Two
// crossings of one energy between two samples (about a minimum of e_low)
// are not seen; they are left to the integrator.
std::vector<double> FermiGas::bend_crossings(const Reaction& r, const std::function<double(double)>& e_low,
                                             const std::vector<double>& xs) const {
    std::vector<double> out;
    const SpectralSums& S = *r.spectral;
    const SpectralSums::Level& L = S.levels[static_cast<std::size_t>(r.level)];
    std::vector<double> bends;  // the energies, ascending
    for (std::size_t k = 1; k + 1 < S.P.size(); ++k)
        if (L.beta[k] != L.beta[k - 1]) bends.push_back(r.M_i + S.x[k]);
    if (bends.empty() || xs.empty()) return out;
    double e0 = e_low(xs[0]);
    for (std::size_t i = 1; i < xs.size(); ++i) {
        const double e1 = e_low(xs[i]);
        if (std::isfinite(e0) && std::isfinite(e1) && e0 != e1) {
            const double lo = std::min(e0, e1), hi = std::max(e0, e1);
            for (auto b = std::upper_bound(bends.begin(), bends.end(), lo); b != bends.end() && *b < hi; ++b) {
                const double E = *b;
                out.push_back(detail::find_root([&](double x) { return e_low(x) - E; }, xs[i - 1], xs[i]));
            }
        }
        e0 = e1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t FermiGas::spectral_levels() const { return spectral_sums[0] ? spectral_sums[0]->levels.size() : 0; }

FermiGas FermiGas::spectral_level(std::size_t j) const {
    if (!(j < spectral_levels())) throw std::out_of_range("a spectral sea's level beyond its levels");
    FermiGas out = *this;
    for (int s = 0; s < 2; ++s) {
        const SpectralSums& all = *spectral_sums[s];
        auto one = std::make_shared<SpectralSums>();
        one->P = all.P;
        one->x = all.x;
        one->A = all.A;
        one->G = all.G;
        one->levels = {all.levels[j]};
        one->lowest = one->highest = 0;
        out.spectral_sums[s] = std::move(one);
    }
    return out;
}

std::vector<double> FermiGas::bends_along(int isign, const std::function<std::pair<double, double>(double)>& at,
                                          const std::vector<double>& xs) const {
    std::vector<double> out;
    const Reaction r = reaction(isign);
    for (std::size_t j = 0; j < levels(r); ++j) {
        const Reaction l = level(r, j);
        const std::vector<double> x = bend_crossings(
            l,
            [&](double t) {
                const auto [Q2, omega] = at(t);
                return Q2 >= 0.0 ? std::max(e_kinematic(l, Q2, omega), e_pauli(l, omega)) : detail::infinity;
            },
            xs);
        out.insert(out.end(), x.begin(), x.end());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// 4 pi sum_j dE_j int_{E_lo,j}^{E_top} S_j c_j dE per unit W_i over the
// levels (r.level < 0) or the one level r stands for.
std::array<double, 5> FermiGas::spectral_integral(const Reaction& r, const Transfer& t, double Q2, double omega,
                                                  double e_nu) const {
    std::array<double, 5> out{0.0, 0.0, 0.0, 0.0, 0.0};
    const SpectralSums& S = *r.spectral;
    const std::size_t first = r.level < 0 ? 0 : static_cast<std::size_t>(r.level);
    const std::size_t end = r.level < 0 ? S.levels.size() : first + 1;
    const double x_top = S.x.back();
    const std::size_t intervals = S.P.size() - 1;
    Reaction lr = r;
    Transfer lt = t;
    for (std::size_t j = first; j < end; ++j) {
        const SpectralSums::Level& L = S.levels[j];
        lr.E_B = L.E;
        const double E_kin = e_kinematic(lr, Q2, omega);
        if (!std::isfinite(E_kin)) continue;
        const double x_lo = std::max(E_kin, e_pauli(lr, omega)) - r.M_i;
        if (!(x_lo < x_top)) continue;
        const double p_lo = std::sqrt(x_lo * (x_lo + 2.0 * r.M_i));
        const auto above = static_cast<std::size_t>(std::upper_bound(S.P.begin(), S.P.end(), p_lo) - S.P.begin());
        const std::size_t k = std::min(std::max<std::size_t>(above, 1), intervals) - 1;
        const std::array<double, 3> G = antiderivatives(p_lo, x_lo, r.M_i);
        std::array<double, 3> moment;
        double xn = x_lo;
        for (int m = 0; m < 3; ++m) {
            moment[m] =
                L.R[m][k + 1] + L.alpha[k] * (S.A[m][k + 1] - xn / (m + 1)) + L.beta[k] * (S.G[m][k + 1] - G[m]);
            xn *= x_lo;
        }
        lt.E_B = L.E;
        lt.eps = omega - L.E;
        lt.D = lt.eps * lt.eps + r.M_i * r.M_i - r.M_f * r.M_f - t.qv * t.qv;
        const std::array<std::array<double, 3>, 5> c = coefficients_in_x(lr, lt, Q2, omega, e_nu);
        for (int i = 0; i < 5; ++i) out[i] += c[i][0] * moment[0] + c[i][1] * moment[1] + c[i][2] * moment[2];
    }
    return out;
}

}  // namespace rfg
