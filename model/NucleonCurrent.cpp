// NucleonCurrent.cpp: the form factors of the charged weak nucleon current:
// the isovector Dirac and Pauli form factors F_1^V, xi F_2^V from the Sachs
// form factors of the configuration, the axial F_A from its axial
// parametrization (with the sign of g_A) and the induced pseudoscalar F_P by
// pion-pole dominance (C. H. Llewellyn Smith, Phys. Rept. 3 (1972) 261,
// sec. 3).  q2 in GeV^2 (negative for space-like transfers); dimensionless.
#include "FormFactorEvaluators.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/Ye2018.h"

using qekit::M2;
using qekit::m_pi;

namespace {

// F_1^V = (G_E^V + tau G_M^V) / (1 + tau), written with q2/(4M^2) = -tau.
double dirac(double q2, double GEV, double GMV) {
    const double q2_4M2 = q2 / (4.0 * M2);
    return 1.0 / (1.0 - q2_4M2) * (GEV - q2_4M2 * GMV);
}

// xi F_2^V = (G_M^V - G_E^V) / (1 + tau).
double pauli(double q2, double GEV, double GMV) { return 1.0 / (1.0 - q2 / (4.0 * M2)) * (GMV - GEV); }

// Pion-pole dominance: F_P = 2 M^2 F_A / (m_pi^2 - q2), times g_P_fact.
double pseudoscalar(double q2, double g_P_fact, double FA) { return 2.0 * g_P_fact * M2 * FA / (m_pi * m_pi - q2); }

}  // namespace

// Isovector Sachs form factors: proton minus neutron (no factor 1/2).
double Elastic::G_E_V(double q2) const {
    const double GEp = G_E_p(q2);
    const double GEn = G_E_n(q2);
    return GEp - GEn;
}

double Elastic::G_M_V(double q2) const {
    const double GMp = G_M_p(q2);
    const double GMn = G_M_n(q2);
    return GMp - GMn;
}

double Elastic::F_1_V(double q2) const {
    const double GEV = G_E_V(q2);
    const double GMV = G_M_V(q2);
    return dirac(q2, GEV, GMV);
}

double Elastic::cF_2_V(double q2) const {
    const double GMV = G_M_V(q2);
    const double GEV = G_E_V(q2);
    return pauli(q2, GEV, GMV);
}

double Elastic::F_P(double q2) const { return pseudoscalar(q2, g_P_fact, F_A(q2)); }

bool Elastic::axial_is_dipole() const { return eval_F_A == qekit::evaluators::F_A_dipole; }

double Elastic::F_P_from(double q2, double FA) const { return pseudoscalar(q2, g_P_fact, FA); }

Elastic::VectorFormFactors Elastic::vector_form_factors(double q2) const {
    // Ye et al.'s four share their z: evaluated together (the same doubles).
    namespace ev = qekit::evaluators;
    if (eval_G_E_p == ev::G_E_p_Ye2018 && eval_G_E_n == ev::G_E_n_Ye2018 && eval_G_M_p == ev::G_M_p_Ye2018 &&
        eval_G_M_n == ev::G_M_n_Ye2018) {
        const qekit::ye2018::Sachs s = qekit::ye2018::sachs(-q2);
        return vector_form_factors(q2, s.G_E_p, s.G_E_n, s.G_M_p, s.G_M_n);
    }
    const double GEV = G_E_V(q2);
    const double GMV = G_M_V(q2);
    return {dirac(q2, GEV, GMV), pauli(q2, GEV, GMV)};
}

Elastic::VectorFormFactors Elastic::vector_form_factors(double q2, double GEp, double GEn, double GMp, double GMn) {
    const double GEV = GEp - GEn;
    const double GMV = GMp - GMn;
    return {dirac(q2, GEV, GMV), pauli(q2, GEV, GMV)};
}

// All four hadronic form factors at q2, the Sachs form factors met in the
// order G_E^p, G_E^n, G_M^p, G_M^n (so a bad name is reported as by F_1_V).
Elastic::FormFactors Elastic::form_factors(double q2) const {
    const double GEV = G_E_V(q2);
    const double GMV = G_M_V(q2);
    const double FA = F_A(q2);
    return {dirac(q2, GEV, GMV), pauli(q2, GEV, GMV), FA, pseudoscalar(q2, g_P_fact, FA)};
}

// The registry's axial evaluators.
namespace qekit::evaluators {

double F_A_dipole(const Elastic& m, double q2) { return Elastic::dipole_axial(q2, m.ret_m_A(), m.ret_g_A_con()); }

// The configured z expansion takes Q2 = -q2.
double F_A_z_expansion(const Elastic& m, double q2) { return m.axial_expansion()->F_A(-q2); }

}  // namespace qekit::evaluators
