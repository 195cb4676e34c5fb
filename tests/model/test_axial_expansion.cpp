// The axial z expansion: completion by the sum rules, reference values,
// asymptotics, radius and the 1-sigma band.  Expected values: the project's
// independent evaluation (data/form_factors/ff_reference_output.txt, printed
// to 6-9 digits), the published radii, and closed forms.
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "qekit/model/Band.h"
#include "qekit/model/Kit.h"
#include "qekit/model/ZExpansion.h"

namespace {

using qekit::ZCoefficients;
using qekit::ZExpansion;
using qekit::ZExpansionFit;

constexpr double g_A = -1.2723;
constexpr double hbarc = 0.1973269804;  // GeV fm

struct Case {
    const char* axial;  // name in the model
    const ZExpansionFit* fit;
    ZCoefficients completed;  // a_0..a_8, 6 decimals
    double F_A[4];            // at Q2 = 0.5, 1, 2, 5 GeV^2
    double error[4];          // 1-sigma band there
    double radius_fm;         // r_A = sqrt(-6 F_A'(0)/F_A(0))
};

constexpr double Q2_points[4] = {0.5, 1.0, 2.0, 5.0};

const Case cases[] = {
    {"zexp_deuterium",
     &qekit::meyer2016_deuterium,
     {-0.756076, 2.30, -0.6, -3.8, 2.3, 2.640231, -1.850577, -0.870934, 0.637356},
     {-0.53970139, -0.29349776, -0.12197988, -0.02289916},
     {0.067898, 0.049188, 0.034939, 0.020470},
     0.6817},
    {"zexp_hydrogen",
     &qekit::minerva2023_hydrogen,
     {-0.502678, 1.50, -1.2, -0.149228, 0.157978, 0.510314, -0.411556, 0.127820, -0.032650},
     {-0.62787387, -0.41740957, -0.24100097, -0.09337603},
     {0.067643, 0.051815, 0.052453, 0.051381},
     0.7325},
};

Elastic model_with(const char* axial) {
    Elastic elas("one", "BBBA05", "BBBA05", "BBBA05", "BBBA05", 1.0, g_A, 0.1056583755, 1.0);
    elas.set_axial(axial);
    return elas;
}

double falling(int k, int n) {
    double p = 1.0;
    for (int j = 0; j < n; ++j) p *= k - j;
    return p;
}

// Whether an expansion reproduces a case's F_A to the reference's digits.
bool F_A_agrees(const ZExpansion& z, const Case& c) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(z.F_A(Q2_points[i]) - c.F_A[i]) > 1e-7 * std::fabs(c.F_A[i])) return false;
    return true;
}

bool band_agrees(const ZExpansion& z, const Case& c) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(z.F_A_error(Q2_points[i]) - c.error[i]) > 1e-6) return false;
    return true;
}

TEST(AxialExpansion, CompletionBySumRulesAndReferenceValues) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axial);
        const Elastic elas = model_with(c.axial);
        EXPECT_STREQ(elas.ret_axial(), c.axial);
        ASSERT_NE(elas.axial_expansion(), nullptr);
        const std::vector<double>& a = elas.axial_expansion()->coefficients();
        for (int k = 0; k <= qekit::zexp_kmax; ++k) EXPECT_NEAR(a[k], c.completed[k], 1e-6) << "a_" << k;
        // Normalisation and the four Q^-4 sum rules, to rounding.
        EXPECT_NEAR(elas.F_A(0.0), g_A, 1e-14);
        for (int n = 0; n < 4; ++n) {
            double sum = 0.0, scale = 0.0;
            for (int k = 0; k <= qekit::zexp_kmax; ++k) {
                sum += falling(k, n) * a[k];
                scale += std::fabs(falling(k, n) * a[k]);
            }
            EXPECT_LT(std::fabs(sum), 1e-14 * scale) << "sum rule " << n;
        }
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(elas.F_A(-Q2_points[i]), c.F_A[i], 1e-7 * std::fabs(c.F_A[i]));
        // F_P follows F_A (pion pole).
        EXPECT_DOUBLE_EQ(elas.F_P(-1.0), 2.0 * M2 * elas.F_A(-1.0) / (m_pi * m_pi + 1.0));
    }
}

// F_A(0) is the configured g_A whenever it is set; the shape stays that of
// the fit (the sum rules rescale nothing else).
TEST(AxialExpansion, NormalisationFollowsTheConfiguredCoupling) {
    Elastic elas = model_with("zexp_deuterium");
    elas.set_g_A_con(-1.27);
    EXPECT_NEAR(elas.F_A(0.0), -1.27, 1e-14);
    elas.set_axial("zexp_hydrogen");
    EXPECT_NEAR(elas.F_A(0.0), -1.27, 1e-14);
    elas.set_axial("dipole");
    EXPECT_EQ(elas.axial_expansion(), nullptr);
    EXPECT_EQ(elas.F_A(-1.0), -1.27 / 4.0);  // m_A = 1 GeV
    EXPECT_THROW(elas.set_axial("zexp"), std::invalid_argument);
    EXPECT_STREQ(elas.ret_axial(), "dipole");
}

// With the sum rules F_A ~ (1 - z)^4 F''''(1)/24 as z -> 1, and
// 1 - z -> 2 sqrt(t_cut - t0)/Q, so Q^4 F_A -> (2/3)(t_cut - t0)^2 sum_k k(k-1)(k-2)(k-3) a_k,
// approached like 1/Q (within 1 % at Q2 = 1e6 GeV^2 for both fits).  The sum
// has weights up to 1680, so it is formed from the model's own coefficients
// (checked against the reference above), not from their 6-decimal copies.
TEST(AxialExpansion, FallsLikeQToTheMinusFour) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axial);
        const Elastic elas = model_with(c.axial);
        const std::vector<double>& a = elas.axial_expansion()->coefficients();
        double d4 = 0.0;
        for (int k = 0; k <= qekit::zexp_kmax; ++k) d4 += falling(k, 4) * a[k];
        const double dt = c.fit->t_cut - c.fit->t0;
        const double limit = 2.0 / 3.0 * dt * dt * d4;
        auto scaled = [&](double Q2) { return Q2 * Q2 * elas.F_A(-Q2) / limit; };
        EXPECT_NEAR(scaled(1e6), 1.0, 0.015);
        EXPECT_LT(std::fabs(scaled(1e6) - 1.0), 0.2 * std::fabs(scaled(1e4) - 1.0));  // closing in like 1/Q
    }
}

// r_A^2 = -6 F_A'(0)/F_A(0); published 0.46(22) fm^2 (r_A = 0.68 fm) for the
// deuterium fit and 0.73(17) fm for hydrogen.
TEST(AxialExpansion, AxialRadius) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axial);
        const Elastic elas = model_with(c.axial);
        const double h = 1e-5;                                          // GeV^2
        const double slope = (elas.F_A(-h) - elas.F_A(h)) / (2.0 * h);  // dF_A/dQ2
        const double r_fm = std::sqrt(-6.0 * slope / elas.F_A(0.0)) * hbarc;
        EXPECT_NEAR(r_fm, c.radius_fm, 1e-4);
    }
}

// Coefficient sets found in public copies give other form factors: the
// deuterium fit's printed nine-coefficient set, the hydrogen fit with a_3,
// a_4 rounded and t_cut = 0.1764 GeV^2.
TEST(AxialExpansion, CopiedVariantsAreRejected) {
    for (const Case& c : cases) EXPECT_TRUE(F_A_agrees(ZExpansion(*c.fit, g_A), c)) << c.axial;

    const ZCoefficients printed = {-0.759, 2.30, -0.6, -3.8, 2.3, 2.16, -0.896, -1.58, 0.823};
    const double printed_values[4] = {-0.54262940, -0.29662171, -0.12642335, -0.03245065};
    for (int i = 0; i < 4; ++i) {
        const double z = qekit::z_of(Q2_points[i], 0.1764, -0.28);
        EXPECT_NEAR(qekit::z_series(printed, z), printed_values[i], 1e-8);  // the set itself
        EXPECT_GT(std::fabs(printed_values[i] - cases[0].F_A[i]), 5e-3 * std::fabs(cases[0].F_A[i]));
    }

    ZExpansionFit rounded = qekit::minerva2023_hydrogen;
    rounded.free[2] = -0.1;
    rounded.free[3] = 0.2;
    rounded.t_cut = 0.1764;
    const ZExpansion rounded_expansion(rounded, g_A);
    EXPECT_NEAR(rounded_expansion.F_A(0.5), -0.63340927, 1e-7);
    EXPECT_FALSE(F_A_agrees(rounded_expansion, cases[1]));
}

// The band is 0 at Q2 = 0 (g_A fixed) and the reference band elsewhere; a
// covariance with the diagonal of one public copy (sigma = 0.124, 1.039,
// 2.557, 2.720, same correlations) gives another band.
TEST(AxialBand, LinearPropagationMatchesTheReference) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axial);
        const Elastic elas = model_with(c.axial);
        EXPECT_LT(qekit::F_A_band(elas, 0.0).error, 1e-14);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(qekit::F_A_band(elas, -Q2_points[i]).error, c.error[i], 1e-6);
        EXPECT_TRUE(band_agrees(*elas.axial_expansion(), c));
    }
    ZExpansionFit other_diagonal = qekit::meyer2016_deuterium;
    other_diagonal.sigma = {0.124, 1.039, 2.557, 2.720};
    EXPECT_FALSE(band_agrees(ZExpansion(other_diagonal, g_A), cases[0]));
    EXPECT_EQ(qekit::F_A_band(model_with("dipole"), -1.0).error, 0.0);
}

struct RngFree {
    void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};
struct MatrixFree {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};

// Monte-Carlo throws of a_1..a_4 from N(a, C) (Cholesky factor of C), each
// completed by the sum rules: their mean and spread of F_A agree with the
// central value and the linear band within the sampling error
// (sqrt(1/(2N)) = 0.5 % on the spread for N = 20000).
TEST(AxialBand, AgreesWithMonteCarloThrows) {
    constexpr int throws = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axial);
        const ZExpansion central(*c.fit, g_A);
        std::unique_ptr<gsl_matrix, MatrixFree> L(gsl_matrix_alloc(4, 4));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) gsl_matrix_set(L.get(), i, j, central.covariance()[i * 4 + j]);
        ASSERT_EQ(gsl_linalg_cholesky_decomp1(L.get()), 0);
        std::unique_ptr<gsl_rng, RngFree> rng(gsl_rng_alloc(gsl_rng_mt19937));
        gsl_rng_set(rng.get(), 20231);

        double sum[4] = {}, sum2[4] = {};
        for (int n = 0; n < throws; ++n) {
            double normal[4];
            for (double& x : normal) x = gsl_ran_ugaussian(rng.get());
            ZExpansionFit thrown = *c.fit;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j <= i; ++j) thrown.free[i] += gsl_matrix_get(L.get(), i, j) * normal[j];
            const ZExpansion z(thrown, g_A);
            for (int q = 0; q < 4; ++q) {
                const double d = z.F_A(Q2_points[q]) - central.F_A(Q2_points[q]);
                sum[q] += d;
                sum2[q] += d * d;
            }
        }
        for (int q = 0; q < 4; ++q) {
            const double mean = sum[q] / throws;
            const double spread = std::sqrt(sum2[q] / throws - mean * mean);
            const double band = central.F_A_error(Q2_points[q]);
            EXPECT_NEAR(spread / band, 1.0, 0.02) << "Q2 = " << Q2_points[q];
            EXPECT_LT(std::fabs(mean), 4.0 * band / std::sqrt(throws)) << "Q2 = " << Q2_points[q];
        }
    }
}

}  // namespace
