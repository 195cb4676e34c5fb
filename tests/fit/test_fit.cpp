// Fits recover the parameters of pseudo-data made by the model itself; the
// errors scale as 1/sqrt(N) with the counts; the profile and Hessian errors
// agree where the chi^2 is parabolic.  A chi^2 of closed form (a toy model
// on unit-covariance bins) checks the search of the range: the deeper of two
// valleys, one-sided limits at an edge, a parameter without effect.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "qekit/confront/FreeNucleon.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Setup.h"

namespace {

using namespace confront;
using namespace fit;

constexpr double muon = 0.1056583755;  // GeV, PDG 2024

Dataset shipped(const char* name) {
    return load_dataset(*find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

ModelAt axial_mass_model(const DatasetInfo& info) {
    const Elastic base(info.default_nuclear.c_str(), "Olsson", "zero", "Olsson", "Olsson", 1.0, -1.23, muon, 1.0);
    const int isign = info.isign;
    return [base, isign](const std::vector<double>& v) {
        Elastic m = base;
        m.set_m_A(v[0]);
        return free_nucleon(m, isign);
    };
}

// ANL bins with counts replaced by the model's expectation at m_A = 1.10
// GeV, normalised to `total` events (an Asimov data set).
Dataset asimov_anl(double total) {
    Dataset d = shipped("anl1982");
    const std::vector<double> p = predict(d, axial_mass_model(*d.info)({1.10}));
    double sum = 0.0;
    for (double x : p) sum += x;
    for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = total * p[i] / sum;
    return d;
}

FitResult fit_m_A(const Dataset& d) {
    Fitter f({{&d, axial_mass_model(*d.info)}}, {{"m_A", 1.0, 0.05, 0.3, 3.0}});
    return f.fit();
}

TEST(Fit, RecoversAxialMassOfAsimovDataAndErrorScalesAsInverseRootN) {
    const Dataset small = asimov_anl(2000.0), large = asimov_anl(8000.0);
    const FitResult a = fit_m_A(small), b = fit_m_A(large);
    EXPECT_NEAR(a.parameters[0].value, 1.10, 1e-4);
    EXPECT_NEAR(b.parameters[0].value, 1.10, 1e-4);
    EXPECT_NEAR(a.chi2, 0.0, 1e-6);
    EXPECT_EQ(a.ndf, 48 - 1 - 1);
    // chi2 grows linearly with the counts, so the errors halve for 4 N.
    EXPECT_NEAR(b.parameters[0].error / a.parameters[0].error, 0.5, 0.005);
    EXPECT_NEAR(b.parameters[0].error_hessian / a.parameters[0].error_hessian, 0.5, 0.005);
    // About 0.06 GeV for 2000 events (the published ANL error for 1737 is 0.05).
    EXPECT_GT(a.parameters[0].error, 0.03);
    EXPECT_LT(a.parameters[0].error, 0.10);
}

// Poisson samples of the expectation: the fitted m_A lies within 3 sigma of
// the true value for each sample.
TEST(Fit, RecoversAxialMassOfPoissonSamples) {
    const Dataset mean = asimov_anl(2000.0);
    gsl_rng* rng = gsl_rng_alloc(gsl_rng_mt19937);
    for (unsigned long seed : {1ul, 2ul, 3ul}) {
        gsl_rng_set(rng, seed);
        Dataset sample = mean;
        for (double& n : sample.data.value) n = gsl_ran_poisson(rng, n);
        const FitResult r = fit_m_A(sample);
        EXPECT_LT(std::fabs(r.parameters[0].value - 1.10), 3.0 * r.parameters[0].error) << seed;
    }
    gsl_rng_free(rng);
}

// Hydrogen data replaced by the model at m_A = 1.2 GeV times 0.9: a fit of
// m_A and norm with the full covariance finds both; the chi^2 is nearly
// parabolic there, so the profile and Hessian errors agree.
TEST(Fit, TwoParametersWithCovariance) {
    Dataset d = shipped("minerva2023");
    const ModelAt model = axial_mass_model(*d.info);
    const std::vector<double> p = predict(d, model({1.2}));
    for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = 0.9 * p[i];
    Fitter f({{&d, model}}, {{"m_A", 1.0, 0.05, 0.3, 3.0}, {"norm", 1.0, 0.02, 0.2, 5.0}});
    const FitResult r = f.fit();
    EXPECT_NEAR(r.parameters[0].value, 1.2, 2e-3);
    EXPECT_NEAR(r.parameters[1].value, 0.9, 2e-3);
    EXPECT_NEAR(r.chi2, 0.0, 1e-4);
    EXPECT_EQ(r.ndf, 15 - 2);
    for (const ParameterResult& pr : r.parameters) EXPECT_NEAR(pr.error / pr.error_hessian, 1.0, 0.1) << pr.name;
}

// A fit tells its receiver each stage in order, with counts that match the
// work: the 41 points of the range scan, the 2 n^2 chi^2 evaluations of the
// Hessian (n = 2), the two sides of each profile; and reporting changes no
// number of the result.
TEST(Fit, ReportsItsStagesInOrderWithoutChangingTheResult) {
    struct Recorded : compute::Progress {
        std::vector<std::string> stages;                       // in the order first seen
        std::map<std::string, std::vector<long>> done, total;  // every report of each stage
        void report(const std::string& stage, long d, long t) override {
            if (stages.empty() || stages.back() != stage) stages.push_back(stage);
            done[stage].push_back(d);
            total[stage].push_back(t);
        }
    };
    Dataset d = shipped("minerva2023");
    const ModelAt model = axial_mass_model(*d.info);
    const std::vector<double> p = predict(d, model({1.2}));
    for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = 0.9 * p[i];
    const fit::ParameterSet parameters{{"m_A", 1.0, 0.05, 0.3, 3.0}, {"norm", 1.0, 0.02, 0.2, 5.0}};
    const FitResult quiet = Fitter({{&d, model}}, parameters).fit();
    Recorded recorded;
    Fitter f({{&d, model}}, parameters);
    f.set_progress(&recorded);
    const FitResult r = f.fit();
    EXPECT_EQ(recorded.stages,
              (std::vector<std::string>{"range scan", "minimise", "Hessian", "profile m_A", "profile norm"}));
    const auto distinct = [](std::vector<long> v) {
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    };
    std::vector<long> scan(41);
    for (long j = 0; j < 41; ++j) scan[static_cast<std::size_t>(j)] = j;
    EXPECT_EQ(distinct(recorded.done["range scan"]), scan);
    EXPECT_EQ(distinct(recorded.total["range scan"]), std::vector<long>{41});
    EXPECT_EQ(distinct(recorded.done["Hessian"]), (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(distinct(recorded.total["Hessian"]), std::vector<long>{8});
    for (const char* profile : {"profile m_A", "profile norm"}) {
        EXPECT_EQ(distinct(recorded.done[profile]), (std::vector<long>{0, 1})) << profile;
        EXPECT_EQ(distinct(recorded.total[profile]), std::vector<long>{2}) << profile;
    }
    EXPECT_EQ(r.chi2, quiet.chi2);
    for (std::size_t i = 0; i < r.parameters.size(); ++i) {
        EXPECT_EQ(r.parameters[i].value, quiet.parameters[i].value);
        EXPECT_EQ(r.parameters[i].error, quiet.parameters[i].error);
    }
    EXPECT_EQ(r.predictions, quiet.predictions);
}

// Runs f, failing the whole test program if it has not returned within
// `seconds` (a fit that never ends must fail, not block the suite).
template <class F>
auto within(double seconds, F f) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "the fit did not end within %g s\n", seconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return done.get();
}

// Three unit-covariance bins of a covariance-compared dataset whose model
// is data + (sqrt(c), g1(m_A), g2(m_A)): chi^2(m_A) = c + g1^2 + g2^2 exactly.
struct Toy {
    Dataset dataset;
    std::function<double(double)> g1, g2;
    double c;
};

Dataset unit_bins() {
    Dataset d;
    d.info = find_dataset("minerva2023");  // compared with its covariance
    d.data.lo = {0.1, 0.2, 0.3};
    d.data.hi = {0.2, 0.3, 0.4};
    d.data.value = {1.0, 2.0, 3.0};
    d.data.error = {1.0, 1.0, 1.0};
    d.covariance.n = 3;
    d.covariance.a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return d;
}

ModelAt toy_model(const Toy& toy) {
    return [&toy](const std::vector<double>& v) {
        CrossSection xs;
        const double m = v[0];
        xs.binned = [&toy, m](const Dataset& d) {
            return std::vector<double>{d.data.value[0] + std::sqrt(toy.c), d.data.value[1] + toy.g1(m),
                                       d.data.value[2] + toy.g2(m)};
        };
        return xs;
    };
}

double toy_chi2(const Toy& toy, double m) { return toy.c + toy.g1(m) * toy.g1(m) + toy.g2(m) * toy.g2(m); }

// Minimum of the closed form on a fine log grid in [lo, hi], golden-section refined.
double toy_argmin(const Toy& toy, double lo, double hi) {
    double best = lo;
    for (int i = 0; i <= 200000; ++i) {
        const double m = lo * std::pow(hi / lo, i / 200000.0);
        if (toy_chi2(toy, m) < toy_chi2(toy, best)) best = m;
    }
    return best;
}

// Where the closed form crosses level between a (below) and b (above), by bisection.
double toy_crossing(const Toy& toy, double a, double b, double level) {
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (a + b);
        (toy_chi2(toy, mid) < level ? a : b) = mid;
    }
    return 0.5 * (a + b);
}

constexpr double range_lo = 0.2, range_hi = 5.0;  // GeV, the m_A range of qe_tables fit

// Valleys at m_A = 0.4 and 1.6 GeV, the one at 1.6 deeper by ~0.5, a high
// ridge between: a fit started in the shallow valley must move to the deep
// one, name the shallow one and say that Delta chi2 < 1 is two intervals.
TEST(Fit, FindsTheDeeperValleyAndReportsTheOther) {
    const double x1 = std::log(0.4), x2 = std::log(1.6);
    Toy toy{unit_bins(), [&](double m) { return 30.0 * (std::log(m) - x1) * (std::log(m) - x2); },
            [&](double m) { return 0.5 * (std::log(m) - x2); }, 7.0};
    Fitter f({{&toy.dataset, toy_model(toy)}}, {{"m_A", 0.4, 0.05, range_lo, range_hi}});
    const FitResult r = within(60, [&] { return f.fit(); });
    const double deep = toy_argmin(toy, 1.0, range_hi), shallow = toy_argmin(toy, range_lo, 1.0);
    ASSERT_NEAR(deep, 1.6, 1e-4);
    EXPECT_NEAR(r.parameters[0].value, deep, 1e-4);
    EXPECT_NEAR(r.chi2, 7.0, 1e-8);
    ASSERT_EQ(r.other_minima.size(), 1u);
    EXPECT_NEAR(r.other_minima[0].values[0], shallow, 1e-4);
    EXPECT_NEAR(r.other_minima[0].delta_chi2, toy_chi2(toy, shallow) - 7.0, 1e-6);
    EXPECT_LT(r.other_minima[0].delta_chi2, 1.0);
    EXPECT_EQ(r.parameters[0].pieces, 2);
    // The best valley's own crossings.
    const double below = toy_crossing(toy, deep, 1.0, 8.0), above = toy_crossing(toy, deep, range_hi, 8.0);
    EXPECT_NEAR(r.parameters[0].error_minus, deep - below, 1e-4);
    EXPECT_NEAR(r.parameters[0].error_plus, above - deep, 1e-4);
    EXPECT_FALSE(r.parameters[0].open_below || r.parameters[0].open_above);
}

// The same two valleys with a free normalisation: the profile of norm is
// the lower envelope of the two valleys' branches, chi2_prof(n) = min over
// m_A of sum_i (n p_i(m_A) - d_i)^2, here by a fine grid in m_A refined by
// golden sections; a profile that only follows the best fit's valley lies
// above it wherever the other valley is lower.
TEST(Fit, ProfileFollowsTheLowerValley) {
    const double x1 = std::log(0.4), x2 = std::log(1.6);
    Toy toy{unit_bins(), [&](double m) { return 30.0 * (std::log(m) - x1) * (std::log(m) - x2); },
            [&](double m) { return 0.5 * (std::log(m) - x2); }, 7.0};
    Fitter f({{&toy.dataset, toy_model(toy)}},
             {{"m_A", 1.0, 0.05, range_lo, range_hi}, {"norm", 1.0, 0.02, 0.05, 20.0}});
    const FitResult r = within(120, [&] { return f.fit(); });
    const std::vector<double>& d = toy.dataset.data.value;
    auto chi2 = [&](double m, double n) {
        const double p[3] = {d[0] + std::sqrt(toy.c), d[1] + toy.g1(m), d[2] + toy.g2(m)};
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) sum += (n * p[i] - d[i]) * (n * p[i] - d[i]);
        return sum;
    };
    auto exact_profile = [&](double n) {
        double best = range_lo;
        for (int i = 0; i <= 20000; ++i) {
            const double m = range_lo * std::pow(range_hi / range_lo, i / 20000.0);
            if (chi2(m, n) < chi2(best, n)) best = m;
        }
        double a = best / 1.001, b = best * 1.001;
        for (int i = 0; i < 200; ++i) {
            const double m1 = b - 0.618 * (b - a), m2 = a + 0.618 * (b - a);
            (chi2(m1, n) < chi2(m2, n) ? b : a) = chi2(m1, n) < chi2(m2, n) ? m2 : m1;
        }
        return chi2(0.5 * (a + b), n);
    };
    std::vector<double> best;
    for (const ParameterResult& p : r.parameters) best.push_back(p.value);
    const std::vector<double> at = {0.6, 0.75, 0.9, 1.0, 1.1, 1.25, 1.4};
    const std::vector<double> delta = f.profile(1, at, best, r.chi2);
    for (std::size_t k = 0; k < at.size(); ++k)
        EXPECT_NEAR(delta[k] + r.chi2, exact_profile(at[k]), 1e-5 * (1.0 + exact_profile(at[k]))) << "norm " << at[k];
}

// Delta chi2 < 1 up to an edge: that side is open and the other crossing is
// the one-sided limit; the best fit and its chi^2 are kept.  Minimum inside
// (4.5 GeV) and beyond the range (7 GeV, the best fit at the 5 GeV edge);
// and flat below 0.2 GeV-like edges on the other side.
TEST(Fit, OneSidedLimitsAtTheRangeEdges) {
    struct Case {
        double centre, width;  // chi2 = 3 + ((ln m - ln centre) / width)^2
        double value;          // expected best fit
        bool open_below, open_above;
    };
    const Case cases[] = {
        {4.5, 0.2, 4.5, false, true},
        {7.0, 0.2, range_hi, false, true},
        {0.22, 0.3, 0.22, true, false},
        {1.0, 5.0, 1.0, true, true},
    };
    for (const Case& c : cases) {
        Toy toy{unit_bins(), [&](double m) { return (std::log(m) - std::log(c.centre)) / c.width; },
                [](double) { return 0.0; }, 3.0};
        Fitter f({{&toy.dataset, toy_model(toy)}}, {{"m_A", 1.05, 0.05, range_lo, range_hi}});
        const FitResult r = within(60, [&] { return f.fit(); });
        const ParameterResult& p = r.parameters[0];
        EXPECT_NEAR(p.value, c.value, 1e-4) << c.centre;
        EXPECT_NEAR(r.chi2, toy_chi2(toy, c.value), 1e-7) << c.centre;
        EXPECT_EQ(p.open_below, c.open_below) << c.centre;
        EXPECT_EQ(p.open_above, c.open_above) << c.centre;
        const double level = toy_chi2(toy, c.value) + 1.0;
        if (c.open_below) {
            EXPECT_TRUE(std::isnan(p.error_minus));
        } else {
            EXPECT_NEAR(p.value - p.error_minus, toy_crossing(toy, c.value, range_lo, level), 1e-4);
        }
        if (c.open_above) {
            EXPECT_TRUE(std::isnan(p.error_plus));
        } else {
            EXPECT_NEAR(p.value + p.error_plus, toy_crossing(toy, c.value, range_hi, level), 1e-4);
        }
    }
}

// A model that does not depend on its parameter: refused by name, at once.
TEST(Fit, ParameterWithoutEffectIsRefused) {
    Toy toy{unit_bins(), [](double) { return 0.7; }, [](double) { return 0.0; }, 2.0};
    Fitter f({{&toy.dataset, toy_model(toy)}}, {{"m_A", 5.0, 0.05, range_lo, range_hi}});
    try {
        within(60, [&] { return f.fit(); });
        ADD_FAILURE() << "a flat chi2 was fitted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("does not depend on m_A"), std::string::npos) << e.what();
    }
}

// The callback stops a fit between chi^2 evaluations.
TEST(Fit, InterruptedCallbackStopsTheFit) {
    const Dataset d = shipped("anl1982");
    Fitter f({{&d, axial_mass_model(*d.info)}}, {{"m_A", 1.05, 0.05, range_lo, range_hi}});
    int calls = 0;
    f.set_interrupted([&] { return ++calls == 2; });
    EXPECT_THROW(within(60, [&] { return f.fit(); }), FitInterrupted);
    EXPECT_EQ(calls, 2);
}

// A two-parameter fit whose model throws at any of its predictions (in the
// scan's one-dimensional minimisations or in the simplex of both) passes the
// error on and frees every minimiser it had made: the sanitizer build's leak
// check fails otherwise.
TEST(Fit, ThrowingPredictionReleasesTheMinimisers) {
    const Dataset d = shipped("minerva2023");
    const fit::ParameterSet parameters{{"m_A", 1.05, 0.05, range_lo, range_hi}, {"norm", 1.0, 0.02, 0.2, 5.0}};
    const ModelAt model = axial_mass_model(*d.info);
    int made = 0;
    auto counted = [&](int throw_at) -> ModelAt {
        return [&, throw_at](const std::vector<double>& v) {
            if (++made == throw_at) throw std::runtime_error("prediction refused");
            return model(v);
        };
    };
    within(60, [&] { return Fitter({{&d, counted(0)}}, parameters).fit(); });
    const int predictions = made;
    ASSERT_GT(predictions, 3);
    for (int throw_at = 1; throw_at <= predictions; throw_at += std::max(1, predictions / 12)) {
        made = 0;
        Fitter f({{&d, counted(throw_at)}}, parameters);
        EXPECT_THROW(within(60, [&] { return f.fit(); }), std::runtime_error) << "thrown at prediction " << throw_at;
    }
}

// ANL above 0.2 GeV^2: chi2(m_A) has a valley near 1.0 GeV, where a
// start at 1.05 lands, and a deeper one near 0.37 GeV.  The fit's minimum is
// the lowest point of a fine scan of the chi^2 over the range.
TEST(Fit, AnlAbove02GeV2FitsTheGlobalMinimum) {
    const Dataset d = restrict_q2(shipped("anl1982"), 0.2, 1e4);
    Fitter f({{&d, axial_mass_model(*d.info)}}, {{"m_A", 1.05, 0.05, range_lo, range_hi}});
    const FitResult r = within(120, [&] { return f.fit(); });
    double best = range_lo, best_chi2 = f.chi2({best});
    for (int i = 1; i <= 400; ++i) {
        const double m = range_lo * std::pow(range_hi / range_lo, i / 400.0);
        const double c = f.chi2({m});
        if (c < best_chi2) best = m, best_chi2 = c;
    }
    EXPECT_NEAR(r.parameters[0].value, best, 0.01);  // the fine scan's step is 0.8%
    EXPECT_LE(r.chi2, best_chi2 + 1e-9);
    EXPECT_NEAR(r.parameters[0].value, 0.365, 0.005);
    ASSERT_FALSE(r.other_minima.empty());
    EXPECT_NEAR(r.other_minima[0].values[0], 1.007, 0.005);
    EXPECT_GT(r.other_minima[0].delta_chi2, 1.0);
}

TEST(Fit, RefusedFits) {
    const Dataset anl = shipped("anl1982"), miniboone = shipped("miniboone2010"), minerva = shipped("minerva2023");
    const Dataset one_bin = restrict_q2(anl, 0.475, 0.525);
    Dataset no_events = anl;
    for (double& n : no_events.data.value) n = 0.0;
    const fit::Parameter m_A{"m_A", 1.05, 0.05, range_lo, range_hi}, norm{"norm", 1.0, 0.02, 0.05, 20.0};
    struct Case {
        std::vector<const Dataset*> datasets;
        fit::ParameterSet parameters;
        std::string message;
    };
    const Case cases[] = {
        {{&anl, &anl}, {m_A}, "fit: anl1982 is named twice"},
        {{&miniboone}, {norm}, "norm is not a free parameter of miniboone2010"},
        {{&minerva, &miniboone}, {m_A, norm}, "norm is not a free parameter of miniboone2010"},
        {{&anl}, {m_A, norm}, "norm is not a parameter of shape-only data"},
        {{&one_bin}, {m_A}, "fit: ndf = -1 (1 bin of anl1982"},
        {{&no_events}, {m_A}, "anl1982 holds no events"},
    };
    for (const Case& c : cases) {
        std::vector<fit::DatasetTerm> terms;
        for (const Dataset* d : c.datasets) terms.push_back({d, axial_mass_model(*d->info)});
        try {
            Fitter f(terms, c.parameters);
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Fit, NormOfShapeOnlyDataIsRefused) {
    const Dataset d = shipped("anl1982");
    EXPECT_THROW(Fitter({{&d, axial_mass_model(*d.info)}}, {{"m_A", 1.0, 0.05, 0.3, 3.0}, {"norm", 1, 0.02, 0.2, 5}}),
                 std::invalid_argument);
}

}  // namespace
