// The terms of a fit add up: two constraints and a prior, each quadratic in
// one parameter, minimised together at the weighted mean, with the chi^2,
// ndf, p-value and error that follow in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"

namespace {

using fit::ConstraintTerm;

ConstraintTerm gaussian(const char* name, int points, double centre, double sigma) {
    ConstraintTerm t;
    t.name = name;
    t.points = points;
    t.published = "none";
    t.chi2 = [=](const std::vector<double>& v) { return ((v[0] - centre) / sigma) * ((v[0] - centre) / sigma); };
    t.prediction = [](const std::vector<double>& v) { return std::vector<double>{v[0]}; };
    return t;
}

// chi^2(x) = (x - 1)^2/0.1^2 + (x - 2)^2/0.2^2 + (x/5)^2: weights w = 100,
// 25, 0.04; minimum at sum(w c)/W = 150/125.04, error 1/sqrt(W), chi^2 at
// the minimum sum(w c^2) - (sum w c)^2/W; ndf = 3 + 2 - 1 = 4, and the
// chi^2 distribution of 4 degrees of freedom has Q(x) = exp(-x/2)(1 + x/2).
TEST(Cost, ConstraintsAndPriorAddUp) {
    fit::Fitter f({}, fit::ParameterSet{{"a1", 0.5, 0.05, -10.0, 10.0}}, {},
                  {gaussian("first", 3, 1.0, 0.1), gaussian("second", 2, 2.0, 0.2)});
    f.set_prior([](const std::vector<double>& v) { return (v[0] / 5.0) * (v[0] / 5.0); }, 5.0);
    // The sum at a point, term by term.
    EXPECT_DOUBLE_EQ(f.chi2({1.5}), 25.0 + 6.25 + 0.09);
    EXPECT_DOUBLE_EQ(f.prior({1.5}), 0.09);
    EXPECT_EQ(f.chi2({11.0}), INFINITY);  // outside the range
    const fit::FitResult r = f.fit();
    const double W = 125.04, mean = 150.0 / W, chi2 = 100.0 + 100.0 - 150.0 * 150.0 / W;
    ASSERT_EQ(r.parameters.size(), 1u);
    EXPECT_NEAR(r.parameters[0].value, mean, 1e-6);
    EXPECT_NEAR(r.chi2, chi2, 1e-9);
    EXPECT_NEAR(r.parameters[0].error_hessian, 1.0 / std::sqrt(W), 1e-7);
    EXPECT_NEAR(r.parameters[0].error_minus, 1.0 / std::sqrt(W), 1e-5);
    EXPECT_NEAR(r.parameters[0].error_plus, 1.0 / std::sqrt(W), 1e-5);
    EXPECT_EQ(r.ndf, 4);
    EXPECT_NEAR(r.p_value, std::exp(-chi2 / 2.0) * (1.0 + chi2 / 2.0), 1e-9);
    // Each term's share, and the prior's apart from the data's.
    ASSERT_EQ(r.terms.size(), 2u);
    EXPECT_NEAR(r.terms[0].chi2, 100.0 * (mean - 1.0) * (mean - 1.0), 1e-9);
    EXPECT_NEAR(r.terms[1].chi2, 25.0 * (mean - 2.0) * (mean - 2.0), 1e-9);
    EXPECT_EQ(r.terms[0].bins, 3);
    EXPECT_TRUE(r.prior_used);
    EXPECT_NEAR(r.prior_chi2, 0.04 * mean * mean, 1e-10);
    EXPECT_NEAR(r.data_chi2 + r.prior_chi2, r.chi2, 1e-12);
    EXPECT_EQ(r.terms[1].prediction, (std::vector<double>{r.parameters[0].value}));
}

// A parameter held fixed is not fitted: the terms see its value, ndf counts
// only the free ones.
TEST(Cost, FixedParameterIsSeenButNotFitted) {
    ConstraintTerm both;
    both.name = "both";
    both.points = 4;
    both.chi2 = [](const std::vector<double>& v) {
        return (v[0] - v[1]) * (v[0] - v[1]) / 0.01 + (v[1] - 3.0) * (v[1] - 3.0) / 0.04;
    };
    fit::ParameterSet set{{"a1", 0.0, 0.05, -10.0, 10.0}, {"a2", 0.0, 0.05, -10.0, 10.0}};
    set.fix("a2", 2.0);  // a1 then follows a2: minimum at 2, chi^2 (2 - 3)^2/0.04 = 25
    const fit::FitResult r = fit::Fitter({}, set, {}, {both}).fit(false);
    ASSERT_EQ(r.parameters.size(), 1u);
    EXPECT_EQ(r.parameters[0].name, "a1");
    EXPECT_NEAR(r.parameters[0].value, 2.0, 1e-6);
    EXPECT_NEAR(r.chi2, 25.0, 1e-8);
    EXPECT_EQ(r.ndf, 3);
    EXPECT_NEAR(r.parameters[0].error_hessian, 0.1, 1e-7);
}

// The JSON of a result: the layout of qe_tables fit --json, numbers to ten
// digits, non-finite ones null.
TEST(Cost, ResultAsJson) {
    fit::FitResult r;
    r.parameters.push_back({"m_A", 1.0 / 3.0, NAN, NAN, NAN, 0.0125, 0.2, 5.0, false, false, 1});
    r.chi2 = 2.0;
    r.ndf = 1;
    r.p_value = 0.15729920705028513;
    r.terms.push_back({"anl1982", 2.0, 3, 1.0, {}, "M_A = 1.00 \"dipole\""});
    r.predictions = 7;
    r.evaluations = -1;
    r.profile_errors = false;
    EXPECT_EQ(fit::to_json(r),
              "{\n"
              "  \"parameters\": {\n"
              "    \"m_A\": {\"value\": 0.3333333333, \"error\": null, \"error_minus\": null, \"error_plus\": null, "
              "\"error_hessian\": 0.0125, \"lo\": 0.2, \"hi\": 5, \"open_below\": false, \"open_above\": false, "
              "\"pieces\": 1}\n"
              "  },\n"
              "  \"chi2\": 2,\n"
              "  \"ndf\": 1,\n"
              "  \"p_value\": 0.1572992071,\n"
              "  \"datasets\": [\n"
              "    {\"name\": \"anl1982\", \"chi2\": 2, \"bins\": 3, \"norm\": 1, \"published\": \"M_A = 1.00 "
              "\\\"dipole\\\"\"}\n"
              "  ],\n"
              "  \"other_minima\": [],\n"
              "  \"predictions\": 7,\n"
              "  \"evaluations\": null,\n"
              "  \"errors\": \"hessian\"\n"
              "}\n");
}

}  // namespace
