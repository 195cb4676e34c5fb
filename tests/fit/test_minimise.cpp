// The minimiser and the errors on chi^2 functions whose minimum, Hessian and
// Delta chi^2 = 1 crossings are known in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "qekit/fit/Errors.h"
#include "qekit/fit/Minimise.h"

namespace {

using fit::Parameter;

// A chi^2 given as a function of the free values, +infinity outside the ranges.
class Function : public fit::Objective {
public:
    Function(std::vector<Parameter> p, std::function<double(const std::vector<double>&)> f)
        : parameters_(std::move(p)), f_(std::move(f)) {}
    const std::vector<Parameter>& parameters() const override { return parameters_; }
    double chi2(const std::vector<double>& v) override {
        ++calls;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (!(v[i] >= parameters_[i].lo && v[i] <= parameters_[i].hi)) return INFINITY;
        return f_(v);
    }
    void stage(const std::string&, long, long) override {}
    long calls = 0;

private:
    std::vector<Parameter> parameters_;
    std::function<double(const std::vector<double>&)> f_;
};

struct Errors {
    fit::Minima m;
    fit::HessianErrors h;
    std::vector<fit::ParameterResult> p;
};

Errors errors_of(Function& f) {
    std::vector<double> start;
    for (const Parameter& p : f.parameters()) start.push_back(p.start);
    Errors e{fit::minimise(f, start, 0), {}, {}};
    e.h = fit::hessian_errors(f, e.m.best, e.m.chi2);
    std::vector<std::vector<double>> valleys;
    for (const fit::Valley& v : e.m.others) valleys.push_back(v.values);
    for (std::size_t i = 0; i < start.size(); ++i) {
        fit::ParameterResult r;
        fit::profile_errors(f, i, e.m.best, e.m.chi2, e.h.error[i], valleys, r);
        e.p.push_back(r);
    }
    return e;
}

// chi^2 = ((x - 1.3)/sigma_-)^2 below 1.3, ((x - 1.3)/sigma_+)^2 above, + 4:
// minimum 4 at 1.3, crossings sigma_- below and sigma_+ above; the Hessian
// (central differences of step h straddling the kink) sees
// 1/2 (1/sigma_-^2 + 1/sigma_+^2) per unit of chi^2/2.
TEST(Minimise, OneParameterWithKnownCrossings) {
    const struct Case { double below, above; } cases[] = {{0.1, 0.1}, {0.1, 0.25}, {0.3, 0.08}};
    for (const Case& c : cases) {
        Function f({{"m_A", 1.0, 0.05, 0.2, 5.0}}, [&](const std::vector<double>& v) {
            const double d = v[0] - 1.3, s = d < 0.0 ? c.below : c.above;
            return (d / s) * (d / s) + 4.0;
        });
        const Errors e = errors_of(f);
        EXPECT_NEAR(e.m.best[0], 1.3, 1e-5);
        EXPECT_NEAR(e.m.chi2, 4.0, 1e-8);
        EXPECT_TRUE(e.m.others.empty());
        EXPECT_NEAR(e.p[0].error_minus, c.below, 2e-5) << c.below;
        EXPECT_NEAR(e.p[0].error_plus, c.above, 2e-5) << c.above;
        EXPECT_NEAR(e.p[0].error, 0.5 * (c.below + c.above), 2e-5);
        EXPECT_FALSE(e.p[0].open_below || e.p[0].open_above);
        const double curvature = 0.5 * (1.0 / (c.below * c.below) + 1.0 / (c.above * c.above));
        EXPECT_NEAR(e.h.error[0], 1.0 / std::sqrt(curvature), 1e-3 / std::sqrt(curvature));
    }
}

// A quadratic form in two correlated parameters, chi^2 = d^T C^-1 d: the
// covariance 2 H^-1 is C itself, and each profile crosses Delta chi^2 = 1 at
// sqrt(C_ii) on either side.
TEST(Minimise, CorrelatedQuadraticGivesItsCovariance) {
    const double sa = 0.2, sb = 0.3, rho = -0.6;
    const double c11 = sa * sa, c22 = sb * sb, c12 = rho * sa * sb, det = c11 * c22 - c12 * c12;
    const double i11 = c22 / det, i22 = c11 / det, i12 = -c12 / det;
    Function f({{"a1", 0.0, 0.05, -3.0, 3.0}, {"a2", 0.0, 0.05, -3.0, 3.0}}, [&](const std::vector<double>& v) {
        const double x = v[0] - 0.4, y = v[1] + 0.7;
        return i11 * x * x + 2.0 * i12 * x * y + i22 * y * y + 10.0;
    });
    const Errors e = errors_of(f);
    EXPECT_NEAR(e.m.best[0], 0.4, 1e-5);
    EXPECT_NEAR(e.m.best[1], -0.7, 1e-5);
    EXPECT_NEAR(e.m.chi2, 10.0, 1e-8);
    const double want[] = {c11, c12, c12, c22};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(e.h.covariance[k], want[k], 1e-6) << k;
    EXPECT_NEAR(e.h.error[0], sa, 1e-6);
    EXPECT_NEAR(e.h.error[1], sb, 1e-6);
    for (int i = 0; i < 2; ++i) {
        const double s = i == 0 ? sa : sb;
        EXPECT_NEAR(e.p[i].error_minus, s, 1e-4 * s) << i;
        EXPECT_NEAR(e.p[i].error_plus, s, 1e-4 * s) << i;
    }
}

// Two valleys: the deeper at 0.5 (chi^2 2), the other at 3 (chi^2 2.6,
// Delta 0.6), each a parabola; the scan finds both, the best is the
// deeper, the other is reported, and the Delta chi^2 < 1 region is two
// pieces.  The crossings are the best valley's: 0.05 either side.
TEST(Minimise, TwoValleysTheDeeperWinsAndTheOtherIsReported) {
    for (const double start : {0.6, 2.9}) {  // from either valley
        Function f({{"m_A", start, 0.05, 0.2, 5.0}}, [](const std::vector<double>& v) {
            const double a = (v[0] - 0.5) / 0.05, b = (v[0] - 3.0) / 0.1;
            return std::min(a * a + 2.0, b * b + 2.6);
        });
        const Errors e = errors_of(f);
        EXPECT_NEAR(e.m.best[0], 0.5, 1e-5) << start;
        EXPECT_NEAR(e.m.chi2, 2.0, 1e-8);
        ASSERT_EQ(e.m.others.size(), 1u) << start;
        EXPECT_NEAR(e.m.others[0].values[0], 3.0, 1e-4);
        EXPECT_NEAR(e.m.others[0].chi2 - e.m.chi2, 0.6, 1e-8);
        std::vector<fit::OtherMinimum> others{{e.m.others[0].values, e.m.others[0].chi2, 0.6}};
        EXPECT_EQ(fit::delta_chi2_pieces(e.m, others), 2);
        EXPECT_NEAR(e.p[0].error_minus, 0.05, 1e-5);
        EXPECT_NEAR(e.p[0].error_plus, 0.05, 1e-5);
    }
}

// Flat in one direction up to the range's edge: that side has no crossing
// (a one-sided limit), the other crosses where the closed form says.
TEST(Minimise, NoCrossingUpToTheEdgeIsALimit) {
    // chi^2 = 0 below 1, ((x - 1)/0.2)^2 above: the minimum at the lower
    // edge's plateau, the profile below Delta chi^2 = 1 down to 0.2.
    Function f({{"m_A", 1.0, 0.05, 0.2, 5.0}}, [](const std::vector<double>& v) {
        const double d = std::max(v[0] - 1.0, 0.0) / 0.2;
        return d * d;
    });
    const Errors e = errors_of(f);
    EXPECT_NEAR(e.m.chi2, 0.0, 1e-12);
    EXPECT_LE(e.m.best[0], 1.0 + 1e-5);
    EXPECT_TRUE(e.p[0].open_below);
    EXPECT_FALSE(e.p[0].open_above);
    EXPECT_TRUE(std::isnan(e.p[0].error_minus));
    EXPECT_NEAR(e.m.best[0] + e.p[0].error_plus, 1.2, 1e-4);  // the upper limit, Delta chi^2 = 1
}

// A chi^2 that does not depend on the scanned parameter is nothing to fit.
TEST(Minimise, FlatChi2IsRefused) {
    Function f({{"m_A", 1.0, 0.05, 0.2, 5.0}}, [](const std::vector<double>&) { return 3.0; });
    EXPECT_THROW(fit::minimise(f, {1.0}, 0), std::invalid_argument);
}

}  // namespace
