// KitConstants.h: the constants of the original free-nucleon model (Elastic).
//
// The model keeps its own rounded values (M = 0.939 GeV, mu_p = 1.794, ...)
// so that its printed cross-sections stay those it has always printed; the
// modern parametrizations take theirs from NucleonConstants.h (PDG 2024).
// Combinations (m_V*m_V, 4*M2, ...) are formed where they are used, in double
// precision, from these named values.
//
// Kit.h brings these names into the global namespace for the testkit driver;
// every other file names them qekit::m_P, qekit::M2, ...
#pragma once

namespace qekit {

// Factor on G_F^2 in dsigma/dq2 of the original model: numerically cos theta_C,
// not cos^2 theta_C (Elastic::set_V_ud replaces it by |V_ud|^2).
constexpr double cos2Cabibo = 0.9737;
// GeV, vector dipole mass: G_D = (1 - q2/m_V^2)^-2, m_V^2 = 0.7056 GeV^2.
constexpr double m_V = 0.84;
// GeV, nucleon mass of the model (the mean of m_p and m_n, rounded to 1 MeV).
constexpr double m_P = 0.939;
// GeV^2, nucleon mass squared (0.8817209999999999, one ulp below 0.881721).
constexpr double M2 = m_P * m_P;
// GeV, charged pion mass, 139.57018 MeV (PDG editions 2008-2018).
constexpr double m_pi = 0.13957018;
// Nuclear magnetons, anomalous magnetic moment of the proton (1.7928, rounded):
// G_M^p(0) = 1 + mu_p in the original parametrizations.
constexpr double mu_p = 1.794;
// Nuclear magnetons, magnetic moment of the neutron (-1.9130, rounded): G_M^n(0).
constexpr double mu_n = -1.914;
// GeV^-2, Fermi coupling constant of the original model.
constexpr double Gfermi = 1.16632e-05;
constexpr double pi = 3.141592653589793;
// GeV^2 * 1e-38 cm^2, (hbar c)^2 = 0.389379 GeV^2 mb (PDG), so that
// G_F^2 M^2 (hbar c)^2 comes out in 1e-38 cm^2.
constexpr double hbarc2 = 3.89379e10;

// Numerical settings of the model.
constexpr double very_small = 1e-15;      // returned where the kinematics forbid the reaction
constexpr double accur_int = 0.001;       // relative tolerance of the trapezoid refinement
constexpr double max_integ_times = 20.0;  // bound on the refinement stage number

}  // namespace qekit
