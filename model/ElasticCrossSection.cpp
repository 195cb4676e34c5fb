// ElasticCrossSection.cpp: dsigma/dq2 of nu + N -> l + N' on a free nucleon
// (C. H. Llewellyn Smith, Phys. Rept. 3 (1972) 261, eq. (3.18)), times the
// configured nuclear factor, in 1e-38 cm^2/GeV^2; q2 in GeV^2, e_nu in GeV.
#include "qekit/model/Elastic.h"

using qekit::Gfermi;
using qekit::hbarc2;
using qekit::M2;
using qekit::m_P;
using qekit::m_pi;
using qekit::pi;
using qekit::very_small;

// What dsigma/dq2 needs of the energy alone: whether the reaction is open,
// the allowed range and the prefactor.  The integrations form it once per
// energy; every value is the double dsigma_dq2(q2, isign, e_nu) would form.
Elastic::AtEnergy Elastic::at_energy(double e_nu) const {
    AtEnergy k{};
    k.open = !(e_nu <= e_min());  // as the guards of dsigma_dq2, q2_min and q2_max: a NaN energy is open
    if (!k.open) {
        k.q2_forward = k.q2_backward = very_small;
        return k;
    }
    const CentreOfMass cm = centre_of_mass(e_nu, m_P, m_P);
    k.q2_forward = forward_limit(cm);
    k.q2_backward = q_squared(cm, -1.0);
    // G_F^2 x coupling x M^2 (hbar c)^2 / (8 pi e_nu^2); the coupling is
    // cos2Cabibo by default, |V_ud|^2 when set.
    k.coef = M2 * Gfermi * Gfermi * coupling * hbarc2 / (e_nu * (8.0 * pi) * e_nu);
    k.e_nu_4M = e_nu * (4.0 * m_P);
    return k;
}

double Elastic::dsigma_dq2(double q2, int isign, double e_nu) const { return dsigma_dq2(q2, isign, at_energy(e_nu)); }

// dsigma/dq2 = N coef [A + isign B (s-u)/M^2 + C (s-u)^2/M^4].
double Elastic::dsigma_dq2(double q2, int isign, const AtEnergy& k) const {
    if (!k.open) return very_small;
    if (q2 > k.q2_forward) return very_small;
    if (q2 < k.q2_backward) return very_small;
    const double M4 = M2 * M2;
    // s - u = 4 M e_nu + q2 - m_l^2
    const double s_u = k.e_nu_4M + q2 - m_l * m_l;
    const double N = Nuke(q2);
    const FormFactors f = form_factors(q2);
    const double A = A_of(q2, f);
    const double B = B_of(q2, f);
    const double C = C_of(q2, f);
    return N * k.coef * (A + isign * s_u * B / M2 + C * s_u * s_u / M4);
}

// dsigma/dq2 = N coef [A + isign B (s-u)/M^2 + C (s-u)^2/M^4] is quadratic in
// F_A once F_P = kappa F_A, kappa = 2 g_P_fact M^2/(m_pi^2 - q2):
//   dA/dF_A = (m_l^2 - q2)/(4M^2) [2 (4 - q2/M^2) F_A
//             - (m_l^2/M^2) (2 (1 + 2 kappa)(F_A + 2 F_P) + 2 (q2/M^2 - 4) kappa F_P)]
//   dB/dF_A = -(q2/M^2)(F_1 + xi F_2),   dC/dF_A = F_A / 2.
Elastic::DsigmaSlope Elastic::dsigma_dq2_slope(double q2, int isign, double e_nu) const {
    const AtEnergy k = at_energy(e_nu);
    if (!k.open || q2 > k.q2_forward || q2 < k.q2_backward) return {very_small, 0.0};
    const double M4 = M2 * M2;
    const double s_u = k.e_nu_4M + q2 - m_l * m_l;
    const double N = Nuke(q2);
    const FormFactors f = form_factors(q2);
    const double value = N * k.coef * (A_of(q2, f) + isign * s_u * B_of(q2, f) / M2 + C_of(q2, f) * s_u * s_u / M4);
    const double m_l2 = m_l * m_l;
    const double kappa = 2.0 * g_P_fact * M2 / (m_pi * m_pi - q2);
    const double dA = (m_l2 - q2) / (4.0 * M2) *
                      (2.0 * (4.0 - q2 / M2) * f.FA - (m_l2 / M2) * (2.0 * (1.0 + 2.0 * kappa) * (f.FA + 2.0 * f.FP) +
                                                                     2.0 * (q2 / M2 - 4.0) * kappa * f.FP));
    const double dB = -(q2 / M2) * (f.F1 + f.F2);
    const double dC = 0.5 * f.FA;
    return {value, N * k.coef * (dA + isign * s_u * dB / M2 + dC * s_u * s_u / M4)};
}
