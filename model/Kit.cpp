// Kit.cpp: the operations of class Elastic.  Each formula is written in the
// order of evaluation that fixes its double-precision result; the build turns
// off floating-point contraction so that no FMA changes a printed digit.
#include "Kit.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "Bbba05.h"
#include "Kelly.h"

double dabs(double x) { return x >= 0 ? x : -x; }

namespace {

// Bounded copy of a configuration name into its fixed field: a name longer
// than the field is truncated, never written past the field's end.
void copy_name(char (&field)[Elastic::NAME_SIZE], const char* name) {
    int i = 0;
    for (; i < Elastic::NAME_SIZE - 1 && name[i] != '\0'; ++i) field[i] = name[i];
    field[i] = '\0';
}

bool same(const char* field, const char* name) { return std::strcmp(field, name) == 0; }

// An unrecognised configuration name ends the run: one line on standard
// output, exit status 1.
[[noreturn]] void fail(const char* line) {
    std::cout << line << std::endl;
    std::exit(1);
}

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

// Nuclear correction fit 1 - p0 exp(p1 (-q2)^p2), q2 in GeV^2.
constexpr double SinghD_par[3] = {0.588918, -17.2306, 0.749157};

}  // namespace

Elastic::Elastic(const char* nucCorrectionType, const char* fun_GEp, const char* fun_GEn, const char* fun_GMp,
                 const char* fun_GMn, double mA, double gAcon, double ml, double gPfact)
    : m_A(mA), g_A_con(gAcon), m_l(ml), g_P_fact(gPfact) {
    set_nucCorrType(nucCorrectionType);
    set_fun_G_E_p(fun_GEp);
    set_fun_G_E_n(fun_GEn);
    set_fun_G_M_p(fun_GMp);
    set_fun_G_M_n(fun_GMn);
    set_axial("dipole");
}

// ---------------------------------------------------------------------------
// Electromagnetic form factors.  q2 in GeV^2; results dimensionless.
// ---------------------------------------------------------------------------

// Dipole G_D = (1 - q2/m_V^2)^-2.
double Elastic::dipole(double q2) const {
    const double m_V2 = m_V * m_V;
    const double dip = 1.0 / (1.0 - q2 / m_V2);
    return dip * dip;
}

// tau = -q2 / (4 M^2).
double Elastic::tau(double q2) const { return -q2 / (4.0 * M2); }

namespace {

double olsson(const Elastic& model, double q2, double G0) {
    const double Q = std::sqrt(-q2);
    if (q2 > Olsson_q2_switch)
        return G0 * model.dipole(q2) *
               (1.0 - (Olsson_a + Olsson_b * Q) * std::sin(Olsson_c * Q / (1.0 + Olsson_d * Q)));
    return Olsson_asymptotic * G0 / (q2 * q2);
}

double inverse_polynomial(const InversePolynomial& fit, double q2, double G0) {
    const double Q = std::sqrt(-q2);
    double denom = 1.0;
    for (int k = 1; k <= fit.n; ++k) denom = denom + fit.pcoef[k - 1] * std::pow(Q, static_cast<double>(k));
    return G0 / denom;
}

double galster(const Elastic& model, const GalsterForm& fit, double q2) {
    const double tau = model.tau(q2);
    return fit.a_n_E * (-mu_n) * tau * model.dipole(q2) / (1.0 + fit.b_n_E * tau);
}

}  // namespace

namespace {

// A parametrization chosen by name.  Each configured name is looked up once,
// when it is set; the lookup stores the function that evaluates it, or, for a
// name not in the table, one that stops the run with the message of that
// form factor when the first evaluation reaches it.
using Evaluator = double (*)(const Elastic&, double);
struct Choice {
    const char* name;
    Evaluator evaluate;
};

template <std::size_t N>
Evaluator resolve(const char* configured, const Choice (&choices)[N], Evaluator unknown) {
    for (const Choice& choice : choices)
        if (same(configured, choice.name)) return choice.evaluate;
    return unknown;
}

constexpr Choice G_E_p_choices[] = {
    {"dipole", [](const Elastic& m, double q2) { return m.G_E_p_dipole(q2); }},
    {"Zorv_CS", [](const Elastic& m, double q2) { return m.G_E_p_Zorv_CS(q2); }},
    {"Zorv_CS_HallA", [](const Elastic& m, double q2) { return m.G_E_p_Zorv_CS_HallA(q2); }},
    {"Olsson", [](const Elastic& m, double q2) { return m.G_E_p_Olsson(q2); }},
    {"BBBA05", [](const Elastic&, double q2) { return qekit::bbba05::G_E_p(-q2); }},
    {"Kelly", [](const Elastic&, double q2) { return qekit::kelly::G_E_p(-q2); }}};
constexpr Choice G_E_n_choices[] = {{"zero", [](const Elastic& m, double q2) { return m.G_E_n_zero(q2); }},
                                    {"Krutov", [](const Elastic& m, double q2) { return m.G_E_n_Krutov(q2); }},
                                    {"Galster", [](const Elastic& m, double q2) { return m.G_E_n_Galster(q2); }},
                                    {"Zorv", [](const Elastic& m, double q2) { return m.G_E_n_Zorv(q2); }},
                                    {"BBBA05", [](const Elastic&, double q2) { return qekit::bbba05::G_E_n(-q2); }},
                                    {"Kelly", [](const Elastic&, double q2) { return qekit::kelly::G_E_n(-q2); }}};
constexpr Choice G_M_p_choices[] = {
    {"dipole", [](const Elastic& m, double q2) { return m.G_M_p_dipole(q2); }},
    {"Zorv_CS", [](const Elastic& m, double q2) { return m.G_M_p_Zorv_CS(q2); }},
    {"Zorv_CS_HallA", [](const Elastic& m, double q2) { return m.G_M_p_Zorv_CS_HallA(q2); }},
    {"Olsson", [](const Elastic& m, double q2) { return m.G_M_p_Olsson(q2); }},
    {"BBBA05", [](const Elastic&, double q2) { return qekit::bbba05::G_M_p(-q2); }},
    {"Kelly", [](const Elastic&, double q2) { return qekit::kelly::G_M_p(-q2); }}};
constexpr Choice G_M_n_choices[] = {{"dipole", [](const Elastic& m, double q2) { return m.G_M_n_dipole(q2); }},
                                    {"Zorv", [](const Elastic& m, double q2) { return m.G_M_n_Zorv(q2); }},
                                    {"Kubon", [](const Elastic& m, double q2) { return m.G_M_n_Kubon(q2); }},
                                    {"Olsson", [](const Elastic& m, double q2) { return m.G_M_n_Olsson(q2); }},
                                    {"BBBA05", [](const Elastic&, double q2) { return qekit::bbba05::G_M_n(-q2); }},
                                    {"Kelly", [](const Elastic&, double q2) { return qekit::kelly::G_M_n(-q2); }}};
constexpr Choice nuclear_choices[] = {{"one", [](const Elastic&, double) { return 1.0; }},
                                      {"SinghD", [](const Elastic& m, double q2) { return m.SinghD(q2); }},
                                      {"Gatto", [](const Elastic& m, double q2) { return m.FermiGasGatto(q2); }}};

[[noreturn]] double unknown_G_E_p(const Elastic&, double) { fail(" bad intentifier for G_E_p"); }
[[noreturn]] double unknown_G_E_n(const Elastic&, double) { fail(" bad intentifier for G_E_n"); }
[[noreturn]] double unknown_G_M_p(const Elastic&, double) { fail(" bad intentifier for G_M_p"); }
[[noreturn]] double unknown_G_M_n(const Elastic&, double) { fail(" bad intentifier for G_M_n"); }
[[noreturn]] double unknown_nuclear(const Elastic& m, double) {
    std::cout << " In Nuke " << m.ret_nucCorrType() << " is not a valid option" << std::endl;
    std::exit(1);
}

}  // namespace

double Elastic::G_E_p(double q2) const { return eval_G_E_p(*this, q2); }
double Elastic::G_E_n(double q2) const { return eval_G_E_n(*this, q2); }
double Elastic::G_M_p(double q2) const { return eval_G_M_p(*this, q2); }
double Elastic::G_M_n(double q2) const { return eval_G_M_n(*this, q2); }

// The stored (possibly truncated) name is the one resolved.
void Elastic::set_nucCorrType(const char* nucCorTyp) {
    copy_name(nucCorrType, nucCorTyp);
    eval_nuke = resolve(nucCorrType, nuclear_choices, unknown_nuclear);
}
void Elastic::set_fun_G_E_p(const char* fun_GEp) {
    copy_name(fun_G_E_p, fun_GEp);
    eval_G_E_p = resolve(fun_G_E_p, G_E_p_choices, unknown_G_E_p);
}
void Elastic::set_fun_G_E_n(const char* fun_GEn) {
    copy_name(fun_G_E_n, fun_GEn);
    eval_G_E_n = resolve(fun_G_E_n, G_E_n_choices, unknown_G_E_n);
}
void Elastic::set_fun_G_M_p(const char* fun_GMp) {
    copy_name(fun_G_M_p, fun_GMp);
    eval_G_M_p = resolve(fun_G_M_p, G_M_p_choices, unknown_G_M_p);
}
void Elastic::set_fun_G_M_n(const char* fun_GMn) {
    copy_name(fun_G_M_n, fun_GMn);
    eval_G_M_n = resolve(fun_G_M_n, G_M_n_choices, unknown_G_M_n);
}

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

// Continued fraction, innermost term first; Q2 = -q2 in GeV^2.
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

// ---------------------------------------------------------------------------
// Isovector and axial form factors.
// ---------------------------------------------------------------------------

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

namespace {

// F_1^V = (G_E^V + tau G_M^V) / (1 + tau), written with q2/(4M^2) = -tau.
double dirac(double q2, double GEV, double GMV) {
    const double q2_4M2 = q2 / (4.0 * M2);
    return 1.0 / (1.0 - q2_4M2) * (GEV - q2_4M2 * GMV);
}

// xi F_2^V = (G_M^V - G_E^V) / (1 + tau).
double pauli(double q2, double GEV, double GMV) { return 1.0 / (1.0 - q2 / (4.0 * M2)) * (GMV - GEV); }

// F_A = g_A / (1 - q2/m_A^2)^2.
double axial(double q2, double m_A, double g_A_con) {
    const double mA2 = m_A * m_A;
    const double base = 1.0 - q2 / mA2;
    return g_A_con / (base * base);
}

// Pion-pole dominance: F_P = 2 M^2 F_A / (m_pi^2 - q2), times g_P_fact.
double pseudoscalar(double q2, double g_P_fact, double FA) { return 2.0 * g_P_fact * M2 * FA / (m_pi * m_pi - q2); }

}  // namespace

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

double Elastic::F_A(double q2) const { return eval_F_A(*this, q2); }

void Elastic::set_axial(const char* name) {
    const std::string chosen(name);
    if (chosen == "dipole") {
        zexp.reset();
        eval_F_A = [](const Elastic& m, double q2) { return axial(q2, m.m_A, m.g_A_con); };
    } else if (chosen == "zexp_deuterium") {
        set_axial(qekit::meyer2016_deuterium, name);
        return;
    } else if (chosen == "zexp_hydrogen") {
        set_axial(qekit::minerva2023_hydrogen, name);
        return;
    } else {
        throw std::invalid_argument(
            "'" + chosen + "' is not an axial form factor; valid names: dipole, zexp_deuterium, zexp_hydrogen");
    }
    copy_name(axial_name, name);
}

void Elastic::set_axial(const qekit::ZExpansionFit& fit, const char* name) {
    zexp = qekit::ZExpansion(fit, g_A_con);  // made before anything changes
    eval_F_A = [](const Elastic& m, double q2) { return m.zexp->F_A(-q2); };
    copy_name(axial_name, name);
}

// The z expansion is completed by its sum rules for the new F_A(0).
void Elastic::set_g_A_con(double gAcon) {
    if (zexp) zexp = qekit::ZExpansion(zexp->fit(), gAcon);
    g_A_con = gAcon;
}

double Elastic::F_P(double q2) const { return pseudoscalar(q2, g_P_fact, F_A(q2)); }

// All four hadronic form factors at q2, the Sachs form factors met in the
// order G_E^p, G_E^n, G_M^p, G_M^n (so a bad name is reported as by F_1_V).
Elastic::FormFactors Elastic::form_factors(double q2) const {
    const double GEV = G_E_V(q2);
    const double GMV = G_M_V(q2);
    const double FA = F_A(q2);
    return {dirac(q2, GEV, GMV), pauli(q2, GEV, GMV), FA, pseudoscalar(q2, g_P_fact, FA)};
}

// ---------------------------------------------------------------------------
// Structure terms of dsigma/dq2 = coef [A + isign B (s-u)/M^2 + C (s-u)^2/M^4].
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// Kinematics of nu + N -> l + N' with the target at rest.
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// Nuclear correction factors.
// ---------------------------------------------------------------------------

double Elastic::Nuke(double q2) const { return eval_nuke(*this, q2); }

// Empirical suppression at small |q2|: 1 - p0 exp(p1 (-q2)^p2).
double Elastic::SinghD(double q2) const {
    const double* par = SinghD_par;
    return 1.0 - par[0] * std::exp(par[1] * std::pow(-q2, par[2]));
}

// Pauli blocking in a Fermi gas of Z = 20 protons and N = 30 neutrons with
// Fermi momentum kF; neutron and proton Fermi momenta are kF (2N/A)^(1/3)
// and kF (2Z/A)^(1/3), the transfer |q| = sqrt(-q2) is measured in kF.
double Elastic::FermiGasGatto(double q2) const {
    const int num_proton = 20;
    const int num_neutron = 30;
    const double kF = 0.3;  // GeV
    const double ZZ = 20.0;
    const double NN = 30.0;
    const double AA = static_cast<double>(num_neutron + num_proton);
    const double uu = std::pow(2.0 * NN / AA, 1.0 / 3.0);
    const double vv = std::pow(2.0 * ZZ / AA, 1.0 / 3.0);
    const double xx = std::sqrt(-q2) / kF;
    if (2.0 * xx <= uu - vv) return 1.0 - ZZ / NN;
    if (uu - vv < 2.0 * xx && 2.0 * xx < uu + vv) {
        const double uu2 = std::pow(uu, 2.0);
        const double vv2 = std::pow(vv, 2.0);
        const double T =
            1.0 - 0.75 * xx * (uu2 + vv2) + std::pow(xx, 3.0) / 2.0 - 3.0 * std::pow(uu2 - vv2, 2.0) / (xx * 32.0);
        return 1.0 - AA * 0.5 * T / NN;
    }
    return 1.0;
}

// ---------------------------------------------------------------------------
// dsigma/dq2 in 1e-38 cm^2/GeV^2 (Llewellyn Smith), times the nuclear factor.
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// sigma = integral of dsigma/dq2 over q2_max <= q2 <= q2_min, 1e-38 cm^2.
// ---------------------------------------------------------------------------

// The trapezoid rule on 2n intervals from the rule on n intervals (sum_old)
// and the n midpoints: T_2n = (T_n + h M_n) / 2, h = (q2_min - q2_max) / n,
// M_n the sum of dsigma/dq2 over the midpoints (the extended trapezoid rule
// refined by interval halving, Numerical Recipes, 2nd ed., sec. 4.2).
double Elastic::refined_stage(double sum_old, int n, int isign, const AtEnergy& k) const {
    const double q2min = k.q2_forward;   // q2_min(e_nu)
    const double q2max = k.q2_backward;  // q2_max(e_nu)
    const double step_int = n;
    const double del = (q2min - q2max) / step_int;
    double q2_val = del * 0.5 + q2max;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        sum = sum + dsigma_dq2(q2_val, isign, k);
        q2_val = q2_val + del;
    }
    return ((q2min - q2max) * sum / step_int + sum_old) * 0.5;
}

// One stage of the extended trapezoid rule: stage 1 uses the two ends, each
// later stage adds the midpoints of the previous stage's intervals, so after
// stage k the estimate is the trapezoid rule on 2^(k-1) intervals.
double Elastic::trapzd(double sum_old, int ntimes, int isign, double e_nu) {
    const AtEnergy k = at_energy(e_nu);
    if (ntimes == 1) {
        nstep_int = 1;
        const double f_a = dsigma_dq2(k.q2_backward, isign, k);  // at q2_max(e_nu)
        const double f_b = dsigma_dq2(k.q2_forward, isign, k);   // at q2_min(e_nu)
        return (k.q2_forward - k.q2_backward) * 0.5 * (f_a + f_b);
    }
    const double next = refined_stage(sum_old, nstep_int, isign, k);
    nstep_int = 2 * nstep_int;
    return next;
}

namespace {

// The stopping test of the refinement: two successive estimates agree to
// accur_int, relative to the earlier one.
bool agree(double earlier, double later) { return dabs(earlier - later) < accur_int * dabs(earlier); }

}  // namespace

// Refine until two successive estimates agree to accur_int (relative);
// at most max_integ_times - 1 stages.
//
// The stopping test alone can accept a stage whose midpoints happened to
// land where the integrand is close to its trapezoid chord: at a few
// energies (e.g. 5.179474679 GeV in the testkit configuration) two
// successive stages agree to 0.1% while both lie 20-30% below the integral.
// Each acceptance is therefore confirmed by the following stage, formed
// without advancing the stage counter: when it agrees as well, the accepted
// value is returned exactly as before (same value, same nstep_int);
// otherwise the acceptance was false and the refinement goes on.  This costs
// the midpoints of one more stage (as many dsigma/dq2 evaluations as the
// accepted estimate had intervals) on every integration.
double Elastic::sigma(int isign, double e_nu) {
    if (e_nu <= e_min()) return very_small;
    double sum_old = 99999.0;
    double sum_new = sum_old;
    for (int i = 1; i < max_integ_times; ++i) {
        sum_new = trapzd(sum_old, i, isign, e_nu);
        if (agree(sum_old, sum_new) && agree(sum_new, refined_stage(sum_new, nstep_int, isign, at_energy(e_nu))))
            return sum_new;
        sum_old = sum_new;
    }
    std::cout << " Too many steps"
              << " e_nu=" << e_nu << std::endl;
    return sum_new;
}

// Midpoint sum over 20000 equal intervals, from q2_min down to q2_max; the
// ends are never evaluated.
double Elastic::sigma_old(int isign, double e_nu) {
    if (e_nu <= e_min()) return very_small;
    const int nstep = 20000;
    const AtEnergy k = at_energy(e_nu);
    const double q2min = k.q2_forward;
    const double step = (q2min - k.q2_backward) / nstep;
    double sig = 0.0;
    for (int istep = 0; istep < nstep; ++istep) {
        const double xstep = istep;
        const double q2 = q2min - (xstep + 0.5) * step;
        sig = sig + dsigma_dq2(q2, isign, k) * step;
    }
    return sig;
}
