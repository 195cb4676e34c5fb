// The adaptive integrator against closed forms, its failures reported as a
// status, the Gauss-Legendre rules' exactness, and the Q substitution.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "qekit/numerics/Quadrature.h"

namespace n = qekit::numerics;

namespace {
constexpr double pi = 3.14159265358979323846;
}

// Smooth integrands with known integrals, each rule: the value to near
// rounding, the reported error honest, the status GSL_SUCCESS, and the calls
// a whole number of rule applications (one per subinterval examined).
TEST(AdaptiveIntegral, MatchesClosedForms) {
    struct Case {
        std::string name;
        std::function<double(double)> f;
        double a, b, exact;
    };
    const Case cases[] = {
        {"sin on [0, pi]", [](double x) { return std::sin(x); }, 0.0, pi, 2.0},
        {"exp on [0, 1]", [](double x) { return std::exp(x); }, 0.0, 1.0, std::exp(1.0) - 1.0},
        {"1/(1+x^2) on [0, 1]", [](double x) { return 1.0 / (1.0 + x * x); }, 0.0, 1.0, pi / 4.0},
        {"sqrt on [0, 4] (cusp at 0)", [](double x) { return std::sqrt(x); }, 0.0, 4.0, 16.0 / 3.0},
        {"1/(x^2+1e-4) on [-1, 1] (narrow peak)", [](double x) { return 1.0 / (x * x + 1e-4); }, -1.0, 1.0,
         2.0 * 100.0 * std::atan(100.0)},
    };
    struct Rule {
        n::KronrodRule rule;
        long points;
    };
    for (const Rule& r :
         {Rule{n::KronrodRule::points15, 15}, Rule{n::KronrodRule::points21, 21}, Rule{n::KronrodRule::points31, 31}}) {
        for (const Case& c : cases) {
            n::Workspace w(1000);
            const n::Integral i = n::integrate(c.f, c.a, c.b, 0.0, 1e-11, r.rule, w);
            const std::string where = c.name + ", " + std::to_string(r.points) + " points";
            EXPECT_EQ(i.status, GSL_SUCCESS) << where;
            EXPECT_NEAR(i.value, c.exact, 1e-10 * c.exact) << where;
            EXPECT_LE(std::fabs(i.value - c.exact), 10.0 * i.abserr + 1e-14 * c.exact) << where;
            EXPECT_GT(i.calls, 0) << where;
            EXPECT_EQ(i.calls % r.points, 0) << where;
        }
    }
}

// A polynomial the Kronrod rule integrates exactly converges on the first
// application: exactly `points` calls.
TEST(AdaptiveIntegral, CountsEveryEvaluation) {
    n::Workspace w(50);
    long seen = 0;
    auto cubic = [&](double x) {
        ++seen;
        return x * x * x - x;
    };
    const n::Integral i = n::integrate(cubic, 0.0, 2.0, 0.0, 1e-10, n::KronrodRule::points21, w);
    EXPECT_EQ(i.status, GSL_SUCCESS);
    EXPECT_NEAR(i.value, 2.0, 1e-13);
    EXPECT_EQ(i.calls, 21);
    EXPECT_EQ(i.calls, seen);
}

// Failures come back as GSL's status (the process is not aborted by GSL's
// default handler): a non-integrable singularity, a tolerance GSL refuses,
// and a workspace too small for the integrand.
TEST(AdaptiveIntegral, FailureIsReportedAsStatus) {
    n::Workspace w(100);
    const n::Integral singular =
        n::integrate([](double x) { return 1.0 / x; }, 0.0, 1.0, 0.0, 1e-8, n::KronrodRule::points21, w);
    EXPECT_NE(singular.status, GSL_SUCCESS) << "1/x on [0, 1] has no finite integral";
    EXPECT_GT(singular.calls, 0);

    const n::Integral refused =
        n::integrate([](double x) { return x; }, 0.0, 1.0, 0.0, 1e-16, n::KronrodRule::points15, w);
    EXPECT_EQ(refused.status, GSL_EBADTOL);

    n::Workspace one(1);
    const n::Integral cramped =
        n::integrate([](double x) { return std::sqrt(x); }, 0.0, 1.0, 0.0, 1e-12, n::KronrodRule::points15, one);
    EXPECT_EQ(cramped.status, GSL_EMAXITER);
    EXPECT_EQ(one.limit(), 1u);
}

// An n-point Gauss-Legendre rule integrates x^k exactly for k <= 2n - 1 on
// any interval, and (seen for small n, where the error is above rounding)
// not x^(2n): the rule has n nodes, mapped onto [a, b].
TEST(GaussLegendre, ExactToDegreeTwoNMinusOne) {
    const double a = 0.5, b = 2.0;
    auto exact = [&](int k) { return (std::pow(b, k + 1) - std::pow(a, k + 1)) / (k + 1); };
    for (int points : {1, 2, 3, 5, 24, 64}) {
        const n::GaussLegendre& rule = n::gauss_legendre(points);
        EXPECT_EQ(rule.points(), points);
        auto quadrature = [&](int k) {
            double sum = 0.0;
            for (int i = 0; i < points; ++i) {
                const n::GaussLegendre::Node node = rule.node(a, b, i);
                EXPECT_GT(node.x, a);
                EXPECT_LT(node.x, b);
                sum += node.w * std::pow(node.x, k);
            }
            return sum;
        };
        for (int k = 0; k <= 2 * points - 1; ++k)
            EXPECT_NEAR(quadrature(k) / exact(k), 1.0, 1e-13) << points << " points, x^" << k;
        if (points <= 5) {
            EXPECT_GT(std::fabs(quadrature(2 * points) / exact(2 * points) - 1.0), 1e-10)
                << points << " points integrate x^" << 2 * points << " exactly: not an " << points << "-point rule";
        }
    }
}

// One table per order for the whole process; nonsense orders and nodes throw.
TEST(GaussLegendre, CachedAndChecked) {
    EXPECT_EQ(&n::gauss_legendre(7), &n::gauss_legendre(7));
    EXPECT_NE(&n::gauss_legendre(7), &n::gauss_legendre(8));
    EXPECT_THROW(n::gauss_legendre(0), std::invalid_argument);
    EXPECT_THROW(n::gauss_legendre(4).node(0.0, 1.0, 4), std::out_of_range);
    EXPECT_THROW(n::gauss_legendre(4).node(0.0, 1.0, -1), std::out_of_range);
}

// t = Q/(1 GeV + Q): t(Q2 = -1) = 1/2, t(Q2 = -9) = 3/4, Q(t) inverts it, and
// integral_0^inf 2Q/(1+Q^2)^2 dQ = 1 done in t over [0, 1).
TEST(QSubstitution, MapsQOntoUnitIntervalWithItsJacobian) {
    namespace q = n::q_substitution;
    EXPECT_DOUBLE_EQ(q::t_of_q2(-1.0), 0.5);
    EXPECT_DOUBLE_EQ(q::t_of_q2(-9.0), 0.75);
    EXPECT_EQ(q::t_of_q2(0.0), 0.0);
    for (double Q : {0.01, 0.3, 1.0, 4.0, 50.0}) EXPECT_NEAR(q::q_of_t(q::t_of_q2(-Q * Q)), Q, 1e-13 * Q);
    n::Workspace w(200);
    auto in_t = [](double t) {
        const double Q = q::q_of_t(t);
        return 2.0 * Q / ((1.0 + Q * Q) * (1.0 + Q * Q)) * q::dq_dt(t);
    };
    const n::Integral i = n::integrate(in_t, 0.0, 1.0, 0.0, 1e-12, n::KronrodRule::points31, w);
    EXPECT_EQ(i.status, GSL_SUCCESS);
    EXPECT_NEAR(i.value, 1.0, 1e-11);
}
