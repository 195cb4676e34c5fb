// The Gauss rule of a discrete measure: exact for polynomials of degree
// below 2n, Gauss-Legendre's nodes for a fine uniform measure, the measure's
// own points when n equals their number.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qekit/numerics/GaussRule.h"
#include "qekit/numerics/Quadrature.h"

namespace qekit::numerics {
namespace {

TEST(GaussRule, IntegratesPolynomialsBelowDegreeTwoNExactly) {
    // A lumpy measure on [0.1, 0.3]: uneven points and weights.
    std::vector<double> x, w;
    for (int s = 0; s < 500; ++s) {
        // The midpoints s + 0.5 keep x strictly inside (0.1, 0.3), and the power 1.7 crowds the
        // points towards 0.1.
        x.push_back(0.1 + 0.2 * std::pow((s + 0.5) / 500.0, 1.7));
        // The sine turns negative once 7s/500 passes pi, but the factor 0.8 keeps each weight
        // between 0.2 and 1.8, so the measure stays positive.
        w.push_back(1.0 + std::sin(7.0 * s / 500.0) * 0.8);
    }
    for (int n : {1, 3, 5}) {
        const GaussRule rule = gauss_rule_of_measure(x, w, n);
        ASSERT_EQ(rule.x.size(), static_cast<std::size_t>(n));
        // n nodes and n weights can match 2n moments: for n = 1, degrees 0 and 1 fix the total
        // weight and the mean.
        for (int degree = 0; degree < 2 * n; ++degree) {
            double want = 0.0, got = 0.0;
            for (std::size_t s = 0; s < x.size(); ++s) want += w[s] * std::pow(x[s], degree);
            for (int j = 0; j < n; ++j) got += rule.w[j] * std::pow(rule.x[j], degree);
            EXPECT_NEAR(got, want, 1e-11 * want) << "n " << n << " degree " << degree;
        }
    }
}

TEST(GaussRule, FineUniformMeasureGivesGaussLegendre) {
    std::vector<double> x, w;
    const int m = 200000;
    for (int s = 0; s < m; ++s) {
        // Midpoints of m cells of width 1e-5 give moments off by about the width squared, 1e-10,
        // well below the 1e-8 asked for.
        x.push_back(-1.0 + 2.0 * (s + 0.5) / m);
        w.push_back(2.0 / m);
    }
    const GaussRule rule = gauss_rule_of_measure(x, w, 4);
    const GaussLegendre& gl = gauss_legendre(4);
    for (int j = 0; j < 4; ++j) {
        const auto [node, weight] = gl.node(-1.0, 1.0, j);
        bool found = false;
        // Matching by value assumes no node order in either rule.
        for (int i = 0; i < 4; ++i)
            if (std::fabs(rule.x[i] - node) < 1e-8) {
                found = true;
                EXPECT_NEAR(rule.w[i], weight, 1e-8);
            }
        EXPECT_TRUE(found) << node;
    }
}

TEST(GaussRule, AsManyNodesAsPointsGivesThePoints) {
    // The points go in unsorted; the nodes must come out ascending, each with its own weight, so
    // 0.3 keeps 0.5.
    const GaussRule rule = gauss_rule_of_measure({0.3, 0.1, 0.2}, {0.5, 0.25, 0.25}, 3);
    const double x[] = {0.1, 0.2, 0.3}, w[] = {0.25, 0.25, 0.5};
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(rule.x[j], x[j], 1e-12);
        EXPECT_NEAR(rule.w[j], w[j], 1e-12);
    }
    EXPECT_THROW(gauss_rule_of_measure({0.1, 0.2}, {1.0, 1.0}, 3), std::invalid_argument);
}

}  // namespace
}  // namespace qekit::numerics
