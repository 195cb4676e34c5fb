// RfgKinematics.cpp: the gas's parameters and the kinematics of the struck
// nucleon: the limits of its energy E (kinematic and Pauli bounds), the
// omega band at Q2 and the support in Q2 at a neutrino energy.  GeV, GeV^2.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "RfgInternal.h"

namespace rfg {

using detail::find_root;
using detail::infinity;
using detail::support_scan_points;

FermiGas::FermiGas(const Elastic& nucleon, const Parameters& p) : model(&nucleon), par(p) {
    auto finite = [](double x) { return std::isfinite(x); };
    static_assert(smallest_p_F == 0.001, "the message below states the smallest p_F");
    if (!finite(p.p_F) || !(p.p_F >= smallest_p_F))
        throw std::invalid_argument(
            "Fermi momentum p_F must be at least 0.001 GeV (below it rounding spoils the gas; "
            "its limit p_F -> 0 is the free nucleon)");
    if (!finite(p.E_B) || !(p.E_B >= 0.0)) throw std::invalid_argument("binding energy E_B must not be negative");
    if (!finite(p.kappa) || !(p.kappa > 0.0))
        throw std::invalid_argument("Pauli-blocking scale kappa must be positive");
    if (!finite(p.M_n) || !finite(p.M_p) || !(p.M_n > 0.0) || !(p.M_p > 0.0))
        throw std::invalid_argument("nucleon masses must be positive");
    if (!finite(p.neutron_share) || !(p.neutron_share > 0.0 && p.neutron_share < 1.0))
        throw std::invalid_argument("the neutron share N/A of the nucleus must lie between 0 and 1");
    if (!finite(p.tem.A) || !(p.tem.A >= 0.0))
        throw std::invalid_argument("transverse enhancement A must not be negative");
    if (!finite(p.tem.B) || !(p.tem.B > 0.0)) throw std::invalid_argument("transverse enhancement B must be positive");
    if (p.sea) {
        const LocalSea& sea = *p.sea;
        bool ascending = !sea.k.empty() && sea.k.size() == sea.share.size() && sea.k.front() > 0.0;
        for (std::size_t j = 0; ascending && j < sea.k.size(); ++j)
            ascending = std::isfinite(sea.k[j]) && std::isfinite(sea.share[j]) && sea.share[j] >= 0.0 &&
                        (j == 0 || sea.k[j] >= sea.k[j - 1]);
        if (!ascending)
            throw std::invalid_argument(
                "the sea of a local Fermi gas needs positive Fermi momenta in ascending order, each with a share");
        sea_sums[0] = sea_sums_of(sea, p, -1);
        sea_sums[1] = sea_sums_of(sea, p, +1);
    }
    if (p.spectral) {
        if (p.sea) throw std::invalid_argument("a gas takes a local sea or a spectral function, not both");
        // spectral_sums_of checks the sea.
        spectral_sums[0] = spectral_sums_of(*p.spectral, p, -1);
        spectral_sums[1] = spectral_sums_of(*p.spectral, p, +1);
    }
}

double species_fermi_momentum(double p_F, double share, bool neutron) {
    const double x = neutron ? share : 1.0 - share;
    return x == 0.5 ? p_F : p_F * std::cbrt(2.0 * x);
}

// omega_P = E'_F + E_B - E_F/kappa for Fermi momenta p_i, p_f of the struck
// and the outgoing nucleon: below it the Pauli bound exceeds E_F.
static double pauli_floor(double p_i, double p_f, double M_i, double M_f, const Parameters& par) {
    return std::sqrt(p_f * p_f + M_f * M_f) + par.E_B - std::sqrt(p_i * p_i + M_i * M_i) / par.kappa;
}

// Neutrino: n -> p, the V-A interference with eta = +1; antineutrino: p -> n, eta = -1.
FermiGas::Reaction FermiGas::reaction(int isign) const {
    Reaction r;
    const bool neutrino = isign < 0;
    r.M_i = neutrino ? par.M_n : par.M_p;
    r.M_f = neutrino ? par.M_p : par.M_n;
    r.eta = neutrino ? 1 : -1;
    r.m = model->ret_m_l();
    r.sea = sea_sums[neutrino ? 0 : 1].get();
    r.spectral = spectral_sums[neutrino ? 0 : 1].get();
    r.level = -1;
    r.E_B = par.E_B;
    // A local gas's kinematics are bounded by the densest node of its sea.
    const double p = r.sea ? par.sea->k.back() : par.p_F;
    r.p_i = species_fermi_momentum(p, par.neutron_share, neutrino);
    r.p_f = species_fermi_momentum(p, par.neutron_share, !neutrino);
    if (r.spectral) {
        // A spectral sea's by the top of its momentum grid (the outgoing
        // nucleon's sphere stays that of p_F), its floors at the smallest and
        // the largest removal energy.
        r.p_i = r.spectral->P.back();
        r.E_B = r.spectral->levels[r.spectral->lowest].E;
    }
    r.E_F = std::sqrt(r.p_i * r.p_i + r.M_i * r.M_i);
    r.E_Ff = std::sqrt(r.p_f * r.p_f + r.M_f * r.M_f);
    r.omega_P = r.E_Ff + r.E_B - r.E_F / par.kappa;
    r.omega_P_top = r.omega_P;
    if (r.spectral) r.omega_P_top = r.E_Ff + r.spectral->levels[r.spectral->highest].E - r.E_F / par.kappa;
    if (r.sea) {
        // The floor of the sea's most dilute node: the floors of the nodes lie
        // between the two (omega_P is monotonic in k).
        const double k = par.sea->k.front();
        const double dilute = pauli_floor(species_fermi_momentum(k, par.neutron_share, neutrino),
                                          species_fermi_momentum(k, par.neutron_share, !neutrino), r.M_i, r.M_f, par);
        r.omega_P = std::min(r.omega_P, dilute);
    }
    return r;
}

// A level of a spectral sea is a global gas of Fermi momentum p_i (the
// grid's top) and E_B = E[j] in every bound; only its E integral weighs E
// with S (RfgSpectralSea.cpp).
FermiGas::Reaction FermiGas::level(const Reaction& r, std::size_t j) const {
    Reaction out = r;
    out.level = static_cast<long>(j);
    out.E_B = r.spectral->levels[j].E;
    out.omega_P = r.E_Ff + out.E_B - r.E_F / par.kappa;
    out.omega_P_top = out.omega_P;
    return out;
}

std::size_t FermiGas::levels(const Reaction& r) const { return r.spectral ? r.spectral->levels.size() : 0; }

Interval FermiGas::removal_energies() const {
    const SpectralSums* s = spectral_sums[0].get();
    if (!s) return {par.E_B, par.E_B};
    return {s->levels[s->lowest].E, s->levels[s->highest].E};
}

double FermiGas::e_fermi(int isign) const { return reaction(isign).E_F; }
double FermiGas::fermi_momentum(int isign) const { return reaction(isign).p_i; }
double FermiGas::final_fermi_momentum(int isign) const { return reaction(isign).p_f; }
double FermiGas::omega_floor(int isign) const { return std::max(omega_pauli(reaction(isign)), 0.0); }

double pauli_onset_gap(const Parameters& p, int isign) {
    const bool neutrino = isign < 0;
    const double M_i = neutrino ? p.M_n : p.M_p, M_f = neutrino ? p.M_p : p.M_n;
    const double p_i = species_fermi_momentum(p.p_F, p.neutron_share, neutrino);
    const double p_f = species_fermi_momentum(p.p_F, p.neutron_share, !neutrino);
    const double E_F = std::sqrt(p_i * p_i + M_i * M_i), E_Ff = std::sqrt(p_f * p_f + M_f * M_f);
    return p.kappa * (E_Ff + p.E_B) - E_F;
}

// Energy conservation E - E_B + omega = sqrt(|p + q|^2 + M_f^2) fixes
// p_par = p cos theta_pq = (2 E eps + D) / (2|q|), eps = omega - E_B,
// D = eps^2 + M_i^2 - M_f^2 - |q|^2.  |p_par| <= p holds for E at or above the
// larger root of (2 E eps + D)^2 = 4 |q|^2 (E^2 - M_i^2), a quadratic with
// leading coefficient -4 Qt2, Qt2 = |q|^2 - eps^2:
//   E = [eps D + sqrt(eps^2 D^2 + Qt2 (D^2 + 4 M_i^2 |q|^2))] / (2 Qt2).
// For Qt2 <= 0 (only below the Pauli region) the gas cannot absorb q: infinity.
double FermiGas::e_kinematic(const Reaction& r, double Q2, double omega) const {
    const double q2v = Q2 + omega * omega;
    const double eps = omega - r.E_B;
    const double Qt2 = q2v - eps * eps;
    if (!(Qt2 > 0.0)) return infinity;
    const double D = eps * eps + r.M_i * r.M_i - r.M_f * r.M_f - q2v;
    const double disc = eps * eps * D * D + Qt2 * (D * D + 4.0 * r.M_i * r.M_i * q2v);
    const double root = (eps * D + std::sqrt(std::max(disc, 0.0))) / (2.0 * Qt2);
    return std::max(root, r.M_i);
}

double FermiGas::e_kinematic(double Q2, double omega, int isign) const {
    return e_kinematic(reaction(isign), Q2, omega);
}

// The final nucleon must leave the Fermi sea, E - E_B + omega >= E'_F, scaled
// by MiniBooNE's kappa (PRL 100 (2008) 032301).
double FermiGas::e_pauli(const Reaction& r, double omega) const { return par.kappa * (r.E_Ff - omega + r.E_B); }

double FermiGas::e_pauli(double omega, int isign) const { return e_pauli(reaction(isign), omega); }

double FermiGas::e_low(double Q2, double omega, int isign) const {
    const Reaction r = reaction(isign);
    return std::max(e_kinematic(r, Q2, omega), e_pauli(r, omega));
}

// A nucleon on the Fermi surface (energy E~_F = E_F - E_B in the current,
// b = E~_F^2 - p_F^2) absorbs (omega, q) when
// (E~_F + omega)^2 - |p + q|^2 = M_f^2 can hold for some direction of p:
//   omega_+- = [a E~_F +- p_F sqrt(a^2 + b Q2)] / b,  a = (Q2 + M_f^2 - b)/2.
// Both ends rise with E_B (at fixed direction of p, d omega/d E~_F =
// -(E~_F + omega)/(E~_F - p cos theta_pq omega/|q|) < 0), so the union of a
// spectral sea's levels' bands runs from the lower end of its smallest
// removal energy to the upper end of its largest (a gap between levels,
// possible only where the bands are narrower than the levels' spacing, is
// left in: the levels' cross-sections are zero there).
Interval FermiGas::band(const Reaction& r, double Q2) const {
    if (r.spectral && r.level < 0)
        return {band(level(r, r.spectral->lowest), Q2).lo, band(level(r, r.spectral->highest), Q2).hi};
    const double Et = r.E_F - r.E_B;
    const double b = Et * Et - r.p_i * r.p_i;
    const double a = 0.5 * (Q2 + r.M_f * r.M_f - b);
    const double s = r.p_i * std::sqrt(a * a + b * Q2);
    return {(a * Et - s) / b, (a * Et + s) / b};
}

Interval FermiGas::omega_band(double Q2, int isign) const { return band(reaction(isign), Q2); }

// Largest omega allowed by the muon kinematics, e_nu - E_mu,min: the ends
// -1 <= cos theta_mu <= 1 bound E_mu + |k'| from below by max(X, Y),
// X = 2 e_nu m^2/(Q2 + m^2), Y = (Q2 + m^2)/(2 e_nu), and E_mu = (Z^2 + m^2)/(2Z)
// for E_mu + |k'| = Z > m.
double FermiGas::omega_lepton(const Reaction& r, double Q2, double e_nu) const {
    const double m2 = r.m * r.m;
    const double Y = (Q2 + m2) / (2.0 * e_nu);
    const double Z = (m2 > 0.0) ? std::max(2.0 * e_nu * m2 / (Q2 + m2), Y) : Y;
    const double E_mu_min = (Z > r.m) ? (Z * Z + m2) / (2.0 * Z) : r.m;
    return e_nu - E_mu_min;
}

// Below omega_P = E'_F + E_B - E_F/kappa the Pauli bound exceeds E_F
// (reaction()).
double FermiGas::omega_pauli(const Reaction& r) const { return r.omega_P; }

// omega in [max(omega_-, omega_P, 0), min(omega_+, omega_lepton)].
Interval FermiGas::omega_range(const Reaction& r, double Q2, double e_nu) const {
    const Interval b = band(r, Q2);
    return {std::max({b.lo, omega_pauli(r), 0.0}), std::min(b.hi, omega_lepton(r, Q2, e_nu))};
}

Interval FermiGas::omega_range(double Q2, int isign, double e_nu) const {
    return omega_range(reaction(isign), Q2, e_nu);
}

// The support in Q2 from a scan of the width of omega_range over
// [0, 2 e_nu (E_F + p_F)] (beyond it no nucleon of the sea can absorb the
// transfer), its two edges refined by Brent on the width.
Interval FermiGas::q2_range(int isign, double e_nu) const { return q2_range(reaction(isign), e_nu); }

Interval FermiGas::q2_range(const Reaction& r, double e_nu) const {
    if (!(e_nu > r.m)) return {0.0, 0.0};
    auto width = [&](double Q2) {
        const Interval w = omega_range(r, Q2, e_nu);
        return w.hi - w.lo;
    };
    const double top = 2.0 * e_nu * (r.E_F + r.p_i);
    const int n = support_scan_points;
    int first = -1, last = -1;
    for (int i = 0; i <= n; ++i) {
        if (width(top * i / n) > 0.0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return {0.0, 0.0};
    const std::function<double(double)> f = width;
    const double lo = (first == 0) ? 0.0 : find_root(f, top * (first - 1) / n, top * first / n);
    const double hi = (last == n) ? top : find_root(f, top * last / n, top * (last + 1) / n);
    return {lo, hi};
}

}  // namespace rfg
