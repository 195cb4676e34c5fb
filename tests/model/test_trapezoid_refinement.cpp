// The refined trapezoid rule as a free function: its stages against the
// closed-form error of the trapezoid rule, the confirmation of an acceptance,
// and the count of evaluations it reports against the calls it made.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qekit/model/TrapezoidRefinement.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// For a quadratic f the trapezoid rule on n intervals of [a, b] errs by
// exactly (b - a)^3 f'' / (12 n^2); stage k has n = 2^(k-1).
TEST(TrapezoidRefinement, StagesCarryTheClosedFormErrorOfTheRule) {
    const auto f = [](double x) { return 3.0 * x * x - 2.0 * x + 0.5; };  // f'' = 6
    const double a = -0.7, b = 1.9;
    const double exact = (b * b * b - a * a * a) - (b * b - a * a) + 0.5 * (b - a);
    double estimate = qekit::trapezoid_first_stage(f, a, b);
    for (int n = 1; n <= 1024; n *= 2) {
        const double expected = exact + (b - a) * (b - a) * (b - a) * 6.0 / (12.0 * n * n);
        EXPECT_NEAR(estimate, expected, 1e-13 * std::fabs(expected)) << n << " intervals";
        estimate = qekit::trapezoid_refined_stage(f, a, b, estimate, n);
    }
}

// f = 1 + c sin^2(2 pi x) on [0, 1] vanishes in its oscillating part at the
// nodes of stages 1 and 2 (x = 0, 1/2, 1), so those two agree on 1 while the
// integral is 1 + c/2, which every stage from 3 on gives exactly.  Stage 2 is
// accepted by the stopping test, refused by its confirmation (stage 3); stage
// 4 is accepted and confirmed.  Evaluations: stages 1-4 take 2 + 1 + 2 + 4,
// the two confirmations 2 + 8, in all 19.
TEST(TrapezoidRefinement, AFalseAcceptanceIsRefusedByTheNextStage) {
    const double c = 0.75;
    long calls = 0;
    const auto f = [&](double x) {
        ++calls;
        const double s = std::sin(2.0 * pi * x);
        return 1.0 + c * s * s;
    };
    const qekit::TrapezoidRefinement r = qekit::refine_trapezoid(f, 0.0, 1.0, 1e-3, 19, 99999.0);
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(r.value, 1.0 + c / 2.0, 1e-15);
    EXPECT_EQ(r.intervals, 8);
    EXPECT_EQ(r.evaluations, 19);
    EXPECT_EQ(calls, r.evaluations);
}

// A smooth integrand converges to the integral within the tolerance, and the
// reported evaluations are the calls made; a NaN integrand never converges:
// all stages are formed, the last has 2^(max_stages - 1) intervals.
TEST(TrapezoidRefinement, ConvergesOnSmoothIntegrandsAndGivesUpOnNaN) {
    long calls = 0;
    const auto f = [&](double x) {
        ++calls;
        return std::exp(-x) * std::cos(x);
    };
    const double a = 0.0, b = 3.0;
    // int e^-x cos x dx = e^-x (sin x - cos x) / 2
    const double exact = (std::exp(-b) * (std::sin(b) - std::cos(b)) - (std::sin(a) - std::cos(a))) / 2.0;
    const qekit::TrapezoidRefinement r = qekit::refine_trapezoid(f, a, b, 1e-6, 19, 99999.0);
    EXPECT_TRUE(r.converged);
    // The error of the trapezoid rule falls by 4 per stage, so the accepted
    // estimate is within about rtol/3 of the integral.
    EXPECT_NEAR(r.value, exact, 1e-6 * std::fabs(exact));
    EXPECT_EQ(calls, r.evaluations);

    calls = 0;
    const auto nan = [&](double) {
        ++calls;
        return std::numeric_limits<double>::quiet_NaN();
    };
    const qekit::TrapezoidRefinement g = qekit::refine_trapezoid(nan, 0.0, 1.0, 1e-3, 10, 99999.0);
    EXPECT_FALSE(g.converged);
    EXPECT_TRUE(std::isnan(g.value));
    EXPECT_EQ(g.intervals, 512);
    EXPECT_EQ(g.evaluations, 2 + 511);  // 2 ends, then the 2^(k-2) midpoints of stages 2..10
    EXPECT_EQ(calls, g.evaluations);
}

}  // namespace
