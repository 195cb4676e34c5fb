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
// The general expansion (ZExpansionShape) takes any k_max and may drop the
// sum rules: with them the free coefficients are a_1..a_{k_max-4} and
// a_0, a_{k_max-3}..a_{k_max} follow; without them a_1..a_{k_max} are free and
// only a_0 follows from F_A(0) = g_A.  The two published fits are this
// expansion at k_max = 8 with the sum rules.
//
// Units: Q2 = -q2, t_cut, t0 in GeV^2; F_A dimensionless with the sign of g_A
// (the fits below quote g_A = -1.2723, F_A(0) < 0).
#pragma once

#include <array>
#include <vector>

namespace qekit {

constexpr int zexp_kmax = 8;            // highest power of z
constexpr int zexp_sum_rule_count = 4;  // sum_k k^n a_k = 0, n = 0..3
constexpr int zexp_free = 4;            // fitted coefficients a_1..a_4
using ZCoefficients = std::array<double, zexp_kmax + 1>;
using ZFree = std::array<double, zexp_free>;
using ZMatrix = std::array<std::array<double, zexp_free>, zexp_free>;

// A published fit: the free coefficients with their 1-sigma errors and
// correlation matrix, at the t_cut and t0 the fit used.  A fit of another
// k_max (with the sum rules, so k_max - 4 <= zexp_free free coefficients)
// says so in kmax; one published as a covariance matrix gives it in
// published_covariance (the first free_count() rows and columns) instead of
// sigma and correlation.
struct ZExpansionFit {
    double t_cut;  // GeV^2
    double t0;     // GeV^2
    ZFree free;    // a_1..a_N, N = free_count(); the rest 0
    ZFree sigma;   // their 1-sigma errors (unused with published_covariance)
    ZMatrix correlation;
    int kmax = zexp_kmax;
    bool covariance_given = false;
    ZMatrix published_covariance = {};

    int free_count() const { return kmax - zexp_sum_rule_count; }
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

// The 2025-2026 fits share one convention: k_max = 6 with the four sum
// rules (two free coefficients a_1, a_2), t0 = -0.5 GeV^2 (z = 0 at
// Q2 = 0.5 GeV^2), t_cut = 9 m_pi0^2 with m_pi0 rounded to 0.134 GeV as the
// fits take it (0.161604 GeV^2), and F_A(0) = +1.2754.  Their coefficients
// are printed for F_A(0) > 0; here every a_k has the opposite sign, for the
// g_A < 0 of the neutrino (F_A is linear in the a_k and g_A together, and
// the covariance is unchanged by the flip).
constexpr double zexp_2025_t_cut = 9.0 * 0.134 * 0.134;  // GeV^2
constexpr double zexp_2025_t0 = -0.5;                    // GeV^2
constexpr int zexp_2025_kmax = 6;

// A. S. Meyer, "The Nucleon Axial Form Factor from Averaging Lattice QCD
// Results", arXiv:2601.02676 (2026), Table I, eqs. (53)-(55): the average of
// the lattice-QCD calculations of F_A, a_1 = -1.70104640,
// a_2 = 0.26324902 (F_A(0) > 0) with their covariance.
constexpr ZExpansionFit meyer2026_lattice{
    zexp_2025_t_cut,
    zexp_2025_t0,
    {1.70104640, -0.26324902, 0.0, 0.0},
    {},
    {},
    zexp_2025_kmax,
    true,
    {{{0.00175929, -0.00294651, 0.0, 0.0}, {-0.00294651, 0.00807158, 0.0, 0.0}, {}, {}}},
};

// A. S. Meyer et al. (MINERvA), "The Nucleon Axial Form Factor from
// Elementary Target Data", arXiv:2512.14097, Phys. Rev. D 114, 052008 (2026),
// eqs. (31)-(41): the antineutrino-hydrogen data alone at k_max = 6,
// a_1 = -1.64778080, a_2 = 0.94181417 (F_A(0) > 0) with their covariance.
constexpr ZExpansionFit minerva2025_hydrogen{
    zexp_2025_t_cut,
    zexp_2025_t0,
    {1.64778080, -0.94181417, 0.0, 0.0},
    {},
    {},
    zexp_2025_kmax,
    true,
    {{{0.05554150, -0.03262482, 0.0, 0.0}, {-0.03262482, 0.09151761, 0.0, 0.0}, {}, {}}},
};

// Neutral pion mass, PDG 2024 (R. L. Workman et al., Review of Particle
// Physics, 2024 edition): the lightest three-pion state sets the default cut
// t_cut = (3 m_pi0)^2 of the general expansion.
constexpr double neutral_pion_mass = 0.1349768;  // GeV
constexpr int zexp_largest_kmax = 12;
constexpr int zexp_default_kmax = 8;                                                // Meyer et al. 2016
constexpr double zexp_default_t_cut = 9.0 * neutral_pion_mass * neutral_pion_mass;  // GeV^2
// Meyer et al. 2016: t0 = t_cut (1 - sqrt(1 + Q2_max/t_cut)) for Q2_max = 1 GeV^2,
// which minimises the largest |z| over 0 <= Q2 <= 1 GeV^2.
constexpr double zexp_default_t0 = -0.28;  // GeV^2

// The shape of a general z expansion: its highest power, cut, expansion
// point (GeV^2) and whether the Q^-4 sum rules hold.
struct ZExpansionShape {
    int kmax = zexp_default_kmax;
    double t_cut = zexp_default_t_cut;  // GeV^2
    double t0 = zexp_default_t0;        // GeV^2
    bool sum_rules = true;

    // Number of free coefficients: k_max - 4 with the sum rules, else k_max.
    int free_count() const { return sum_rules ? kmax - zexp_sum_rule_count : kmax; }
    // Smallest k_max: one free coefficient above the sum rules, or 1.
    int smallest_kmax() const { return sum_rules ? zexp_sum_rule_count + 1 : 1; }
};

// Covariance of a fit's free coefficients: C_ij = rho_ij sigma_i sigma_j, or
// the published matrix; zero past free_count().
ZMatrix covariance(const ZExpansionFit& fit);

// z(Q2) for the cut t_cut and the expansion point t0 (GeV^2).
double z_of(double Q2, double t_cut, double t0);

// sum_k a_k z^k.
double z_series(const ZCoefficients& a, double z);
double z_series(const std::vector<double>& a, double z);

class ZExpansion {
public:
    // The fit's free coefficients completed by the sum rules for
    // F_A(0) = g_A (at the fit's k_max).  Throws std::runtime_error if the conditions
    // are singular (t0 >= t_cut or t_cut <= 0 make z(0) meaningless).
    ZExpansion(const ZExpansionFit& fit, double g_A);

    // A general expansion: free = a_1..a_N, N = shape.free_count(), completed
    // by F_A(0) = g_A and, when shape.sum_rules, the four sum rules.
    // covariance: N x N row by row, or empty when the coefficients have none.
    // Throws std::invalid_argument for k_max outside smallest_kmax()..12 or a
    // free vector or covariance of the wrong size, std::runtime_error for
    // t_cut <= 0 or t0 >= t_cut.
    ZExpansion(const ZExpansionShape& shape, std::vector<double> free, double g_A, std::vector<double> covariance = {});

    double F_A(double Q2) const { return z_series(a_, z(Q2)); }

    // dF_A/dQ2 (GeV^-2) = sum_k k a_k z^(k-1) dz/dQ2.
    double dF_A_dQ2(double Q2) const;

    // J_i = dF_A/da_i at Q2 for the free a_i, the dependent coefficients
    // following.
    std::vector<double> gradient(double Q2) const;

    // Whether the free coefficients carry a covariance (a band).
    bool has_covariance() const { return !cov_.empty(); }

    // 1-sigma error of F_A(Q2): sqrt(J C J^T); 0 without a covariance.
    double F_A_error(double Q2) const;

    // sqrt(g C g^T) for a gradient g with respect to the free coefficients of
    // any quantity; 0 without a covariance.
    double propagate(const std::vector<double>& g) const;

    // The same expansion completed for another F_A(0).
    ZExpansion with_g_A(double g_A) const;

    double z(double Q2) const;
    // a_0..a_{k_max}.
    const std::vector<double>& coefficients() const { return a_; }
    // a_1..a_N, the free ones.
    const std::vector<double>& free() const { return free_; }
    // N x N row by row; empty without one.
    const std::vector<double>& covariance() const { return cov_; }
    const ZExpansionShape& shape() const { return shape_; }
    double g_A() const { return g_A_; }

private:
    ZExpansionShape shape_;
    std::vector<double> free_;
    double g_A_;
    double sqrt_t_cut_t0_;  // sqrt(t_cut - t0), GeV
    std::vector<double> a_;
    // da_k/da_i, row k of N: the identity for the free k, the solution of the
    // conditions otherwise.
    std::vector<std::vector<double>> da_;
    std::vector<double> cov_;
};

}  // namespace qekit
