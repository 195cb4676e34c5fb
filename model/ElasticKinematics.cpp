// ElasticKinematics.cpp: kinematics of nu + N -> l + N' on a nucleon at rest
// (mass m_P, GeV): the threshold energy and the range of q2 (GeV^2) at a
// neutrino energy, from the two-body kinematics in the centre-of-mass frame.
#include <cmath>

#include "qekit/model/Elastic.h"

using qekit::M2;
using qekit::m_P;
using qekit::very_small;

// Threshold: s = (m_l + m_P)^2 gives e_nu = m_l + m_l^2 / (2 m_P).
double Elastic::e_min() const { return m_l + m_l * m_l / (2.0 * m_P); }

// Centre-of-mass energies and momenta of nu + N(M_1) -> l + N(M_2), target at
// rest with mass m_P: s = 2 E m_P + M^2, E_nu* = (s - M_1^2)/(2 sqrt(s)),
// E_l* = (s + m_l^2 - M_2^2)/(2 sqrt(s)), p_l* from the two-body momentum.
Elastic::CentreOfMass Elastic::centre_of_mass(double e_nu, double M_1, double M_2) const {
    const double s = (e_nu + e_nu) * m_P + M2;
    const double sqrt_s = std::sqrt(s);
    const double e_nu_cm = (s - M_1 * M_1) / (2.0 * sqrt_s);
    const double e_lep_cm = (m_l * m_l + s - M_2 * M_2) / (2.0 * sqrt_s);
    const double p_nu_cm = e_nu_cm;  // massless neutrino
    const double p_lep_cm =
        std::sqrt((1.0 - (m_l + M_2) * (m_l + M_2) / s) * (1.0 - (m_l - M_2) * (m_l - M_2) / s)) * (sqrt_s / 2.0);
    return {e_nu_cm, e_lep_cm, p_nu_cm, p_lep_cm};
}

// q2 = m_l^2 - 2 (E_nu* E_l* - p_nu* p_l* cos_theta).
double Elastic::q_squared(const CentreOfMass& cm, double cos_theta) const {
    const double q_squa = m_l * m_l - 2.0 * (cm.e_nu_cm * cm.e_lep_cm - cm.p_nu_cm * cm.p_lep_cm * cos_theta);
    return q_squa;
}

// q2 at the centre-of-mass angle theta; very_small at or below threshold.
double Elastic::q_squared(double e_nu, double M_1, double M_2, double cos_theta) const {
    if (e_nu <= e_min()) return very_small;
    return q_squared(centre_of_mass(e_nu, M_1, M_2), cos_theta);
}

// Forward limit (cos_theta = +1), the end nearest zero.  For a massless
// lepton it is zero up to a rounding residue; a positive residue would lie
// outside the domain of sqrt(-q2) in the form factors, so it is held at 0.
double Elastic::forward_limit(const CentreOfMass& cm) const {
    const double q2 = q_squared(cm, 1.0);
    return q2 > 0.0 ? 0.0 : q2;
}

double Elastic::q2_min(double e_nu) const {
    if (e_nu <= e_min()) return very_small;
    return forward_limit(centre_of_mass(e_nu, m_P, m_P));
}

// Backward limit (cos_theta = -1), the most negative q2.
double Elastic::q2_max(double e_nu) const { return q_squared(e_nu, m_P, m_P, -1.0); }
