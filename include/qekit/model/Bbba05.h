// Bbba05.h: the BBBA05 nucleon Sachs form factors.
//
// R. Bradford, A. Bodek, H. Budd, J. Arrington, "A new parameterization of the
// nucleon elastic form factors", Nucl. Phys. B Proc. Suppl. 159 (2006) 127,
// hep-ex/0602017: the fit form of the paper with the coefficients of its
// parameter table,
//
//   G(Q2) = (a0 + a1 tau + a2 tau^2) / (1 + b1 tau + b2 tau^2 + b3 tau^3 + b4 tau^4)
//
// for G = G_E^p, G_M^p/mu_p, G_E^n, G_M^n/mu_n.
//
// Conventions chosen here: tau = Q2/(4 m^2) with the mass of the nucleon the
// form factor belongs to (PDG 2024 m_p for G^p, m_n for G^n); G_M^p and G_M^n
// are the fitted ratios times mu_p = 2.79284734463 and mu_n = -1.91304273
// (PDG 2024).  Q2 = -q2 > 0 in GeV^2; the form factors are dimensionless.
#pragma once

namespace qekit::bbba05 {

// Coefficients of one ratio of polynomials in tau; absent ones are zero.
struct Rational {
    double a[3];  // a0, a1, a2
    double b[4];  // b1, b2, b3, b4
};

struct Coefficients {
    Rational G_E_p, G_M_p_over_mu, G_E_n, G_M_n_over_mu;
};

// The paper's parameter table, the digits it prints (3 significant figures).  Two
// public copies differ from it in a1 of G_M^p/mu_p (0.015) and in the sign
// of b1 of G_E^n (+9.86); the values below give the 2-5 % excess of G_M^p
// over the dipole at 1-3 GeV^2 and G_E^n(0.5 GeV^2) = 0.052 that the data
// show, the copies do not.
constexpr Coefficients published{
    {{1.0, -0.0578, 0.0}, {11.1, 13.6, 33.0, 0.0}},      // G_E^p
    {{1.0, 0.150, 0.0}, {11.1, 19.6, 7.54, 0.0}},        // G_M^p / mu_p
    {{0.0, 1.25, 1.30}, {-9.86, 305.0, -758.0, 802.0}},  // G_E^n
    {{1.0, 1.81, 0.0}, {14.1, 20.7, 68.7, 0.0}},         // G_M^n / mu_n
};

// The ratio of polynomials at tau.
double rational(const Rational& r, double tau);

// Sachs form factors at Q2 (GeV^2) from a coefficient table.
double G_E_p(double Q2, const Coefficients& c = published);
double G_M_p(double Q2, const Coefficients& c = published);
double G_E_n(double Q2, const Coefficients& c = published);
double G_M_n(double Q2, const Coefficients& c = published);

}  // namespace qekit::bbba05
