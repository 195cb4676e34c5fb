// ZExpansion.h: the axial form factor of the nucleon as a z expansion with
// the sum rules that make it fall like Q^-4, and the covariance of its free
// coefficients.
//
//   z(Q2) = (sqrt(t_cut + Q2) - sqrt(t_cut - t0)) / (sqrt(t_cut + Q2) + sqrt(t_cut - t0))
//   F_A(Q2) = sum_{k=0}^{8} a_k z^k
//
// B. Bhattacharya, R. J. Hill, G. Paz, Phys. Rev. D 84, 073006 (2011) for the
// axial expansion; A. S. Meyer, M. Betancourt, R. Gran, R. J. Hill,
// Phys. Rev. D 93, 113015 (2016), arXiv:1603.03048, for the sum rules and
// the deuterium fit.
//
// Four coefficients a_1..a_4 are free (fitted).  The other five follow from
// five linear conditions (Meyer et al. 2016):
//   sum_k a_k z0^k = g_A with z0 = z(0)                 (normalisation)
//   sum_k k(k-1)...(k-n+1) a_k = 0 for n = 0, 1, 2, 3   (F_A and its first three
//                                                       z-derivatives vanish at z = 1)
// so every a_k, and F_A(Q2) itself, is a linear function of a_1..a_4 at
// fixed g_A, t_cut and t0.  A covariance of a_1..a_4 therefore propagates to
// F_A exactly by sigma^2 = J C J^T, J_i = dF_A/da_i with the dependent
// coefficients following their sum rules.
//
// Units: Q2 = -q2, t_cut, t0 in GeV^2; F_A dimensionless with the sign of g_A
// (the fits below quote g_A = -1.2723, F_A(0) < 0).
#pragma once

#include <array>

namespace qekit {

constexpr int zexp_kmax = 8;  // highest power of z
constexpr int zexp_free = 4;  // fitted coefficients a_1..a_4
using ZCoefficients = std::array<double, zexp_kmax + 1>;
using ZFree = std::array<double, zexp_free>;
using ZMatrix = std::array<std::array<double, zexp_free>, zexp_free>;

// A published fit: the free coefficients with their 1-sigma errors and
// correlation matrix, at the t_cut and t0 the fit used.
struct ZExpansionFit {
    double t_cut;  // GeV^2
    double t0;     // GeV^2
    ZFree free;    // a_1..a_4
    ZFree sigma;   // their 1-sigma errors
    ZMatrix correlation;
};

// Meyer, Betancourt, Gran, Hill 2016, deuterium bubble-chamber data: a_1..a_4
// with their errors and the correlation matrix as published;
// t_cut = 9 m_pi^2 with m_pi = 0.140 GeV as in the fit (0.1764 GeV^2),
// t0 = -0.28 GeV^2.  The paper also prints a complete nine-coefficient set
// made from the unrounded a_1..a_4; it is not the sum-rule completion of the
// rounded ones (F_A(0) = -1.2747 instead of g_A), so it is not used here.
constexpr ZExpansionFit meyer2016_deuterium{
    0.1764,
    -0.28,
    {2.30, -0.6, -3.8, 2.3},
    {0.13, 1.0, 2.5, 2.7},
    {{{1.000, 0.350, -0.678, 0.611},
      {0.350, 1.000, -0.898, 0.367},
      {-0.678, -0.898, 1.000, -0.685},
      {0.611, 0.367, -0.685, 1.000}}},
};

// MINERvA, T. Cai et al., Nature 614, 48 (2023), antineutrino-hydrogen data:
// Supplementary Tables 4 and 5 (a_1..a_4, errors, correlations); a_3 and a_4
// at full precision (the table prints -0.1 and 0.2), which with
// t_cut = 9 m_pi^2, m_pi = 0.13957039 GeV (PDG 2024), and g_A = -1.2723
// reproduce the complete coefficient set of the fit; t0 = -0.75 GeV^2.
constexpr ZExpansionFit minerva2023_hydrogen{
    9.0 * 0.13957039 * 0.13957039,
    -0.75,
    {1.50, -1.2, -0.149228, 0.157978},
    {0.31, 0.70, 1.90, 3.50},
    {{{1.000, 0.012, -0.930, 0.520},
      {0.012, 1.000, -0.320, -0.780},
      {-0.930, -0.320, 1.000, -0.270},
      {0.520, -0.780, -0.270, 1.000}}},
};

// Covariance C_ij = rho_ij sigma_i sigma_j of a fit's free coefficients.
ZMatrix covariance(const ZExpansionFit& fit);

// z(Q2) for the cut t_cut and the expansion point t0 (GeV^2).
double z_of(double Q2, double t_cut, double t0);

// sum_k a_k z^k.
double z_series(const ZCoefficients& a, double z);

class ZExpansion {
public:
    // The fit's free coefficients completed by the sum rules for
    // F_A(0) = g_A.  Throws std::runtime_error if the conditions are
    // singular (t0 >= t_cut or t_cut <= 0 make z(0) meaningless).
    ZExpansion(const ZExpansionFit& fit, double g_A);

    double F_A(double Q2) const { return z_series(a_, z(Q2)); }

    // J_i = dF_A/da_i at Q2, the dependent coefficients following.
    ZFree gradient(double Q2) const;

    // 1-sigma error of F_A(Q2): sqrt(J C J^T).
    double F_A_error(double Q2) const;

    // sqrt(g C g^T) for a gradient g with respect to a_1..a_4 of any quantity.
    double propagate(const ZFree& g) const;

    double z(double Q2) const;
    const ZCoefficients& coefficients() const { return a_; }
    const ZMatrix& covariance() const { return cov_; }
    const ZExpansionFit& fit() const { return fit_; }

private:
    ZExpansionFit fit_;
    double t_cut_, t0_;
    double sqrt_t_cut_t0_;  // sqrt(t_cut - t0), GeV
    ZCoefficients a_;
    // da_k/da_i: the identity for k = 1..4, the sum-rule solution otherwise.
    std::array<ZFree, zexp_kmax + 1> da_;
    ZMatrix cov_;
};

}  // namespace qekit
