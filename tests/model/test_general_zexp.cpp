// The general z expansion of the axial form factor: any k_max, t_cut, t0,
// with or without the sum rules.  Expected values come from the conditions
// themselves (F_A(0) = g_A, sum_k k^n a_k = 0 written here with powers, not
// with the falling factorials the solver uses), closed forms (k_max = 1, the
// large-Q2 limit, dz/dQ2), the project's independent reference evaluation
// (data/form_factors/ff_reference_output.txt) and finite differences of a
// function that is linear in its coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "qekit/model/Elastic.h"
#include "qekit/model/ZExpansion.h"

namespace {

using qekit::ZExpansion;
using qekit::ZExpansionShape;

constexpr double g_A = -1.2723;

// z(Q2) written out for the test: (sqrt(t_cut + Q2) - sqrt(t_cut - t0)) /
// (sqrt(t_cut + Q2) + sqrt(t_cut - t0)).
double z_closed(double Q2, double t_cut, double t0) {
    const double a = std::sqrt(t_cut + Q2), b = std::sqrt(t_cut - t0);
    return (a - b) / (a + b);
}

// Free coefficients of order one with alternating signs, as fits give.
std::vector<double> some_coefficients(int n) {
    std::vector<double> a(n);
    for (int i = 0; i < n; ++i) a[i] = (i % 2 ? -1.0 : 1.0) * (2.3 - 0.37 * i);
    return a;
}

struct Shape {
    int kmax;
    double t_cut, t0;
};

const Shape shapes[] = {
    {5, 0.1764, -0.28}, {6, 0.1764, 0.0},   {8, qekit::zexp_default_t_cut, -0.28}, {8, 0.17531, -0.75},
    {10, 0.1764, 0.1},  {12, 0.1764, -2.0}, {12, 9.0 * 0.14 * 0.14, -0.28},
};

// The four sum rules sum_k k^n a_k = 0 (n = 0..3) hold to rounding, and
// F_A(0) = sum_k a_k z(0)^k = g_A, for every k_max and t0.
TEST(GeneralZExpansion, SumRulesAndNormalisationHold) {
    for (const Shape& s : shapes) {
        SCOPED_TRACE("k_max " + std::to_string(s.kmax) + ", t0 " + std::to_string(s.t0));
        const ZExpansionShape shape{s.kmax, s.t_cut, s.t0, true};
        const ZExpansion z(shape, some_coefficients(shape.free_count()), g_A);
        const std::vector<double>& a = z.coefficients();
        ASSERT_EQ(a.size(), static_cast<std::size_t>(s.kmax + 1));
        for (int n = 0; n <= 3; ++n) {
            double sum = 0.0, scale = 0.0;
            for (int k = 0; k <= s.kmax; ++k) {
                sum += std::pow(k, n) * a[k];
                scale += std::fabs(std::pow(k, n) * a[k]);
            }
            EXPECT_LE(std::fabs(sum), 1e-12 * scale) << "n = " << n;
        }
        const std::vector<double> free = some_coefficients(shape.free_count());
        for (int i = 0; i < shape.free_count(); ++i) EXPECT_EQ(a[i + 1], free[i]) << "a_" << i + 1;
        EXPECT_NEAR(z.F_A(0.0), g_A, 1e-15 * std::fabs(g_A));
        const double z0 = z_closed(0.0, s.t_cut, s.t0);
        double F0 = 0.0;
        for (int k = s.kmax; k >= 0; --k) F0 = F0 * z0 + a[k];
        EXPECT_NEAR(F0, g_A, 1e-15 * std::fabs(g_A));
    }
}

// With the sum rules F_A and its first three z-derivatives vanish at z = 1,
// so F_A = F''''(1)/24 (z - 1)^4 + ..., and 1 - z = 2b/(a + b) with
// a = sqrt(t_cut + Q2), b = sqrt(t_cut - t0): Q2^2 F_A tends to
// (2b)^4 F''''(1)/24, F''''(1) = sum_k k(k-1)(k-2)(k-3) a_k.  Without them
// F_A tends to the constant sum_k a_k instead.
TEST(GeneralZExpansion, FallsLikeQToTheMinusFourWithTheSumRules) {
    for (const Shape& s : shapes) {
        SCOPED_TRACE("k_max " + std::to_string(s.kmax) + ", t0 " + std::to_string(s.t0));
        const ZExpansionShape shape{s.kmax, s.t_cut, s.t0, true};
        const ZExpansion z(shape, some_coefficients(shape.free_count()), g_A);
        const std::vector<double>& a = z.coefficients();
        double d4 = 0.0;
        for (int k = 4; k <= s.kmax; ++k) d4 += k * (k - 1.0) * (k - 2.0) * (k - 3.0) * a[k];
        const double b = std::sqrt(s.t_cut - s.t0);
        const double limit = std::pow(2.0 * b, 4) * d4 / 24.0;
        // The next term is of relative order b/sqrt(Q2) times k_max; beyond
        // 1e6 GeV^2 the cancellation of the sum leaves rounding only.
        for (double Q2 : {1e5, 1e6}) {
            const double tolerance = 20.0 * s.kmax * b / std::sqrt(Q2);
            EXPECT_NEAR(Q2 * Q2 * z.F_A(Q2) / limit, 1.0, tolerance) << "Q2 " << Q2;
        }

        const ZExpansionShape off{s.kmax, s.t_cut, s.t0, false};
        const ZExpansion free(off, some_coefficients(off.free_count()), g_A);
        double sum = 0.0;
        for (double ak : free.coefficients()) sum += ak;
        EXPECT_NEAR(free.F_A(1e12), sum, 1e-4 * std::fabs(sum));
    }
}

// Without the sum rules and k_max = 1: F_A = a_0 + a_1 z with
// a_0 = g_A - a_1 z(0).
TEST(GeneralZExpansion, LinearExpansionWithoutSumRulesIsClosedForm) {
    const double t_cut = 0.1764, t0 = -0.28, a1 = 2.3;
    const ZExpansion z(ZExpansionShape{1, t_cut, t0, false}, {a1}, g_A);
    const double a0 = g_A - a1 * z_closed(0.0, t_cut, t0);
    for (double Q2 : {0.0, 0.1, 0.5, 1.0, 3.0, 10.0, 100.0}) {
        const double expected = a0 + a1 * z_closed(Q2, t_cut, t0);
        EXPECT_NEAR(z.F_A(Q2), expected, 1e-15 * (std::fabs(a0) + std::fabs(a1))) << "Q2 " << Q2;
    }
}

// Each published fit written as a general expansion (k_max 8, its t_cut and
// t0, the sum rules) reproduces the preset to 1e-12, and the reference
// evaluation's completion and F_A to its printed digits.
TEST(GeneralZExpansion, ReproducesThePresets) {
    const struct {
        const qekit::ZExpansionFit* fit;
        double t_cut, t0;
        std::vector<double> free;
        double completed[9];  // a_0..a_8, printed to 6 decimals
        double F_A[4];        // at Q2 = 0.5, 1, 2, 5 GeV^2, 8 decimals
    } cases[] = {
        {&qekit::meyer2016_deuterium,
         0.1764,
         -0.28,
         {2.30, -0.6, -3.8, 2.3},
         {-0.756076, 2.30, -0.6, -3.8, 2.3, 2.640231, -1.850577, -0.870934, 0.637356},
         {-0.53970139, -0.29349776, -0.12197988, -0.02289916}},
        {&qekit::minerva2023_hydrogen,
         9.0 * 0.13957039 * 0.13957039,
         -0.75,
         {1.50, -1.2, -0.149228, 0.157978},
         {-0.502678, 1.50, -1.2, -0.149228, 0.157978, 0.510314, -0.411556, 0.127820, -0.032650},
         {-0.62787387, -0.41740957, -0.24100097, -0.09337603}},
    };
    const double Q2s[4] = {0.5, 1.0, 2.0, 5.0};
    for (const auto& c : cases) {
        const ZExpansion general(ZExpansionShape{8, c.t_cut, c.t0, true}, c.free, g_A);
        const ZExpansion preset(*c.fit, g_A);
        for (int k = 0; k <= 8; ++k) EXPECT_NEAR(general.coefficients()[k], c.completed[k], 5e-7) << "a_" << k;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(general.F_A(Q2s[i]), c.F_A[i], 5e-9) << "Q2 " << Q2s[i];
            EXPECT_NEAR(general.F_A(Q2s[i]), preset.F_A(Q2s[i]), 1e-12) << "Q2 " << Q2s[i];
        }
        // A user's set has no covariance, so no band.
        EXPECT_FALSE(general.has_covariance());
        EXPECT_EQ(general.F_A_error(1.0), 0.0);
        EXPECT_TRUE(preset.has_covariance());
    }
}

// F_A is linear in the free coefficients: a unit step of a_i changes it by
// exactly the gradient J_i (up to rounding).  dF_A/dQ2 agrees with a central
// difference (step 1e-5 GeV^2, error below 1e-8 relative).
TEST(GeneralZExpansion, GradientAndSlope) {
    for (bool rules : {true, false}) {
        const ZExpansionShape shape{7, 0.1764, -0.5, rules};
        const std::vector<double> free = some_coefficients(shape.free_count());
        const ZExpansion z(shape, free, g_A);
        for (double Q2 : {0.05, 0.7, 4.0}) {
            const std::vector<double> J = z.gradient(Q2);
            ASSERT_EQ(J.size(), free.size());
            for (std::size_t i = 0; i < free.size(); ++i) {
                std::vector<double> moved = free;
                moved[i] += 1.0;
                const double step = ZExpansion(shape, moved, g_A).F_A(Q2) - z.F_A(Q2);
                EXPECT_NEAR(J[i], step, 1e-12) << "a_" << i + 1 << ", Q2 " << Q2;
            }
            const double h = 1e-5;
            const double slope = (z.F_A(Q2 + h) - z.F_A(Q2 - h)) / (2.0 * h);
            EXPECT_NEAR(z.dF_A_dQ2(Q2), slope, 1e-7 * std::fabs(slope) + 1e-10) << "Q2 " << Q2;
        }
        // The gradient at Q2 = 0 vanishes: g_A fixes F_A(0).
        for (double J0 : z.gradient(0.0)) EXPECT_NEAR(J0, 0.0, 1e-14);
    }
}

// A covariance given with the coefficients propagates as sqrt(J C J^T): for
// a diagonal C that is sqrt(sum_i J_i^2 sigma_i^2).
TEST(GeneralZExpansion, CovariancePropagates) {
    const ZExpansionShape shape{6, 0.1764, -0.28, true};
    const std::vector<double> sigma{0.2, 0.5};
    const ZExpansion z(shape, {1.0, -2.0}, g_A, {sigma[0] * sigma[0], 0.0, 0.0, sigma[1] * sigma[1]});
    for (double Q2 : {0.3, 2.0}) {
        const std::vector<double> J = z.gradient(Q2);
        EXPECT_NEAR(z.F_A_error(Q2), std::hypot(J[0] * sigma[0], J[1] * sigma[1]), 1e-15) << "Q2 " << Q2;
    }
}

// Shapes the expansion cannot take are refused at construction.
TEST(GeneralZExpansion, RefusesImpossibleShapes) {
    EXPECT_THROW(ZExpansion(ZExpansionShape{4, 0.1764, -0.28, true}, {}, g_A), std::invalid_argument);
    EXPECT_THROW(ZExpansion(ZExpansionShape{13, 0.1764, -0.28, false}, some_coefficients(13), g_A),
                 std::invalid_argument);
    EXPECT_THROW(ZExpansion(ZExpansionShape{0, 0.1764, -0.28, false}, {}, g_A), std::invalid_argument);
    EXPECT_THROW(ZExpansion(ZExpansionShape{8, 0.1764, -0.28, true}, {1.0, 2.0, 3.0}, g_A), std::invalid_argument);
    EXPECT_THROW(ZExpansion(ZExpansionShape{6, 0.1764, -0.28, true}, {1.0, 2.0}, g_A, {1.0}), std::invalid_argument);
    EXPECT_THROW(ZExpansion(ZExpansionShape{6, 0.1764, 0.1764, true}, {1.0, 2.0}, g_A), std::runtime_error);
    EXPECT_THROW(ZExpansion(ZExpansionShape{6, 0.0, -0.28, true}, {1.0, 2.0}, g_A), std::runtime_error);
}

// The model normalises a general expansion to its own g_A, whatever g_A it
// was built with, and keeps the shape when g_A changes.
TEST(GeneralZExpansion, ModelNormalisesToItsCoupling) {
    Elastic model("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.23, 0.0, 1.0);
    const ZExpansionShape shape{9, 0.1764, -0.28, true};
    model.set_axial(ZExpansion(shape, some_coefficients(shape.free_count()), 7.0), "zexp");
    EXPECT_STREQ(model.ret_axial(), "zexp");
    EXPECT_NEAR(model.F_A(0.0), -1.23, 1e-15);
    model.set_g_A_con(g_A);
    EXPECT_NEAR(model.F_A(0.0), g_A, 1e-15);
    const ZExpansion same(shape, some_coefficients(shape.free_count()), g_A);
    for (double q2 : {-0.4, -2.5}) EXPECT_EQ(model.F_A(q2), same.F_A(-q2)) << "q2 " << q2;
}

}  // namespace
