// The chi^2 of each comparison: zero for a prediction equal to the data,
// the profiled normalisation equal to the minimum found by scanning, and the
// covariance form equal to a closed-form inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "qekit/confront/Chi2.h"

namespace {

using namespace confront;

// Minimum over nu of chi2(nu), by golden-section search on [lo, hi]: the
// test's own minimiser, not the closed forms of the library.
double scan_minimum(const std::function<double(double)>& chi2, double lo, double hi, double* at) {
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = lo, b = hi;
    for (int i = 0; i < 200; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        (chi2(c) < chi2(d) ? b : a) = chi2(c) < chi2(d) ? d : c;
    }
    *at = 0.5 * (a + b);
    return chi2(*at);
}

TEST(Chi2, PredictionEqualToTheDataGivesZero) {
    const std::vector<double> counts{0, 3, 17, 5, 0, 1};
    std::vector<double> shape;
    for (double n : counts) shape.push_back(n * 0.01);  // the same shape, any normalisation
    const Chi2Result poisson = poisson_shape(counts, shape);
    EXPECT_NEAR(poisson.chi2, 0.0, 1e-12);
    EXPECT_NEAR(poisson.norm, 100.0, 1e-10);

    const std::vector<double> d{1.5, 0.7, 0.2}, err{0.1, 0.05, 0.02};
    const Chi2Result pulled = diagonal_with_pull(d, err, d, 0.107);
    EXPECT_NEAR(pulled.chi2, 0.0, 1e-24);
    EXPECT_NEAR(pulled.norm, 1.0, 1e-14);

    Matrix c;
    c.n = 3;
    c.a = {4, 1, 0, 1, 9, 2, 0, 2, 16};
    EXPECT_EQ(CovarianceChi2(c)(d, d), 0.0);
}

// Two bins, counts {0, 4}, shape {1, 1}: nu = 2, p = {2, 2},
// chi2 = 2 [2 + (2 - 4 + 4 ln 2)] = 8 ln 2 (the empty bin counts 2 p).
TEST(Chi2, PoissonEmptyBinInClosedForm) {
    const Chi2Result r = poisson_shape({0, 4}, {1, 1});
    EXPECT_NEAR(r.chi2, 8.0 * std::log(2.0), 1e-14);
    EXPECT_DOUBLE_EQ(r.norm, 2.0);
    EXPECT_TRUE(std::isinf(poisson_shape({1, 4}, {0, 1}).chi2));  // events where none are predicted
}

TEST(Chi2, ProfiledNormalisationIsTheMinimumOverIt) {
    const std::vector<double> counts{12, 30, 0, 7, 2}, shape{1.0, 2.0, 0.3, 0.9, 0.1};
    auto poisson_at = [&](double nu) {
        double s = 0.0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const double p = nu * shape[i], n = counts[i];
            s += 2.0 * (p - n + (n > 0 ? n * std::log(n / p) : 0.0));
        }
        return s;
    };
    double nu = 0.0;
    double min = scan_minimum(poisson_at, 1.0, 100.0, &nu);
    Chi2Result r = poisson_shape(counts, shape);
    EXPECT_NEAR(r.norm, nu, 1e-6);
    EXPECT_NEAR(r.chi2, min, 1e-9);

    const std::vector<double> d{1.0, 0.8, 0.5, 0.1}, err{0.1, 0.1, 0.05, 0.02}, p{1.2, 0.9, 0.62, 0.13};
    for (double sigma_norm : {0.107, 0.01, 10.0}) {
        auto pulled_at = [&](double v) {
            double s = (v - 1.0) * (v - 1.0) / (sigma_norm * sigma_norm);
            for (std::size_t i = 0; i < d.size(); ++i) s += std::pow((d[i] - v * p[i]) / err[i], 2);
            return s;
        };
        min = scan_minimum(pulled_at, 0.1, 3.0, &nu);
        r = diagonal_with_pull(d, err, p, sigma_norm);
        EXPECT_NEAR(r.norm, nu, 1e-6) << sigma_norm;
        EXPECT_NEAR(r.chi2, min, 1e-9 * (1.0 + min)) << sigma_norm;
    }
}

// 2x2: C^-1 = [[c, -b], [-b, a]] / (a c - b^2).
TEST(Chi2, CovarianceFormEqualsTheClosedFormInverse) {
    const double a = 4.0, b = -1.5, c = 2.0;
    Matrix m;
    m.n = 2;
    m.a = {a, b, b, c};
    const double r0 = 0.3, r1 = -0.7;
    const double expected = (c * r0 * r0 - 2.0 * b * r0 * r1 + a * r1 * r1) / (a * c - b * b);
    EXPECT_NEAR(CovarianceChi2(m)({1.0 + r0, 2.0 + r1}, {1.0, 2.0}), expected, 1e-14);
    m.a = {1.0, 2.0, 2.0, 1.0};  // eigenvalues 3 and -1
    EXPECT_THROW(CovarianceChi2{m}, std::invalid_argument);
}

}  // namespace
