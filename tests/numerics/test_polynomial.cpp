// Roots of real polynomials: products of known factors, a complex pair, a
// degree lowered by zero leading coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

#include "qekit/numerics/Gsl.h"
#include "qekit/numerics/Polynomial.h"

namespace {

using qekit::numerics::polynomial_roots;

std::vector<double> real_parts(const qekit::numerics::PolynomialRoots& r) {
    std::vector<double> x;
    for (const auto& z : r.roots) x.push_back(z.real());
    std::sort(x.begin(), x.end());
    return x;
}

TEST(Polynomial, RootsOfKnownFactors) {
    // (x - 1)(x - 2)(x - 3)(x + 4) = x^4 - 2x^3 - 13x^2 + 38x - 24
    const auto r = polynomial_roots({-24.0, 38.0, -13.0, -2.0, 1.0});
    ASSERT_EQ(r.status, GSL_SUCCESS);
    const std::vector<double> x = real_parts(r);
    const std::vector<double> expected{-4.0, 1.0, 2.0, 3.0};
    ASSERT_EQ(x.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12);
    for (const auto& z : r.roots) EXPECT_NEAR(z.imag(), 0.0, 1e-12);
    // x^2 + 1 (+-i), with two zero leading coefficients dropped
    const auto c = polynomial_roots({1.0, 0.0, 1.0, 0.0, 0.0});
    ASSERT_EQ(c.roots.size(), 2u);
    for (const auto& z : c.roots) {
        EXPECT_NEAR(z.real(), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(z.imag()), 1.0, 1e-14);
    }
    // degree one in closed form; a constant has none
    const auto line = polynomial_roots({3.0, -2.0});
    ASSERT_EQ(line.roots.size(), 1u);
    EXPECT_EQ(line.roots[0].real(), 1.5);
    EXPECT_TRUE(polynomial_roots({5.0}).roots.empty());
    EXPECT_TRUE(polynomial_roots({}).roots.empty());
}

}  // namespace
