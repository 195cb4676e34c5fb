// sigma(E) by the three methods: the model's own rules reproduced exactly,
// and the adaptive integral against an independent reference.
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/Integrate.h"

namespace compute {
namespace {

// Reference sigma = integral of dsigma/dQ2 2Q dQ from Q_lo to Q_hi, by
// composite 20-point Gauss-Legendre (GSL's fixed table) on pieces split at
// `breaks` (kinks of the integrand) and at 1, 3, 10, 30 GeV, each piece
// mapped by Q = a + (b - a) u^2 so that powers of Q at the lower end (the
// SinghD correction goes like Q^1.5 at Q = 0) become smooth in u, and cut
// into n equal parts in u.  Independent of the adaptive rule's variable,
// rule and subdivision.
double gauss_reference(const Elastic& model, int isign, double e_nu, const std::vector<double>& breaks, int n) {
    const double Q_lo = std::sqrt(-model.q2_min(e_nu));
    const double Q_hi = std::sqrt(-model.q2_max(e_nu));
    std::vector<double> edges{Q_lo};
    std::vector<double> inner = breaks;
    for (double Q : {1.0, 3.0, 10.0, 30.0}) inner.push_back(Q);
    std::sort(inner.begin(), inner.end());
    for (double Q : inner)
        if (Q > Q_lo && Q < Q_hi) edges.push_back(Q);
    edges.push_back(Q_hi);
    gsl_integration_glfixed_table* table = gsl_integration_glfixed_table_alloc(20);
    long double sum = 0.0L;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const double a = edges[k], b = edges[k + 1];
        for (int i = 0; i < n; ++i) {
            const double u0 = static_cast<double>(i) / n, u1 = static_cast<double>(i + 1) / n;
            for (std::size_t j = 0; j < table->n; ++j) {
                double u, w;
                gsl_integration_glfixed_point(u0, u1, j, &u, &w, table);
                const double Q = a + (b - a) * u * u;
                const double dQ_du = 2.0 * (b - a) * u;
                sum += static_cast<long double>(w * model.dsigma_dq2(-(Q * Q), isign, e_nu) * 2.0 * Q * dQ_du);
            }
        }
    }
    gsl_integration_glfixed_table_free(table);
    return static_cast<double>(sum);
}

// Where the Fermi-gas correction of 20 protons and 30 neutrons (k_F = 0.3
// GeV) changes form: |q| = k_F (u -+ v)/2 with u = (2N/A)^(1/3), v = (2Z/A)^(1/3).
std::vector<double> gatto_kinks() {
    const double u = std::cbrt(60.0 / 50.0), v = std::cbrt(40.0 / 50.0);
    return {0.3 * (u - v) / 2.0, 0.3 * (u + v) / 2.0};
}

ModelConfig with_lepton(const std::string& lepton) {
    ModelConfig c;
    c.lepton = lepton;
    c.m_l = lepton_mass(lepton);
    return c;
}

struct Case {
    std::string nuclear, lepton;
    int isign;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.nuclear << " " << c.lepton << " " << c.isign; }
};

class AdaptiveSigma : public ::testing::TestWithParam<Case> {};

// From just above the threshold to 1e4 GeV: within rtol of the reference
// (itself checked by halving its step) at rtol 1e-6 and 1e-8, so a fault of
// 1e-6 in the integral fails.
TEST_P(AdaptiveSigma, MatchesAnIndependentAccurateIntegral) {
    ModelConfig config = with_lepton(GetParam().lepton);
    config.nuclear = GetParam().nuclear;
    Elastic model = config.make_elastic();
    const int isign = GetParam().isign;
    const std::vector<double> breaks = config.nuclear == "Gatto" ? gatto_kinks() : std::vector<double>{};
    const double threshold = model.e_min();
    for (double e_nu : {threshold + 0.001, threshold + 0.05, 0.3, 1.0, 3.0, 10.0, 100.0, 1e3, 1e4}) {
        if (e_nu <= threshold) continue;
        SCOPED_TRACE("E = " + std::to_string(e_nu));
        const double ref = gauss_reference(model, isign, e_nu, breaks, 48);
        ASSERT_NEAR(gauss_reference(model, isign, e_nu, breaks, 24) / ref, 1.0, 1e-11) << "reference not converged";
        for (double rtol : {1e-6, 1e-8}) {
            const AdaptiveResult r = sigma_adaptive(model, isign, e_nu, rtol);
            EXPECT_EQ(r.status, 0);
            EXPECT_NEAR(r.sigma / ref, 1.0, rtol) << "rtol " << rtol;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, AdaptiveSigma,
                         ::testing::Values(Case{"SinghD", "e", -1}, Case{"SinghD", "mu", -1}, Case{"SinghD", "tau", -1},
                                           Case{"SinghD", "mu", +1}, Case{"one", "e", +1}, Case{"one", "tau", -1},
                                           Case{"Gatto", "mu", -1}, Case{"Gatto", "e", +1}, Case{"Gatto", "tau", +1}),
                         [](const auto& info) {
                             return info.param.nuclear + "_" + info.param.lepton +
                                    (info.param.isign < 0 ? "_neutrino" : "_antineutrino");
                         });

TEST(AdaptiveSigma, ZeroAtAndBelowThreshold) {
    const Elastic tau = with_lepton("tau").make_elastic();
    for (double e_nu : {0.5, tau.e_min()}) {
        const AdaptiveResult r = sigma_adaptive(tau, -1, e_nu, 1e-6);
        EXPECT_EQ(r.sigma, 0.0);
        EXPECT_EQ(r.calls, 0);
        EXPECT_EQ(r.status, 0);
    }
}

// The counted reproduction is the model's sigma, bit for bit, and its count
// follows the stage structure: 2 ends, then 1, 2, 4, ... new midpoints, so
// 2^(K-1) + 1 evaluations after K stages, and the confirming stage K + 1:
// 2^K + 1.
TEST(TrapezoidCount, ReproducesModelSigmaAndCountsStages) {
    for (const std::string lepton : {"e", "tau"}) {
        ModelConfig config = with_lepton(lepton);
        Elastic model = config.make_elastic();
        Elastic counted_model = config.make_elastic();
        for (double e_nu : {0.2, 1.0, 10.0, 100.0}) {
            if (e_nu <= model.e_min()) continue;
            long calls = 0;
            bool converged = false;
            const double counted = sigma_trapezoid_counted(counted_model, -1, e_nu, calls, converged);
            EXPECT_EQ(counted, model.sigma(-1, e_nu)) << lepton << " " << e_nu;
            EXPECT_TRUE(converged);
            const long intervals = calls - 1;
            EXPECT_GT(intervals, 0);
            EXPECT_EQ(intervals & (intervals - 1), 0) << "calls = " << calls << " is not 2^k + 1";
        }
    }
    // Where two stages agree falsely (both some 18% low), the confirmation
    // goes on refining: the same double as the model's sigma, within 0.1% of
    // the 20000-interval midpoint sum (itself within 1e-4 of the integral).
    Elastic model = ModelConfig{}.make_elastic();
    Elastic counted_model = ModelConfig{}.make_elastic();
    for (double e_nu : {1.756395481, 5.179474679, 36.08100612}) {
        long calls = 0;
        bool converged = false;
        const double counted = sigma_trapezoid_counted(counted_model, -1, e_nu, calls, converged);
        EXPECT_EQ(counted, model.sigma(-1, e_nu)) << e_nu;
        EXPECT_TRUE(converged);
        EXPECT_NEAR(counted, model.sigma_old(-1, e_nu), 1e-3 * counted) << e_nu;
    }
}

// The speed claim of the benchmarks, held here too: at 10 GeV the adaptive
// integral at 1e-6 needs at least 50 times fewer dsigma_dq2 calls.
TEST(TrapezoidCount, AdaptiveUsesFiftyTimesFewerCallsAtTenGeV) {
    Elastic model = ModelConfig{}.make_elastic();
    long trapezoid_calls = 0;
    bool converged = false;
    sigma_trapezoid_counted(model, -1, 10.0, trapezoid_calls, converged);
    const AdaptiveResult r = sigma_adaptive(model, -1, 10.0, 1e-6);
    EXPECT_GE(trapezoid_calls, 50 * r.calls) << trapezoid_calls << " vs " << r.calls;
}

}  // namespace
}  // namespace compute
