// The k_max = 6 presets of 2025-2026: the lattice-QCD average (Meyer 2026,
// arXiv:2601.02676) and the MINERvA hydrogen fit (arXiv:2512.14097).
// Expected values: the transcribed complete coefficient sets and the values
// derived from them in data/form_factors/axial_zexp_recent.md of the shared
// data (F_A(0) > 0 there; the presets carry the opposite sign for
// g_A = -1.2754), each to the digits printed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qekit/model/Kit.h"
#include "qekit/model/ZExpansion.h"

namespace {

using qekit::ZExpansion;

constexpr double g_A = -1.2754;     // PDG, with the neutrino's sign
constexpr double hbar_c = 0.19733;  // GeV fm, as the derived radii take it

struct Preset {
    const char* axial;
    const qekit::ZExpansionFit* fit;
    double a1, a2;             // transcribed, F_A(0) > 0
    double cov[2][2];          // transcribed
    std::vector<double> full;  // transcribed a_0..a_6, empty when none is
    std::vector<double> F_A;   // derived F_A at Q2 = 0.25, 0.5, 1, 2 GeV^2 (5 decimals), empty when none is
    double r_A2, r_A2_error;   // derived, fm^2 (3 decimals)
};

const Preset presets[] = {
    {"zexp_lattice2026",
     &qekit::meyer2026_lattice,
     -1.70104640,
     0.26324902,
     {{0.00175929, -0.00294651}, {-0.00294651, 0.00807158}},
     {0.72115656, -1.70104640, 0.26324902, 1.53433681, 0.01061114, -1.49893610, 0.67062898},
     {0.92323, 0.72116, 0.49262, 0.28767},
     0.369,
     0.030},
    {"zexp_hydrogen2025",
     &qekit::minerva2025_hydrogen,
     -1.64778080,
     0.94181417,
     {{0.05554150, -0.03262482}, {-0.03262482, 0.09151761}},
     {},
     {},
     0.575,
     0.226},
};

Elastic model_with(const char* axial) {
    Elastic elas("one", "BBBA05", "BBBA05", "BBBA05", "BBBA05", 1.0, g_A, 0.1056583755, 1.0);
    elas.set_axial(axial);
    return elas;
}

// r_A^2 = -(6/F_A(0)) dF_A/dQ2 at 0, fm^2.
double radius2(const ZExpansion& z) { return -6.0 / z.g_A() * z.dF_A_dQ2(0.0) * hbar_c * hbar_c; }

TEST(ZexpPresets2025, CompletionReproducesTheTranscribedSetsAndDerivedValues) {
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.axial);
        const Elastic elas = model_with(p.axial);
        const ZExpansion* z = elas.axial_expansion();
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->shape().kmax, 6);
        EXPECT_DOUBLE_EQ(z->shape().t_cut, 0.161604);
        EXPECT_EQ(z->shape().t0, -0.5);
        ASSERT_EQ(z->free().size(), 2u);
        // Free coefficients and covariance exactly as transcribed, signs
        // flipped for g_A < 0.
        EXPECT_EQ(z->free()[0], -p.a1);
        EXPECT_EQ(z->free()[1], -p.a2);
        ASSERT_EQ(z->covariance().size(), 4u);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_EQ(z->covariance()[2 * i + j], p.cov[i][j]);

        const std::vector<double>& a = z->coefficients();
        ASSERT_EQ(a.size(), 7u);
        for (std::size_t k = 0; k < p.full.size(); ++k) EXPECT_NEAR(-a[k], p.full[k], 1e-7) << "a_" << k;
        // The completion obeys its conditions: F_A(0) = g_A and
        // sum_k k^n a_k = 0 for n = 0..3.
        EXPECT_NEAR(z->F_A(0.0), g_A, 1e-12);
        for (int n = 0; n <= 3; ++n) {
            double s = 0.0;
            for (int k = 0; k <= 6; ++k) s += std::pow(k, n) * a[k];
            EXPECT_NEAR(s, 0.0, 1e-10) << "n = " << n;
        }

        const double Q2[4] = {0.25, 0.5, 1.0, 2.0};
        for (std::size_t i = 0; i < p.F_A.size(); ++i) EXPECT_NEAR(-z->F_A(Q2[i]), p.F_A[i], 5e-6) << Q2[i];
        // z = 0 at Q2 = -t0: F_A(0.5) = a_0.
        EXPECT_NEAR(z->F_A(0.5), a[0], 1e-15);

        // r_A^2 and its error: the slope is linear in a_1, a_2, so a unit
        // change of each gives its gradient exactly.
        const double r2 = radius2(*z);
        std::vector<double> g(2);
        for (int i = 0; i < 2; ++i) {
            std::vector<double> shifted = z->free();
            shifted[i] += 1.0;
            g[i] = radius2(ZExpansion(z->shape(), shifted, g_A)) - r2;
        }
        EXPECT_NEAR(r2, p.r_A2, 5e-4);
        // The derived errors are not reproduced to their last digit by linear
        // propagation of the transcribed covariance (0.0306 for 0.030,
        // 0.2220 for 0.226; the same propagation gives the 0.032 of the
        // other two transcribed fits to the digit): 2% here, while leaving
        // out the correlation would be 57% (lattice) or 14% (hydrogen) off.
        EXPECT_NEAR(z->propagate(g), p.r_A2_error, 0.02 * p.r_A2_error);
    }
}

// The preset follows the configured g_A like the older ones: a_1, a_2 kept,
// the rest completed for the new F_A(0).
TEST(ZexpPresets2025, NormalisedToTheModelsAxialCoupling) {
    Elastic elas = model_with("zexp_lattice2026");
    elas.set_g_A_con(-1.2723);
    const ZExpansion* z = elas.axial_expansion();
    EXPECT_NEAR(z->F_A(0.0), -1.2723, 1e-12);
    EXPECT_EQ(z->free()[0], 1.70104640);
    // F_A is linear in (a_1, a_2, g_A): the change of g_A alone moves F_A at
    // every Q2 by dg_A times the expansion completed with a_1 = a_2 = 0, g_A = 1.
    const ZExpansion unit(z->shape(), {0.0, 0.0}, 1.0);
    const Elastic original = model_with("zexp_lattice2026");
    for (double Q2 : {0.1, 0.7, 3.0})
        EXPECT_NEAR(z->F_A(Q2) - original.axial_expansion()->F_A(Q2), (-1.2723 - g_A) * unit.F_A(Q2), 1e-13);
}

}  // namespace
