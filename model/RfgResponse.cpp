// RfgResponse.cpp: the contraction averaged over the azimuth of the struck
// nucleon and the double-differential cross-section d2sigma/dQ2 domega of
// the gas (Smith and Moniz, Nucl. Phys. B43 (1972) 605, in the variables
// (Q2, omega, E) of Rfg.h).
#include <algorithm>
#include <cmath>

#include "RfgInternal.h"

namespace rfg {

using detail::M_tensor;
using detail::rule;
using detail::Rule;
using detail::sum_w;

// Coefficients of <S>_phi = sum_i c_i W_i for a struck nucleon of on-shell
// energy E.  Frame: q along z, k in the x-z plane,
//   k_z = [e_nu omega + (Q2 + m^2)/2] / |q|,  k_x^2 = e_nu^2 - k_z^2,  k' = k - q.
// With P = (E - E_B, p), p_par fixed by energy conservation and
// p_perp^2 = p^2 - p_par^2, the azimuthal averages are
//   <P.k> = (E - E_B) e_nu - p_par k_z,  <P.k'> = (E - E_B) E_mu - p_par (k_z - |q|),
//   <(P.k)(P.k')> = <P.k><P.k'> + p_perp^2 k_x^2 / 2,
// and k.k' = (Q2 + m^2)/2, q.k = -(Q2 + m^2)/2, q.k' = (Q2 - m^2)/2.
FermiGas::Transfer FermiGas::transfer(const Reaction& r, double Q2, double omega, double e_nu) const {
    Transfer t;
    const double m2 = r.m * r.m;
    t.qv = std::sqrt(Q2 + omega * omega);
    t.E_mu = e_nu - omega;
    t.kkp = 0.5 * (Q2 + m2);
    t.qk = -0.5 * (Q2 + m2);
    t.qkp = 0.5 * (Q2 - m2);
    t.kz = (e_nu * omega + 0.5 * (Q2 + m2)) / t.qv;
    t.kx2 = e_nu * e_nu - t.kz * t.kz;
    t.E_B = r.E_B;
    t.eps = omega - t.E_B;
    t.D = t.eps * t.eps + r.M_i * r.M_i - r.M_f * r.M_f - t.qv * t.qv;
    return t;
}

std::array<double, 5> FermiGas::coefficients(const Reaction& r, const Transfer& t, double E, double Q2, double omega,
                                             double e_nu) const {
    const double p_par = (2.0 * E * t.eps + t.D) / (2.0 * t.qv);
    const double p2 = E * E - r.M_i * r.M_i;
    const double p_perp2 = p2 - p_par * p_par;
    const double Et = E - t.E_B;
    const double Pk = Et * e_nu - p_par * t.kz;
    const double Pkp = Et * t.E_mu - p_par * (t.kz - t.qv);
    const double PkPkp = Pk * Pkp + 0.5 * p_perp2 * t.kx2;
    const double PP = Et * Et - p2;
    const double Pq = Et * omega - p_par * t.qv;
    const double M2t = M_tensor * M_tensor;
    return {2.0 * t.kkp, (2.0 * PkPkp - PP * t.kkp) / M2t, r.eta * (Pk * t.qkp - t.qk * Pkp) / M2t,
            (2.0 * t.qk * t.qkp + Q2 * t.kkp) / M2t, (Pk * t.qkp + t.qk * Pkp - Pq * t.kkp) / M2t};
}

std::array<double, 5> FermiGas::coefficients(const Reaction& r, double E, double Q2, double omega, double e_nu) const {
    return coefficients(r, transfer(r, Q2, omega, e_nu), E, Q2, omega, e_nu);
}

double FermiGas::contraction_averaged(double E, double Q2, double omega, const Responses& W, int isign,
                                      double e_nu) const {
    return sum_w(W, coefficients(reaction(isign), E, Q2, omega, e_nu));
}

// d2sigma/dQ2 domega per target nucleon (the Fermi-sphere average of the
// lab-frame rate; Smith-Moniz eq. (19) in these variables):
//   d2sigma/dQ2 domega = 3 G_F^2 cos^2 M^2 / (8 pi e_nu^2 |q| p_F^3) int_{E_lo}^{E_F} <S>_phi dE,
// from dsigma = (1/V_F) int d3p |M|^2/(4 e_nu E) dPhi_2 with |M|^2 = 16 G_F^2 cos^2 M^2 S:
// the energy delta removes cos theta_pq (Jacobian E'/(p |q|)), p dp = E dE
// cancels 1/E, d3k'/(2 E_mu) = pi dQ2 domega/(2 e_nu), V_F = 4 pi p_F^3/3.
// <S>_phi is a polynomial of degree 2 in E, so two Gauss-Legendre points
// integrate it exactly.  Returned per unit W_i, in 1e-38 cm^2/GeV^3.
std::array<double, 5> FermiGas::d2sigma_coefficients(const Reaction& r, double Q2, double omega, double e_nu) const {
    std::array<double, 5> out{0.0, 0.0, 0.0, 0.0, 0.0};
    // A local gas: the sea's nodes, each its own sphere of p_F^3 = 1 in the
    // prefactor below (its 1/p_F^3 is in the node's weight).
    double pF3 = 1.0;
    Transfer t;
    if (r.spectral) {
        // A spectral sea: 4 pi C sum_j dE_j int S_j c_j dE (RfgSpectralSea.cpp),
        // 4 pi dE_j in S_j; C = 3 C / p_F^3 of the prefactor with p_F^3 = 3.
        t = transfer(r, Q2, omega, e_nu);
        out = spectral_integral(r, t, Q2, omega, e_nu);
        if (out[0] == 0.0 && out[1] == 0.0) return out;
        pF3 = 3.0;
    } else if (r.sea) {
        t = transfer(r, Q2, omega, e_nu);
        out = sea_integral(r, t, Q2, omega, e_nu);
        if (out[0] == 0.0 && out[1] == 0.0) return out;
    } else {
        const double E_lo = std::max(e_kinematic(r, Q2, omega), e_pauli(r, omega));
        const double E_hi = r.E_F;
        if (!(E_lo < E_hi)) return out;
        const Rule& g = rule(2);
        const double half = 0.5 * (E_hi - E_lo);
        const double mid = 0.5 * (E_hi + E_lo);
        t = transfer(r, Q2, omega, e_nu);
        for (size_t j = 0; j < g.x.size(); ++j) {
            const std::array<double, 5> c = coefficients(r, t, mid + half * g.x[j], Q2, omega, e_nu);
            for (int i = 0; i < 5; ++i) out[i] += g.w[j] * half * c[i];
        }
        pF3 = r.p_i * r.p_i * r.p_i;
    }
    const double qv = t.qv;
    // G_F^2 |V_ud|^2 (hbar c)^2 in 1e-38 cm^2 GeV^2: the free-nucleon model's
    // coupling (its factor on G_F^2) and unit conversion (KitConstants.h).
    const double coupling = qekit::Gfermi * qekit::Gfermi * model->ret_coupling() * qekit::hbarc2;
    const double pref = 3.0 * coupling * M_tensor * M_tensor / (8.0 * qekit::pi * e_nu * e_nu * qv * pF3);
    for (double& x : out) x *= pref;
    return out;
}

double FermiGas::d2sigma_dQ2domega(double Q2, double omega, int isign, double e_nu) const {
    const Reaction r = reaction(isign);
    const Interval w = omega_range(r, Q2, e_nu);
    if (!(omega >= w.lo && omega <= w.hi) || w.empty()) return 0.0;
    return sum_w(nucleon_responses(Q2), d2sigma_coefficients(r, Q2, omega, e_nu));
}

}  // namespace rfg
