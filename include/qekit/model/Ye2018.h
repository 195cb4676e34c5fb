// Ye2018.h: the nucleon Sachs form factors of Z. Ye, J. Arrington, R. J. Hill,
// G. Lee, "Proton and neutron electromagnetic form factors and
// uncertainties", Phys. Lett. B 777, 8 (2018), as z expansions fitted to the
// world's electron-scattering data (coefficients of the paper's supplementary
// material):
//
//   z(Q2) = (sqrt(t_cut + Q2) - sqrt(t_cut - t0)) / (sqrt(t_cut + Q2) + sqrt(t_cut - t0)),
//   G_E^p = sum_k a_k z^k,  G_M^p / mu_p = sum_k b_k z^k,
//   G_E^n = sum_k c_k z^k,  G_M^n / mu_n = sum_k d_k z^k,
//
// with t_cut = 4 m_pi^2 (the two-pion threshold of the isovector spectral
// function), m_pi = 0.13957 GeV as in the fit, and t0 = -0.7 GeV^2.  The
// coefficients belong to that t_cut: with m_pi = 0.13957039 GeV (PDG 2024)
// the sums at Q2 = 0 miss their normalisations by 1.3e-6.  G_E^n(0) is
// 5e-13, not 0: the truncated series, as published.
//
// Units: Q2 = -q2 > 0 and t_cut, t0 in GeV^2; form factors dimensionless;
// mu_p = 2.79284734463, mu_n = -1.91304273 (PDG 2024, as the fit).
#pragma once

#include <array>

namespace qekit::ye2018 {

constexpr double pion_mass = 0.13957;                  // GeV, the fit's
constexpr double t_cut = 4.0 * pion_mass * pion_mass;  // GeV^2, 0.0779191396
constexpr double t0 = -0.7;                            // GeV^2

// Coefficients a_0..a_12 of one series (those beyond a series' last are 0).
using Series = std::array<double, 13>;

struct Coefficients {
    Series G_E_p, G_M_p_over_mu, G_E_n, G_M_n_over_mu;
};

// The supplementary material's table, k = 0..12.
constexpr Coefficients published{
    {0.239163298067, -1.10985857441, 1.44438081306, 0.479569465603, -2.28689474187, 1.12663298498, 1.25061984354,
     -3.63102047159, 4.08221702379, 0.504097346499, -5.08512046051, 3.96774254395, -0.981529071103},
    {0.264142994136, -1.09530612212, 1.21855378178, 0.661136493537, -1.40567892503, -1.35641843888, 1.44702915534,
     4.2356697359, -5.33404565341, -2.91630052096, 8.70740306757, -5.70699994375, 1.28081437589},
    {0.048919981379, -0.064525053912, -0.240825897382, 0.392108744873, 0.300445258602, -0.661888687179, -0.175639769687,
     0.624691724461, -0.077684299367, -0.236003975259, 0.090401973470, 0.0, 0.0},
    {0.257758326959, -1.079540642058, 1.182183812195, 0.711015085833, -1.348080936796, -1.662444025208, 2.624354426029,
     1.751234494568, -4.922300878888, 3.197892727312, -0.712072389946, 0.0, 0.0},
};

// z of Q2 (GeV^2) for the fit's t_cut and t0.
double z_of(double Q2);

// sum_k s_k z^k by Horner's rule.
double series(const Series& s, double z);

// Sachs form factors at Q2 (GeV^2) from a coefficient table.
double G_E_p(double Q2, const Coefficients& c = published);
double G_M_p(double Q2, const Coefficients& c = published);
double G_E_n(double Q2, const Coefficients& c = published);
double G_M_n(double Q2, const Coefficients& c = published);

// All four at Q2 (GeV^2): z once, the four series side by side (the same
// operations in the same order as each on its own, so the same doubles).
struct Sachs {
    double G_E_p, G_E_n, G_M_p, G_M_n;
};
Sachs sachs(double Q2, const Coefficients& c = published);

}  // namespace qekit::ye2018
