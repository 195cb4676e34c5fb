// Brent's root finder and minimiser: converged results against closed forms,
// and every failure (no bracket, non-finite function, iterations exhausted)
// returned as GSL's status.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qekit/numerics/Solve.h"

namespace n = qekit::numerics;

namespace {
constexpr double pi = 3.14159265358979323846;
}

// Every case lambda captures nothing, so it converts to the plain function pointer in Case. Each
// interval must give opposite signs at its ends, as x * x - 2 does with -2 at 0 and 2 at 2.
TEST(BrentRoot, FindsRootsOfClosedForm) {
    struct Case {
        double (*f)(double);
        double a, b, root;
    };
    const Case cases[] = {
        {[](double x) { return x * x - 2.0; }, 0.0, 2.0, std::sqrt(2.0)},
        {[](double x) { return std::cos(x); }, 1.0, 3.0, pi / 2.0},
        {[](double x) { return std::exp(x) - 10.0; }, 0.0, 5.0, std::log(10.0)},
        {[](double x) { return std::tanh(x - 0.3); }, -1.0, 2.0, 0.3},
    };
    for (const Case& c : cases) {
        const n::Root r = n::brent_root(c.f, c.a, c.b, {1e-14, 1e-13, 100});
        EXPECT_EQ(r.status, GSL_SUCCESS) << "root " << c.root;
        EXPECT_NEAR(r.root, c.root, 1e-12) << "root " << c.root;
        EXPECT_LE(r.lower, c.root + 1e-12);
        EXPECT_GE(r.upper, c.root - 1e-12);
        // The allowed width is the absolute plus the relative tolerance passed above, with 1e-15
        // for rounding: about 2.4e-13 for the root log(10) = 2.303.
        EXPECT_LE(r.upper - r.lower, 1e-14 + 1e-13 * std::fabs(c.root) + 1e-15);
        EXPECT_GT(r.iterations, 0);
    }
}

TEST(BrentRoot, FailureIsReportedAsStatus) {
    // No sign change on [-1, 1]: nothing to bracket.
    const n::Root none = n::brent_root([](double x) { return x * x + 1.0; }, -1.0, 1.0, {1e-12, 0.0, 100});
    // The function is 2 at both ends. The root is NaN as well, so a caller that ignores the status
    // does not get a plausible number.
    EXPECT_EQ(none.status, GSL_EINVAL);
    EXPECT_TRUE(std::isnan(none.root));
    // Non-finite at an end of the bracket.
    const n::Root bad =
        n::brent_root([](double x) { return x < 1.5 ? x - 1.0 : std::numeric_limits<double>::quiet_NaN(); }, 0.0, 2.0,
                      {1e-12, 0.0, 100});
    EXPECT_EQ(bad.status, GSL_EBADFUNC);
    // Too few iterations for the tolerance.
    const n::Root short_of = n::brent_root([](double x) { return std::cos(x); }, 1.0, 3.0, {1e-15, 0.0, 2});
    // With a relative tolerance of 0, two steps would have to shrink a bracket of width 2 to
    // 1e-15.
    EXPECT_EQ(short_of.status, GSL_EMAXITER);
    EXPECT_EQ(short_of.iterations, 2);
}

TEST(BrentMinimum, FindsMinimaOfClosedForm) {
    struct Case {
        double (*f)(double);
        double guess, lo, hi, x, f_min;
    };
    const Case cases[] = {
        {[](double x) { return (x - 1.0) * (x - 1.0) + 3.0; }, 0.5, -2.0, 3.0, 1.0, 3.0},
        {[](double x) { return std::cos(x); }, 3.0, 2.0, 4.0, pi, -1.0},
        {[](double x) { return std::cosh(x - 0.25); }, 0.0, -1.0, 1.0, 0.25, 1.0},
    };
    for (const Case& c : cases) {
        // The caller supplies the function values, in the order guess, lower end, upper end. The
        // guess must lie below both ends: the first case gives 3.25 at 0.5 against 12 at -2 and 7
        // at 3.
        const n::Minimum m =
            n::brent_minimum(c.f, c.guess, c.f(c.guess), c.lo, c.f(c.lo), c.hi, c.f(c.hi), {1e-7, 0.0, 200});
        EXPECT_EQ(m.status, GSL_SUCCESS) << "minimum at " << c.x;
        // Near a minimum f changes with the square of the offset, so an error of 1e-6 in x moves f
        // by only about 1e-12. Rounding therefore limits x to roughly 1e-8, while f_min can be
        // held much tighter.
        EXPECT_NEAR(m.x, c.x, 1e-6) << "minimum at " << c.x;
        EXPECT_NEAR(m.f_min, c.f_min, 1e-11) << "minimum at " << c.x;
        EXPECT_LE(m.lower, m.x);
        EXPECT_GE(m.upper, m.x);
    }
}

TEST(BrentMinimum, FailureIsReportedAsStatus) {
    // The guess is not below both ends of a monotonic function: no bracket.
    auto rising = [](double x) { return x; };
    const n::Minimum none = n::brent_minimum(rising, 1.0, 1.0, 0.0, 0.0, 2.0, 2.0, {1e-8, 0.0, 100});
    EXPECT_EQ(none.status, GSL_EINVAL);
    EXPECT_TRUE(std::isnan(none.x));
    // Iterations exhausted.
    auto bowl = [](double x) { return (x - 0.3) * (x - 0.3); };
    const n::Minimum short_of =
        n::brent_minimum(bowl, 0.0, bowl(0.0), -1.0, bowl(-1.0), 1.0, bowl(1.0), {1e-12, 0.0, 1});
    // The bracket itself is valid, 0.09 at the guess against 1.69 and 0.49 at the ends, so only
    // the limit of one iteration can cause the failure.
    EXPECT_EQ(short_of.status, GSL_EMAXITER);
}
