// Kelly.h: the Kelly (2004) nucleon Sachs form factors.
//
// J. J. Kelly, "Simple parametrization of nucleon form factors",
// Phys. Rev. C 70, 068202 (2004): the fit forms of the paper with the
// coefficients of its parameter table,
//
//   G(Q2) = (1 + a1 tau) / (1 + b1 tau + b2 tau^2 + b3 tau^3)
//
// for G = G_E^p, G_M^p/mu_p, G_M^n/mu_n, and the Galster shape for G_E^n,
//
//   G_E^n(Q2) = A tau / (1 + B tau) G_D(Q2),  G_D = (1 + Q2/Lambda^2)^-2,
//
// with the standard dipole scale Lambda^2 = 0.71 GeV^2.
//
// Conventions chosen here: tau = Q2/(4 m^2) with the mass of the nucleon the
// form factor belongs to (PDG 2024 m_p for G^p, m_n for G^n), as in Kelly's
// fits of the proton and neutron data separately; mu_p = 2.79284734463,
// mu_n = -1.91304273 (PDG 2024).  Q2 = -q2 > 0 in GeV^2.
#pragma once

namespace qekit::kelly {

// (1 + a1 tau) / (1 + b1 tau + b2 tau^2 + b3 tau^3).
struct Rational {
    double a1;
    double b[3];  // b1, b2, b3
};

// G_E^n = A tau / (1 + B tau) (1 + Q2/Lambda2)^-2.
struct Galster {
    double A, B;
    double Lambda2;  // GeV^2
};

struct Coefficients {
    Rational G_E_p, G_M_p_over_mu, G_M_n_over_mu;
    Galster G_E_n;
};

// The paper's parameter table.  One public copy takes Lambda^2 = 0.7174 GeV^2 in the
// Galster dipole instead of the standard 0.71 GeV^2 of the paper.
constexpr Coefficients published{
    {-0.24, {10.98, 12.82, 21.97}},  // G_E^p
    {0.12, {10.97, 18.86, 6.55}},    // G_M^p / mu_p
    {2.33, {14.72, 24.20, 84.1}},    // G_M^n / mu_n
    {1.70, 3.30, 0.71},              // G_E^n: A, B, Lambda^2
};

double rational(const Rational& r, double tau);

// Sachs form factors at Q2 (GeV^2) from a coefficient table.
double G_E_p(double Q2, const Coefficients& c = published);
double G_M_p(double Q2, const Coefficients& c = published);
double G_E_n(double Q2, const Coefficients& c = published);
double G_M_n(double Q2, const Coefficients& c = published);

}  // namespace qekit::kelly
