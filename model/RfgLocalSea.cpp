// RfgLocalSea.cpp: the E integral of a local Fermi gas at one (Q2, omega),
// its sea's nodes summed in closed form.
//
// A local Fermi gas (the local-density approximation of the Fermi gas; e.g.
// Carlson, Jourdan, Schiavilla, Sick, Phys. Rev. C 65 (2002) 024002, sec. II,
// for (e,e')) puts at each point r of the nucleus a global gas of the local
// Fermi momenta p(r), p'(r) of the struck and the outgoing species:
//   d2sigma/dQ2 domega = sum_s share_s [d2sigma/dQ2 domega of the gas at node s],
// each node's gas per nucleon as in RfgResponse.cpp,
//   (3 C / p_s^3) int_{E_lo,s}^{E_F,s} <S>_phi(E) dE,   C = G_F^2 cos^2 M^2/(8 pi e_nu^2 |q|),
// E_F,s = sqrt(p_s^2 + M_i^2), E_lo,s = max(E_kin, kappa (E'_F,s - omega + E_B)).
// E_kin (the smallest on-shell E that can absorb q) does not depend on the
// node: with one E_B for the whole nucleus <S>_phi is one quadratic in E for
// every node, c(E) = a + b x + g x^2 in x = E - M_i, and the node sum is
//   sum_s w_s [F(x_F,s) - F(x_lo,s)],  F(x) = a x + b x^2/2 + g x^3/3,  w_s = share_s / p_s^3,
// over the nodes where x_F,s > x_lo,s.  On the nodes where the kinematic
// bound rules F(x_lo) is one number; where the Pauli bound rules
// x_lo,s = kappa y_s + d, y_s = E'_F,s - M_f, d = kappa (M_f - omega + E_B) - M_i,
// a cubic in y_s.  So prefix sums over the nodes (ascending in k) of w x^n
// and w y^n (n = 0..3) give the sum over any run of consecutive nodes in
// constant time, and the nodes split into runs where one bound rules at the
// points in k where
//   E_F(p) = E_kin,  E'_F(p') = E_kin/kappa + omega - E_B,  E_F(p) = kappa (E'_F(p') - omega + E_B),
// (p = f_i k, p' = f_f k for the sea's isoscalar k), each solved in closed form.
#include <algorithm>
#include <cmath>

#include "RfgInternal.h"

namespace rfg {

namespace {

// sqrt(p^2 + M^2) - M without cancellation (GeV).
double kinetic(double p, double M) { return p * p / (std::sqrt(p * p + M * M) + M); }

}  // namespace

std::shared_ptr<const FermiGas::SeaSums> FermiGas::sea_sums_of(const LocalSea& sea, const Parameters& p, int isign) {
    const bool neutrino = isign < 0;
    const double M_i = neutrino ? p.M_n : p.M_p, M_f = neutrino ? p.M_p : p.M_n;
    auto sums = std::make_shared<SeaSums>();
    sums->k = sea.k;
    sums->f_i = species_fermi_momentum(1.0, p.neutron_share, neutrino);
    sums->f_f = species_fermi_momentum(1.0, p.neutron_share, !neutrino);
    const std::size_t n = sea.k.size();
    for (int m = 0; m < 4; ++m) {
        sums->X[m].assign(n + 1, 0.0);
        sums->Y[m].assign(n + 1, 0.0);
    }
    for (std::size_t s = 0; s < n; ++s) {
        const double p_s = sums->f_i * sea.k[s], pf_s = sums->f_f * sea.k[s];
        const double w = sea.share[s] / (p_s * p_s * p_s);
        const double x = kinetic(p_s, M_i), y = kinetic(pf_s, M_f);
        double xn = w, yn = w;
        for (int m = 0; m < 4; ++m) {
            sums->X[m][s + 1] = sums->X[m][s] + xn;
            sums->Y[m][s + 1] = sums->Y[m][s] + yn;
            xn *= x;
            yn *= y;
        }
    }
    return sums;
}

// The sea's isoscalar k (GeV) at which the struck nucleon's Fermi energy
// E_F(f_i k) equals E; 0 for E <= M.
static double k_at_energy(double E, double M, double f) { return E > M ? std::sqrt(E * E - M * M) / f : 0.0; }

std::array<double, 5> FermiGas::sea_integral(const Reaction& r, const Transfer& t, double Q2, double omega,
                                             double e_nu) const {
    std::array<double, 5> out{0.0, 0.0, 0.0, 0.0, 0.0};
    const SeaSums& S = *r.sea;
    const double E_kin = e_kinematic(r, Q2, omega);
    if (!std::isfinite(E_kin)) return out;
    const double kappa = par.kappa;
    auto E_pauli = [&](double k) {
        const double pf = S.f_f * k;
        return kappa * (std::sqrt(pf * pf + r.M_f * r.M_f) - omega + par.E_B);
    };
    auto E_fermi = [&](double k) {
        const double p = S.f_i * k;
        return std::sqrt(p * p + r.M_i * r.M_i);
    };

    // Where a bound changes or a node's sea closes.
    std::vector<double> cuts{k_at_energy(E_kin, r.M_i, S.f_i),
                             k_at_energy(E_kin / kappa + omega - par.E_B, r.M_f, S.f_f)};
    // E_F(p) = kappa (E'_F(p') - omega + E_B): with A = kappa (omega - E_B),
    // rho = f_f/f_i and E'_F^2 = rho^2 (E^2 - M_i^2) + M_f^2, squared,
    //   (1 - kappa^2 rho^2) E^2 + 2 A E + A^2 + kappa^2 (rho^2 M_i^2 - M_f^2) = 0
    // (a root of the square that is not one of the equation only adds a cut).
    {
        const double rho = S.f_f / S.f_i, A = kappa * (omega - par.E_B);
        const double a = 1.0 - kappa * kappa * rho * rho, b = 2.0 * A;
        const double c = A * A + kappa * kappa * (rho * rho * r.M_i * r.M_i - r.M_f * r.M_f);
        if (std::fabs(a) <= 1e-12) {
            if (b != 0.0) cuts.push_back(k_at_energy(-c / b, r.M_i, S.f_i));
        } else {
            const double disc = b * b - 4.0 * a * c;
            if (disc >= 0.0) {
                const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
                if (q != 0.0) cuts.push_back(k_at_energy(c / q, r.M_i, S.f_i));
                cuts.push_back(k_at_energy(q / a, r.M_i, S.f_i));
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());

    // <S>_phi(E) per unit W_i as a quadratic in x = E - M_i, from three
    // energies (it is one exactly: RfgResponse.cpp).
    constexpr double h = 0.1;  // GeV
    const std::array<double, 5> c0 = coefficients(r, t, r.M_i, Q2, omega, e_nu);
    const std::array<double, 5> c1 = coefficients(r, t, r.M_i + h, Q2, omega, e_nu);
    const std::array<double, 5> c2 = coefficients(r, t, r.M_i + 2.0 * h, Q2, omega, e_nu);
    std::array<double, 5> pa, pb, pg;
    for (int i = 0; i < 5; ++i) {
        pg[i] = (c2[i] - 2.0 * c1[i] + c0[i]) / (2.0 * h * h);
        pb[i] = (c1[i] - c0[i]) / h - pg[i] * h;
        pa[i] = c0[i];
    }
    // Moments over the nodes: sum w x^n (n = 0..3), and for the Pauli bound
    // sum w F(x_lo) with x_lo = kappa y + d, by the binomial expansion of
    // (kappa y + d)^n in the moments of y.
    std::array<double, 4> mx{0.0, 0.0, 0.0, 0.0};  // sum w x_F^n over active nodes
    double kin_weight = 0.0;                       // sum w over nodes where E_kin rules
    std::array<double, 4> my{0.0, 0.0, 0.0, 0.0};  // sum w y^n over nodes where the Pauli bound rules
    const std::size_t n = S.k.size();
    double lo = 0.0;
    for (std::size_t c = 0; c <= cuts.size(); ++c) {
        const double hi = c < cuts.size() ? cuts[c] : HUGE_VAL;
        if (!(hi > lo)) continue;
        const auto j_lo = static_cast<std::size_t>(std::lower_bound(S.k.begin(), S.k.end(), lo) - S.k.begin());
        const auto j_hi = std::isfinite(hi)
                              ? static_cast<std::size_t>(std::lower_bound(S.k.begin(), S.k.end(), hi) - S.k.begin())
                              : n;
        const double k_mid = std::isfinite(hi) ? 0.5 * (lo + hi) : lo + 1.0;
        lo = hi;
        if (j_hi <= j_lo) continue;
        const double E_F = E_fermi(k_mid), E_P = E_pauli(k_mid);
        if (!(E_F > std::max(E_kin, E_P))) continue;
        for (int m = 0; m < 4; ++m) mx[m] += S.X[m][j_hi] - S.X[m][j_lo];
        if (E_kin >= E_P) {
            kin_weight += S.X[0][j_hi] - S.X[0][j_lo];
        } else {
            for (int m = 0; m < 4; ++m) my[m] += S.Y[m][j_hi] - S.Y[m][j_lo];
        }
    }
    const double x_kin = E_kin - r.M_i;
    const double d = kappa * (r.M_f - omega + par.E_B) - r.M_i;
    // sum w (kappa y + d)^n for n = 1..3.
    const double k2 = kappa * kappa, d2 = d * d;
    const double p1 = kappa * my[1] + d * my[0];
    const double p2 = k2 * my[2] + 2.0 * kappa * d * my[1] + d2 * my[0];
    const double p3 = k2 * kappa * my[3] + 3.0 * k2 * d * my[2] + 3.0 * kappa * d2 * my[1] + d2 * d * my[0];
    for (int i = 0; i < 5; ++i) {
        const double F_kin = x_kin * (pa[i] + x_kin * (pb[i] / 2.0 + x_kin * pg[i] / 3.0));
        out[i] = pa[i] * mx[1] + pb[i] / 2.0 * mx[2] + pg[i] / 3.0 * mx[3] - F_kin * kin_weight -
                 (pa[i] * p1 + pb[i] / 2.0 * p2 + pg[i] / 3.0 * p3);
    }
    return out;
}

}  // namespace rfg
