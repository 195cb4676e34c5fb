// Piecewise Chebyshev-Lobatto interpolation built on demand: the error of a
// function with a kink on a cut against the bound rho^-n of its analyticity,
// polynomials of the nodes' degree reproduced to rounding, boxes built only
// where asked and shared points computed once, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "qekit/numerics/Chebyshev.h"

namespace {

using qekit::numerics::ChebyshevAxis;
using qekit::numerics::lobatto_coefficients;
using qekit::numerics::lobatto_points;
using qekit::numerics::piece_ends;
using qekit::numerics::PiecewiseChebyshev;

// A polynomial of degree n - 1 is its own interpolant on n points, and the
// coefficients sum to 1 everywhere (a constant is reproduced).
TEST(Chebyshev, PolynomialsOfTheNodesDegreeAreReproduced) {
    for (bool logarithmic : {false, true}) {
        const double a = 0.3, b = 2.5;
        const int n = 7;
        const std::vector<double> x = lobatto_points(a, b, n, logarithmic);
        ASSERT_EQ(x.size(), 7u);
        EXPECT_EQ(x.front(), b);
        EXPECT_EQ(x.back(), a);
        // In the axis's variable u (x or ln x): p(u) = 1 - 2u + u^3 - 0.5 u^6.
        auto p = [&](double v) {
            const double u = logarithmic ? std::log(v) : v;
            return 1.0 - 2.0 * u + u * u * u - 0.5 * std::pow(u, 6);
        };
        for (double v : {0.3, 0.31, 0.77, 1.0, 1.9, 2.5}) {
            const std::vector<double> l = lobatto_coefficients(a, b, n, v, logarithmic);
            double sum = 0.0, value = 0.0;
            for (int j = 0; j < n; ++j) {
                sum += l[j];
                value += l[j] * p(x[j]);
            }
            EXPECT_NEAR(sum, 1.0, 1e-14);
            EXPECT_NEAR(value, p(v), 1e-12 * (1.0 + std::fabs(p(v)))) << "x " << v << " log " << logarithmic;
        }
    }
}

// f(x, y) = (exp(-x) / (1 + 0.5 y^2),  |y - 0.4| cos x): the second has a
// kink at y = 0.4, a cut of the y axis; off it both are entire or analytic
// in a wide ellipse, so 12 points per piece of width <= 0.5 give ~1e-9.
// The y range [-1, 1] makes pieces [-1, -0.3], [-0.3, 0.4], [0.4, 1].
TEST(Chebyshev, AKinkOnACutIsInterpolatedToTheAnalyticRate) {
    auto f = [](double x, double y) {
        return std::vector<double>{std::exp(-x) / (1.0 + 0.5 * y * y), std::fabs(y - 0.4) * std::cos(x)};
    };
    int calls = 0;
    std::size_t points = 0;
    PiecewiseChebyshev::Source source = [&](const std::vector<std::vector<double>>& outer,
                                            const std::vector<double>& inner) {
        ++calls;
        points += outer.size();
        std::vector<std::vector<std::vector<double>>> out;
        for (const std::vector<double>& y : outer) {
            out.emplace_back();
            for (double x : inner) out.back().push_back(f(x, y[0]));
        }
        return out;
    };
    ChebyshevAxis x_axis{0.0, 2.0, {}, 1.0, 14, false};
    ChebyshevAxis y_axis{-1.0, 1.0, {0.4}, 0.7, 12, false};
    const std::vector<double> ends = piece_ends(y_axis), expected_ends{-1.0, -0.3, 0.4, 1.0};
    ASSERT_EQ(ends.size(), expected_ends.size());
    for (std::size_t k = 0; k < ends.size(); ++k) EXPECT_NEAR(ends[k], expected_ends[k], 1e-15);
    PiecewiseChebyshev g(std::make_unique<ChebyshevAxis>(x_axis), {y_axis}, source);
    EXPECT_EQ(g.inner_nodes().size(), 27u);  // two pieces of 14 sharing x = 1
    // Only the box of y in [0.4, 1] so far.
    for (double x : {0.0, 0.37, 1.0, 1.61, 2.0})
        for (double y : {0.4, 0.55, 0.93, 1.0}) {
            const std::vector<double> v = g.at(x, {y}), e = f(x, y);
            EXPECT_NEAR(v[0], e[0], 1e-10) << x << " " << y;
            EXPECT_NEAR(v[1], e[1], 1e-10) << x << " " << y;
        }
    EXPECT_EQ(g.boxes(), 1u);
    EXPECT_EQ(points, 12u);
    // The neighbouring box shares y = 0.4: 11 new points.
    const std::vector<double> v = g.at(0.5, {0.1}), e = f(0.5, 0.1);
    EXPECT_NEAR(v[1], e[1], 1e-10);
    EXPECT_EQ(g.boxes(), 2u);
    EXPECT_EQ(points, 23u);
    EXPECT_EQ(calls, 2);
    EXPECT_THROW(g.at(0.5, {1.2}), std::out_of_range);
    EXPECT_THROW(g.at(2.5, {0.0}), std::out_of_range);
    EXPECT_THROW(PiecewiseChebyshev(nullptr, {ChebyshevAxis{1.0, 1.0, {}, 1.0, 5, false}}, source),
                 std::invalid_argument);
    EXPECT_THROW(PiecewiseChebyshev(nullptr, {ChebyshevAxis{0.0, 1.0, {}, 1.0, 5, true}}, source),
                 std::invalid_argument);
}

// Without a kink on a cut the same function converges only algebraically:
// the check above would fail at 1e-10 (here it is ~1e-3), so the test
// shows that the cut matters; the box's check point finds it.
TEST(Chebyshev, AKinkInsideAPieceSpoilsTheRate) {
    PiecewiseChebyshev::Source source = [](const std::vector<std::vector<double>>& outer, const std::vector<double>&) {
        std::vector<std::vector<std::vector<double>>> out;
        for (const std::vector<double>& y : outer) out.push_back({{std::fabs(y[0] - 0.4)}});
        return out;
    };
    PiecewiseChebyshev g(nullptr, {ChebyshevAxis{-1.0, 1.0, {}, 2.0, 12, false}}, source);
    // The box's own check sees it: between the second and third node from
    // the top, y = cos(1.5 pi/11) = 0.9048, where |y - 0.4| is computed.
    int checks = 0;
    double checked = 0.0;
    g.set_check([&](const std::vector<std::vector<double>>& interpolated,
                    const std::vector<std::vector<double>>& computed, bool last) {
        ++checks;
        EXPECT_TRUE(last);  // narrowest 0: never split
        EXPECT_NEAR(computed.at(0).at(0), std::cos(1.5 * 3.14159265358979 / 11.0) - 0.4, 1e-12);
        checked = std::fabs(interpolated[0][0] - computed[0][0]);
        return false;  // kept all the same
    });
    double worst = 0.0;
    for (int k = 0; k <= 200; ++k) {
        const double y = -1.0 + 0.01 * k;
        worst = std::max(worst, std::fabs(g.at(0.0, {y})[0] - std::fabs(y - 0.4)));
    }
    EXPECT_GT(worst, 1e-3);
    EXPECT_EQ(checks, 1);
    EXPECT_GT(checked, 1e-4);
}

// The same kink with checks that refuse a box deviating by more than 1e-6:
// each refused box is halved until the kink sits on an end of a piece or
// the pieces reach their narrowest, so the error falls far below the
// unrefined 1e-3 away from the kink, and pieces where nothing was asked for
// are never built.
TEST(Chebyshev, RefusedBoxesAreHalvedWhereTheKinkIs) {
    std::size_t points = 0;
    PiecewiseChebyshev::Source source = [&](const std::vector<std::vector<double>>& outer, const std::vector<double>&) {
        points += outer.size();
        std::vector<std::vector<std::vector<double>>> out;
        for (const std::vector<double>& y : outer) out.push_back({{std::fabs(y[0] - 0.4)}});
        return out;
    };
    // [-1, 1] in two pieces of 1: the kink at 0.4 lies inside the upper one;
    // halving gives [0, 0.5] and [0.5, 1], then [0.25, 0.5], [0.375, 0.5],
    // ... around the kink, down to pieces of 1/64.
    ChebyshevAxis axis{-1.0, 1.0, {}, 1.0, 9, false};
    axis.narrowest = 1.0 / 64.0;
    PiecewiseChebyshev g(nullptr, {axis}, source);
    g.set_check([](const std::vector<std::vector<double>>& interpolated,
                   const std::vector<std::vector<double>>& computed,
                   bool) { return std::fabs(interpolated[0][0] - computed[0][0]) <= 1e-6; });
    double worst_far = 0.0;
    for (double y : {0.1, 0.2, 0.3, 0.7, 0.9})
        worst_far = std::max(worst_far, std::fabs(g.at(0.0, {y})[0] - std::fabs(y - 0.4)));
    EXPECT_LT(worst_far, 1e-9);
    // Next to the kink the pieces are the narrowest, 1/64, and the error
    // there is that of a kink inside a piece of that width.
    double worst_near = 0.0;
    for (double y : {0.39, 0.395, 0.405, 0.41})
        worst_near = std::max(worst_near, std::fabs(g.at(0.0, {y})[0] - std::fabs(y - 0.4)));
    EXPECT_LT(worst_near, 1e-4);
    // The same box again: no new point; the lower half of the range: new ones.
    const std::size_t before = points;
    g.at(0.0, {0.95});
    EXPECT_EQ(points, before);
    g.at(0.0, {-0.5});
    EXPECT_GT(points, before);
}

}  // namespace
