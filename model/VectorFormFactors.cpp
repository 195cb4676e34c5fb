// VectorFormFactors.cpp: the Sachs form factors G_E^p, G_E^n, G_M^p, G_M^n of
// the original model's parametrizations.  q2 in GeV^2 (negative for
// space-like transfers), Q = sqrt(-q2) in GeV; results dimensionless.
// G_M^p is normalised to 1 + mu_p, G_M^n to mu_n (KitConstants.h).
//
// Each formula is written in the order of evaluation that fixes its
// double-precision result; the build turns off floating-point contraction so
// that no FMA changes a printed digit.
#include <cmath>

#include "FormFactorEvaluators.h"
#include "qekit/model/Elastic.h"

using qekit::M2;
using qekit::m_V;
using qekit::mu_n;
using qekit::mu_p;

namespace {

// Inverse-polynomial fits G(Q) = G0 / (1 + sum_k p_k Q^k), Q = sqrt(-q2) in
// GeV; pcoef holds p_1 first.  G0 is 1 for G_E^p, 1 + mu_p for G_M^p, mu_n
// for G_M^n; unused trailing coefficients are absent (n < 6).
struct InversePolynomial {
    int n;
    double pcoef[6];
};
constexpr InversePolynomial G_E_p_Zorv_CS_fit{6, {-0.04441, 4.1264, -3.66197, 5.68686, -1.23696, 0.08346}};
constexpr InversePolynomial G_E_p_Zorv_CS_HallA_fit{6, {-0.21867, 5.89885, -9.96209, 16.23405, -9.63712, 2.90093}};
constexpr InversePolynomial G_M_p_Zorv_CS_fit{6, {-0.53916, 6.88174, -7.59353, 7.63581, -2.11479, 0.33256}};
constexpr InversePolynomial G_M_p_Zorv_CS_HallA_fit{6, {-0.43584, 6.18608, -6.25097, 6.52819, -1.75359, 0.28736}};
constexpr InversePolynomial G_M_n_Zorv_fit{4, {-0.40468, 5.6569, -4.6645, 3.8811, 0.0, 0.0}};

// Galster form of G_E^n: a * (-mu_n) * tau * G_D / (1 + b tau).
struct GalsterForm {
    double a_n_E, b_n_E;
};
constexpr GalsterForm G_E_n_Krutov_fit{0.942, 4.61};
constexpr GalsterForm G_E_n_Galster_fit{1.0, 5.6};
constexpr GalsterForm G_E_n_Zorv_fit{0.574, 16.37};

// Continued-fraction fit of G_M^n in Q2 = -q2 (GeV^2), b_0 first.
constexpr double Kubon_bcoef[5] = {3.26, -0.272, 0.0123, -2.52, 2.55};

// Olsson form: G0 G_D [1 - (a + b Q) sin(c Q / (1 + d Q))] for
// q2 > q2_switch, and the perturbative fall-off factor * G0 / q2^2 beyond.
constexpr double Olsson_a = 0.053;
constexpr double Olsson_b = 0.017;           // GeV^-1
constexpr double Olsson_c = 4.0;             // GeV^-1
constexpr double Olsson_d = 0.22;            // GeV^-1
constexpr double Olsson_q2_switch = -500.8;  // GeV^2
constexpr double Olsson_asymptotic = 0.4;    // GeV^4

// Olsson form with normalisation G0 (G_D above the switch, the q2^-2 fall-off
// of perturbative QCD below it).
double olsson(const Elastic& model, double q2, double G0) {
    const double Q = std::sqrt(-q2);
    if (q2 > Olsson_q2_switch)
        return G0 * model.dipole(q2) *
               (1.0 - (Olsson_a + Olsson_b * Q) * std::sin(Olsson_c * Q / (1.0 + Olsson_d * Q)));
    return Olsson_asymptotic * G0 / (q2 * q2);
}

// G0 / (1 + sum_k p_k Q^k).
double inverse_polynomial(const InversePolynomial& fit, double q2, double G0) {
    const double Q = std::sqrt(-q2);
    double denom = 1.0;
    for (int k = 1; k <= fit.n; ++k) denom = denom + fit.pcoef[k - 1] * std::pow(Q, static_cast<double>(k));
    return G0 / denom;
}

// Galster form, S. Galster et al., Nucl. Phys. B32 (1971) 221:
// G_E^n = a (-mu_n) tau G_D / (1 + b tau).
double galster(const Elastic& model, const GalsterForm& fit, double q2) {
    const double tau = model.tau(q2);
    return fit.a_n_E * (-mu_n) * tau * model.dipole(q2) / (1.0 + fit.b_n_E * tau);
}

}  // namespace

// Dipole G_D = (1 - q2/m_V^2)^-2.
double Elastic::dipole(double q2) const {
    const double m_V2 = m_V * m_V;
    const double dip = 1.0 / (1.0 - q2 / m_V2);
    return dip * dip;
}

// tau = -q2 / (4 M^2).
double Elastic::tau(double q2) const { return -q2 / (4.0 * M2); }

double Elastic::G_E_p_dipole(double q2) const { return dipole(q2); }
double Elastic::G_M_p_dipole(double q2) const { return (1.0 + mu_p) * dipole(q2); }
double Elastic::G_M_n_dipole(double q2) const { return mu_n * dipole(q2); }

double Elastic::G_E_p_Olsson(double q2) const { return olsson(*this, q2, 1.0); }
double Elastic::G_M_p_Olsson(double q2) const { return olsson(*this, q2, 1.0 + mu_p); }
double Elastic::G_M_n_Olsson(double q2) const { return olsson(*this, q2, mu_n); }

double Elastic::G_E_p_Zorv_CS(double q2) const { return inverse_polynomial(G_E_p_Zorv_CS_fit, q2, 1.0); }
double Elastic::G_E_p_Zorv_CS_HallA(double q2) const { return inverse_polynomial(G_E_p_Zorv_CS_HallA_fit, q2, 1.0); }
double Elastic::G_M_p_Zorv_CS(double q2) const { return inverse_polynomial(G_M_p_Zorv_CS_fit, q2, 1.0 + mu_p); }
double Elastic::G_M_p_Zorv_CS_HallA(double q2) const {
    return inverse_polynomial(G_M_p_Zorv_CS_HallA_fit, q2, 1.0 + mu_p);
}
double Elastic::G_M_n_Zorv(double q2) const { return inverse_polynomial(G_M_n_Zorv_fit, q2, mu_n); }

double Elastic::G_E_n_zero(double) const { return 0.0; }
double Elastic::G_E_n_Krutov(double q2) const { return galster(*this, G_E_n_Krutov_fit, q2); }
double Elastic::G_E_n_Galster(double q2) const { return galster(*this, G_E_n_Galster_fit, q2); }
double Elastic::G_E_n_Zorv(double q2) const { return galster(*this, G_E_n_Zorv_fit, q2); }

// Continued fraction mu_n / (1 + b0 Q2 / (1 + b1 Q2 / (1 + ...))), innermost
// term first; Q2 = -q2 in GeV^2.
double Elastic::G_M_n_Kubon(double q2) const {
    const double* b = Kubon_bcoef;
    const double Q2 = -q2;
    const double tmp3 = b[3] * Q2 / (1.0 + b[4] * Q2);
    const double tmp2 = b[2] * Q2 / (1.0 + tmp3);
    const double tmp1 = b[1] * Q2 / (1.0 + tmp2);
    const double tmp0 = b[0] * Q2 / (1.0 + tmp1);
    const double Gmn = mu_n / (1.0 + tmp0);
    return Gmn;
}

// The registry's evaluators: each compiles its formula in, as a call through
// the stored function pointer always did.
namespace qekit::evaluators {

double G_E_p_dipole(const Elastic& m, double q2) { return m.G_E_p_dipole(q2); }
double G_E_p_Zorv_CS(const Elastic& m, double q2) { return m.G_E_p_Zorv_CS(q2); }
double G_E_p_Zorv_CS_HallA(const Elastic& m, double q2) { return m.G_E_p_Zorv_CS_HallA(q2); }
double G_E_p_Olsson(const Elastic& m, double q2) { return m.G_E_p_Olsson(q2); }
double G_E_n_zero(const Elastic& m, double q2) { return m.G_E_n_zero(q2); }
double G_E_n_Krutov(const Elastic& m, double q2) { return m.G_E_n_Krutov(q2); }
double G_E_n_Galster(const Elastic& m, double q2) { return m.G_E_n_Galster(q2); }
double G_E_n_Zorv(const Elastic& m, double q2) { return m.G_E_n_Zorv(q2); }
double G_M_p_dipole(const Elastic& m, double q2) { return m.G_M_p_dipole(q2); }
double G_M_p_Zorv_CS(const Elastic& m, double q2) { return m.G_M_p_Zorv_CS(q2); }
double G_M_p_Zorv_CS_HallA(const Elastic& m, double q2) { return m.G_M_p_Zorv_CS_HallA(q2); }
double G_M_p_Olsson(const Elastic& m, double q2) { return m.G_M_p_Olsson(q2); }
double G_M_n_dipole(const Elastic& m, double q2) { return m.G_M_n_dipole(q2); }
double G_M_n_Zorv(const Elastic& m, double q2) { return m.G_M_n_Zorv(q2); }
double G_M_n_Kubon(const Elastic& m, double q2) { return m.G_M_n_Kubon(q2); }
double G_M_n_Olsson(const Elastic& m, double q2) { return m.G_M_n_Olsson(q2); }

}  // namespace qekit::evaluators
