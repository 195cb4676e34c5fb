// StructureTerms.cpp: the Llewellyn Smith structure terms of
//   dsigma/dq2 = coef [A + isign B (s-u)/M^2 + C (s-u)^2/M^4]
// (C. H. Llewellyn Smith, Phys. Rept. 3 (1972) 261, eqs. (3.18), (3.22)), from the
// hadronic form factors at q2 (GeV^2) and the lepton mass; dimensionless.
#include <iostream>

#include "qekit/model/Elastic.h"

using qekit::M2;
using qekit::m_pi;
using qekit::mu_n;
using qekit::mu_p;

double Elastic::A_of(double q2, const FormFactors& f) const {
    const double m_l2 = m_l * m_l;
    const double small_term =
        -(m_l2 / M2) *
        ((f.F1 + f.F2) * (f.F1 + f.F2) + (f.FA + 2.0 * f.FP) * (f.FA + 2.0 * f.FP) + (q2 / M2 - 4.0) * f.FP * f.FP);
    const double main_bracket = (4.0 - q2 / M2) * f.FA * f.FA - (4.0 + q2 / M2) * f.F1 * f.F1 -
                                (q2 / M2) * f.F2 * f.F2 * (1.0 + q2 / (4.0 * M2)) - 4.0 * q2 * f.F1 * f.F2 / M2;
    return (m_l * m_l - q2) / (4.0 * M2) * (main_bracket + small_term);
}

double Elastic::B_of(double q2, const FormFactors& f) const { return -(q2 / M2) * f.FA * (f.F1 + f.F2); }

double Elastic::C_of(double q2, const FormFactors& f) const {
    return 0.25 * (f.FA * f.FA + f.F1 * f.F1 - (q2 / M2) * f.F2 * f.F2 / 4.0);
}

double Elastic::A(double q2) const { return A_of(q2, form_factors(q2)); }
double Elastic::B(double q2) const { return B_of(q2, form_factors(q2)); }
double Elastic::C(double q2) const { return C_of(q2, form_factors(q2)); }

// A with its four main terms printed; the printed A leaves out the lepton
// mass term, the returned value is the full A(q2).
double Elastic::Awrite(double q2) const {
    const FormFactors f = form_factors(q2);
    const double a1 = (4.0 - q2 / M2) * f.FA * f.FA;
    const double a2 = -(4.0 + q2 / M2) * f.F1 * f.F1;
    const double a3 = -(q2 / M2) * f.F2 * f.F2 * (1.0 + q2 / (4.0 * M2));
    const double a4 = -4.0 * q2 * f.F1 * f.F2 / M2;
    const double asum = a1 + a2 + a3 + a4;
    const double A_printed = (m_l * m_l - q2) * asum / (4.0 * M2);
    std::cout << " a1= " << a1 << " a2= " << a2 << " a3= " << a3 << " a4= " << a4 << std::endl;
    std::cout << "asum = " << asum << " A = " << A_printed << std::endl;
    return A_of(q2, f);
}

// A(0) for F_1^V(0) = 1, xi F_2^V(0) = mu_p - mu_n, F_A(0) = g_A and the
// pion-pole F_P with g_P_fact = 1.
double Elastic::A_q2zero() const {
    const double m_l2 = m_l * m_l;
    const double m_pi2 = m_pi * m_pi;
    const double F1_plus_F2 = 1.0 + mu_p - mu_n;
    const double term1 = F1_plus_F2 * F1_plus_F2;
    return m_l2 / (4.0 * M2) *
           (4.0 * g_A_con * g_A_con - 4.0 - m_l2 / M2 * (g_A_con * g_A_con * (1.0 + 8.0 * M2 / m_pi2) + term1));
}
