// sigma(E) by the three methods: the model's own rules reproduced exactly,
// and the adaptive integral against an independent reference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Config.h"
#include "Integrate.h"

namespace qe_tables {
namespace {

// Reference sigma by composite Simpson with n (even) intervals over the
// allowed Q2 range, in s with Q2 = Q2_lo + (Q2_hi - Q2_lo) s^4.  The
// substitution makes the integrand smooth at Q2 = 0, where the form-factor
// fits go like sqrt(Q2) and the nuclear correction like Q2^0.75.
double simpson_reference(const Elastic& model, int isign, double e_nu, int n) {
    const double Q2_lo = -model.q2_min(e_nu);
    const double Q2_hi = -model.q2_max(e_nu);
    const double range = Q2_hi - Q2_lo;
    auto f = [&](double s) {
        const double s2 = s * s;
        const double Q2 = Q2_lo + range * s2 * s2;
        return model.dsigma_dq2(-Q2, isign, e_nu) * 4.0 * range * s2 * s;
    };
    const double h = 1.0 / n;
    double sum = f(0.0) + f(1.0);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(i * h);
    return sum * h / 3.0;
}

ModelConfig with_lepton(const std::string& lepton) {
    ModelConfig c;
    c.lepton = lepton;
    c.m_l = lepton_mass(lepton);
    return c;
}

struct Case {
    std::string lepton;
    int isign;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.lepton << " isign " << c.isign; }
};

class AdaptiveSigma : public ::testing::TestWithParam<Case> {};

// From just above the threshold to 100 GeV: within rtol of the reference
// (itself checked by halving its step), and within the 0.1% stopping
// tolerance of the model's trapezoid refinement.
TEST_P(AdaptiveSigma, MatchesReferenceAndModelSigma) {
    ModelConfig config = with_lepton(GetParam().lepton);
    Elastic model = config.make_elastic();
    const int isign = GetParam().isign;
    const double threshold = model.e_min();
    const std::vector<double> energies{threshold + 0.001, threshold + 0.05, 0.3, 1.0, 3.0, 10.0, 30.0, 100.0};
    for (double e_nu : energies) {
        if (e_nu <= threshold) continue;
        SCOPED_TRACE("E = " + std::to_string(e_nu));
        const double ref = simpson_reference(model, isign, e_nu, 8000);
        const double ref_half = simpson_reference(model, isign, e_nu, 4000);
        ASSERT_NEAR(ref_half / ref, 1.0, 1e-10) << "reference not converged";
        for (double rtol : {1e-4, 1e-6, 1e-8}) {
            const AdaptiveResult r = sigma_adaptive(model, isign, e_nu, rtol);
            EXPECT_EQ(r.status, 0);
            EXPECT_NEAR(r.sigma / ref, 1.0, rtol) << "rtol " << rtol;
        }
        const double trapezoid = model.sigma(isign, e_nu);
        EXPECT_NEAR(sigma_adaptive(model, isign, e_nu, 1e-6).sigma / trapezoid, 1.0, accur_int);
    }
}

INSTANTIATE_TEST_SUITE_P(Leptons, AdaptiveSigma,
                         ::testing::Values(Case{"e", -1}, Case{"mu", -1}, Case{"tau", -1}, Case{"mu", +1}),
                         [](const auto& info) {
                             return info.param.lepton + (info.param.isign < 0 ? "_neutrino" : "_antineutrino");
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

// The Fermi-gas correction has kinks in Q2; the adaptive rule must still
// converge, and to the value of a fine midpoint sum (the model's sigma_old
// with 20000 intervals is good to a few 1e-4 there).
TEST(AdaptiveSigma, ConvergesWithKinkedNuclearCorrection) {
    ModelConfig c;
    c.nuclear = "Gatto";
    Elastic model = c.make_elastic();
    for (double e_nu : {0.3, 2.0, 20.0}) {
        const AdaptiveResult r = sigma_adaptive(model, -1, e_nu, 1e-6);
        EXPECT_EQ(r.status, 0) << e_nu;
        EXPECT_NEAR(r.sigma / model.sigma_old(-1, e_nu), 1.0, 1e-3) << e_nu;
    }
}

// The counted reproduction is the model's sigma, bit for bit, and its count
// follows the stage structure: 2 ends, then 1, 2, 4, ... new midpoints, so
// 2^(K-1) + 1 evaluations after K stages.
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
}  // namespace qe_tables
