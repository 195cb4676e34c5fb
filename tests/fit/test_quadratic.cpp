// Predictions as quadratic forms in the z-expansion coefficients: the form
// built from 1 + n + n(n+1)/2 exact predictions equals the exact prediction
// at other coefficient points (F_A affine in the coefficients, dsigma/dQ2
// quadratic in F_A and F_P, nuclear factors of Q2 alone); a model that is
// not quadratic (m_A of a dipole, a correction that depends on F_A) is told
// apart, and the fitter then computes every prediction; a fit through the
// forms prints what the fit with every prediction computed prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qekit/confront/FitSetup.h"
#include "qekit/confront/FreeNucleon.h"
#include "qekit/confront/Quadratic.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Setup.h"

namespace {

using namespace confront;
using namespace fit;

constexpr double muon = 0.1056583755;  // GeV, PDG 2024
constexpr double g_A = -1.2723;
const std::vector<double> a_2016{2.30, -0.6, -3.8, 2.3};  // Meyer et al. 2016, deuterium

Dataset shipped(const char* name) {
    return load_dataset(*find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

qekit::ZExpansionShape shape_2016() {
    qekit::ZExpansionShape s;
    s.kmax = 8;
    s.t_cut = 0.1764;
    s.t0 = -0.28;
    s.sum_rules = true;
    return s;
}

Elastic zexp_nucleon(const char* nuclear, const std::vector<double>& a) {
    Elastic e(nuclear, "Olsson", "zero", "Olsson", "Olsson", 1.0, g_A, muon, 1.0);
    e.set_axial(qekit::ZExpansion(shape_2016(), a, g_A), "zexp");
    return e;
}

// The exact prediction of `model` at the coefficients a (the model's values
// vector is a itself).
QuadraticPrediction::Exact exact_of(const Dataset& d, const ModelAt& model, double rtol = 1e-7) {
    PredictOptions o;
    o.rtol = rtol;
    return [&d, model, o](const std::vector<double>& a) { return predict(d, model(a), o); };
}

// Random coefficient points, each a_i uniform in centre_i +- spread.
std::vector<std::vector<double>> random_points(const std::vector<double>& centre, double spread, int count) {
    std::mt19937 generator(20240611);
    std::uniform_real_distribution<double> u(-spread, spread);
    std::vector<std::vector<double>> out;
    for (int k = 0; k < count; ++k) {
        std::vector<double> a = centre;
        for (double& x : a) x += u(generator);
        out.push_back(a);
    }
    return out;
}

std::string printed(double x, int digits) {
    char s[32];
    std::snprintf(s, sizeof s, "%.*g", digits, x);
    return s;
}

Dataset asimov_anl(double events) {
    Dataset d = shipped("anl1982");
    const std::vector<double> p = predict(d, free_nucleon(zexp_nucleon("SinghD", a_2016), d.info->isign));
    double sum = 0.0;
    for (double x : p) sum += x;
    for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = std::round(events * p[i] / sum);
    return d;
}

// The identity at random points across the fit's range, for an event-rate
// shape with the deuteron's SinghD factor, the same with the Gatto factor
// (both functions of Q2 alone), and MINERvA's hydrogen cross-section with
// its muon phase-space cut.  Every prediction to 1e-11 (as the fitter
// takes them for a form): the quadrature's noise is all that separates the
// two.
TEST(QuadraticPrediction, EqualsTheExactPredictionAtRandomCoefficients) {
    struct Case {
        const char* dataset;
        const char* nuclear;
    };
    for (const Case& c : {Case{"anl1982", "SinghD"}, Case{"anl1982", "Gatto"}, Case{"minerva2023", "one"}}) {
        const Dataset d = shipped(c.dataset);
        const ModelAt model = free_nucleon_zexp_at(zexp_nucleon(c.nuclear, a_2016), d.info->isign, {0, 1, 2, 3});
        const double rtol = 1e-11;
        const QuadraticPrediction form(exact_of(d, model, rtol), a_2016, {2.0, 2.0, 2.0, 2.0});
        ASSERT_EQ(form.bins(), d.data.size());
        for (const std::vector<double>& a : random_points(a_2016, 10.0, 5)) {
            const std::vector<double> direct = exact_of(d, model, rtol)(a);
            EXPECT_LT(relative_deviation(form(a), direct), 1e-10) << c.dataset << " " << c.nuclear << " a1 " << a[0];
        }
    }
}

// Models that are not quadratic in the parameter given: m_A of a dipole
// (F_A = g_A / (1 + Q2/m_A^2)^2), and the z expansion with a factor
// 1 + F_A(Q2)^2 / 4 on dsigma/dQ2 (a correction that depends on F_A makes
// the prediction quartic in the coefficients).  Far from the construction
// points the form misses the exact prediction by far more than the
// quadrature's tolerance.
TEST(QuadraticPrediction, ToldApartFromAModelThatIsNotQuadratic) {
    const Dataset d = shipped("anl1982");
    const Elastic dipole("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, g_A, muon, 1.0);
    const ModelAt m_A = free_nucleon_at(dipole, -1, 0);
    const QuadraticPrediction by_m_A(exact_of(d, m_A), {1.05}, {0.24});
    EXPECT_GT(relative_deviation(by_m_A({1.6}), predict(d, m_A({1.6}))), 1e-4);

    const ModelAt quartic = [](const std::vector<double>& a) {
        const qekit::ZExpansion z(shape_2016(), a, g_A);
        CrossSection xs = free_nucleon(zexp_nucleon("SinghD", a), -1);
        // The factor depends on Q2 alone: it scales the energy form too.
        auto factor = [z](double q2) { return 1.0 + 0.25 * z.F_A(q2) * z.F_A(q2); };
        const auto bare = xs.dsigma;
        const auto bare_form = xs.energy_form;
        xs.dsigma = [bare, factor](double q2, double e) { return bare(q2, e) * factor(q2); };
        xs.energy_form = [bare_form, factor](double q2, double e_from) {
            const EnergyForm c = bare_form(q2, e_from);
            const double f = factor(q2);
            return EnergyForm{f * c.c0, f * c.c1, f * c.c2};
        };
        return xs;
    };
    const QuadraticPrediction by_a(exact_of(d, quartic), a_2016, {2.0, 2.0, 2.0, 2.0});
    const std::vector<double> far{5.0, 3.0, -9.0, 6.0};
    EXPECT_GT(relative_deviation(by_a(far), predict(d, quartic(far))), 1e-4);
}

// The fitter's side of the same: a term that declares itself quadratic in
// m_A fails the check, is predicted exactly, and the fit is the one without
// the declaration, digit for digit.
TEST(QuadraticPrediction, FitterComputesEveryPredictionWhenTheCheckFails) {
    const Dataset d = shipped("anl1982");
    const Elastic dipole("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, g_A, muon, 1.0);
    const fit::ParameterSet m_A{{"m_A", 1.05, 0.05, 0.2, 5.0}};
    Fitter declared({{&d, free_nucleon_at(dipole, -1, 0), {0}}}, m_A);
    Fitter plain({{&d, free_nucleon_at(dipole, -1, 0)}}, m_A);
    const FitResult r = declared.fit(false), p = plain.fit(false);
    EXPECT_EQ(r.quadratic_terms, 0);
    EXPECT_EQ(r.parameters[0].value, p.parameters[0].value);
    EXPECT_EQ(r.parameters[0].error_hessian, p.parameters[0].error_hessian);
    EXPECT_EQ(r.chi2, p.chi2);
    // The construction and its three checks were computed before the fit.
    EXPECT_EQ(r.predictions, p.predictions + QuadraticPrediction::predictions_needed(1) + 3);
}

// A model quadratic in a1 near its start (where the form is built) but not
// below a1 = start - 3: there a factor 1 + b Q2, b = 0.3 (start - 3 - a1)^3,
// bends the shape.  Data made by it at a1 = start - 8.  A form checked near
// its construction alone passes, and its best fit (a1 ~ 15, where the model
// is quadratic again) passes too, far from the true minimum; the checks at
// the far corners of the range see the bend, and every prediction is
// computed.
TEST(QuadraticPrediction, ChecksAcrossTheRangeSeeABendFarFromTheStart) {
    const double a1_start = a_2016[0];
    const ModelAt zexp =
        free_nucleon_zexp_at(zexp_nucleon("SinghD", a_2016), -1, {0, std::nullopt, std::nullopt, std::nullopt});
    const ModelAt bent = [zexp, a1_start](const std::vector<double>& v) {
        CrossSection xs = zexp(v);
        const double b = 0.3 * std::pow(std::max(0.0, a1_start - 3.0 - v[0]), 3);
        const auto bare = xs.dsigma;
        const auto bare_form = xs.energy_form;
        xs.dsigma = [bare, b](double q2, double e) { return bare(q2, e) * (1.0 + b * q2); };
        xs.energy_form = [bare_form, b](double q2, double e_from) {
            const EnergyForm c = bare_form(q2, e_from);
            return EnergyForm{(1.0 + b * q2) * c.c0, (1.0 + b * q2) * c.c1, (1.0 + b * q2) * c.c2};
        };
        return xs;
    };
    Dataset d = shipped("anl1982");
    const std::vector<double> p = predict(d, bent({a1_start - 8.0}));
    double sum = 0.0;
    for (double x : p) sum += x;
    for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = std::round(1e4 * p[i] / sum);
    const fit::ParameterSet a1 = zexp_fit_parameters({"a1"}, a_2016);
    Fitter declared({{&d, bent, {0}}}, a1);
    Fitter plain({{&d, bent}}, a1);
    const FitResult r = declared.fit(false), q = plain.fit(false);
    EXPECT_EQ(r.quadratic_terms, 0);
    EXPECT_NEAR(q.parameters[0].value, a1_start - 8.0, 0.5);
    EXPECT_EQ(r.parameters[0].value, q.parameters[0].value);
    EXPECT_EQ(r.chi2, q.chi2);
}

// The check at the best fit: a model that changes its shape (a factor
// 1 + Q2/2) once the form and its three checks have been computed (the
// first 6 predictions of a one-parameter fit).  The form misses the exact
// prediction at the best fit, and the fit is made again with every
// prediction computed: the fit of the changed model, digit for digit.
TEST(QuadraticPrediction, FitIsMadeAgainWhenTheBestFitMissesTheForm) {
    const ModelAt zexp =
        free_nucleon_zexp_at(zexp_nucleon("SinghD", a_2016), -1, {0, std::nullopt, std::nullopt, std::nullopt});
    auto shaped = [zexp](const std::vector<double>& v) {
        CrossSection xs = zexp(v);
        const auto bare = xs.dsigma;
        const auto bare_form = xs.energy_form;
        xs.dsigma = [bare](double q2, double e) { return bare(q2, e) * (1.0 + 0.5 * q2); };
        xs.energy_form = [bare_form](double q2, double e_from) {
            const EnergyForm c = bare_form(q2, e_from);
            const double f = 1.0 + 0.5 * q2;
            return EnergyForm{f * c.c0, f * c.c1, f * c.c2};
        };
        return xs;
    };
    auto calls = std::make_shared<int>(0);
    const ModelAt changing = [zexp, shaped, calls](const std::vector<double>& v) {
        return ++*calls <= QuadraticPrediction::predictions_needed(1) + 3 ? zexp(v) : shaped(v);
    };
    const Dataset d = asimov_anl(1e4);
    const fit::ParameterSet a1 = zexp_fit_parameters({"a1"}, a_2016);
    Fitter declared({{&d, changing, {0}}}, a1);
    Fitter plain({{&d, shaped}}, a1);
    const FitResult r = declared.fit(false), q = plain.fit(false);
    EXPECT_EQ(r.quadratic_terms, 0);
    EXPECT_EQ(r.parameters[0].value, q.parameters[0].value);
    EXPECT_EQ(r.chi2, q.chi2);
    EXPECT_GT(*calls, QuadraticPrediction::predictions_needed(1) + 4);
}

// One dataset, two coefficients (a3, a4 held), the prior on: the fit through
// the forms prints the values (6 digits), the profile and Hessian errors (3
// digits) and the chi2 (6 digits) of the fit with every prediction
// computed, at a small fraction of the predictions; and where the chi2 is
// close to parabolic the Hessian error squared is the profile's.
TEST(QuadraticPrediction, FitThroughTheFormsPrintsTheDirectFitsDigits) {
    const Dataset d = asimov_anl(1e4);
    const fit::ParameterSet parameters = zexp_fit_parameters({"a1", "a2"}, {2.0, 0.0, -3.8, 2.3});
    const Places index = zexp_places(parameters, 4);
    const Elastic start = zexp_nucleon("SinghD", {2.0, 0.0, -3.8, 2.3});
    auto prior = [](const std::vector<double>& v) {
        return zexp_prior(shape_2016(), g_A, {v[0], v[1], a_2016[2], a_2016[3]}, 5.0);
    };
    Fitter fast({zexp_fit_term(&d, start, -1, index)}, parameters);
    Fitter direct({zexp_fit_term(&d, start, -1, index)}, parameters);
    direct.use_quadratic_forms(false);
    fast.set_prior(prior, 5.0);
    direct.set_prior(prior, 5.0);
    const FitResult f = fast.fit(true), s = direct.fit(true);
    EXPECT_EQ(f.quadratic_terms, 1);
    EXPECT_EQ(s.quadratic_terms, 0);
    EXPECT_LT(f.quadratic_deviation, 1e-9);
    for (std::size_t i = 0; i < 2; ++i) {
        const ParameterResult &a = f.parameters[i], &b = s.parameters[i];
        EXPECT_EQ(printed(a.value, 6), printed(b.value, 6)) << a.name;
        EXPECT_EQ(printed(a.error_minus, 3), printed(b.error_minus, 3)) << a.name;
        EXPECT_EQ(printed(a.error_plus, 3), printed(b.error_plus, 3)) << a.name;
        EXPECT_EQ(printed(a.error_hessian, 3), printed(b.error_hessian, 3)) << a.name;
        EXPECT_NEAR(a.error_hessian * a.error_hessian / (a.error_minus * a.error_plus), 1.0, 0.1) << a.name;
    }
    EXPECT_EQ(printed(f.chi2, 6), printed(s.chi2, 6));
    EXPECT_EQ(printed(f.prior_chi2, 6), printed(s.prior_chi2, 6));
    for (std::size_t b = 0; b < d.data.size(); ++b)
        EXPECT_EQ(printed(f.terms[0].prediction[b], 6), printed(s.terms[0].prediction[b], 6)) << "bin " << b;
    // 6 for the form, 3 checks, 1 at the best fit.
    EXPECT_EQ(f.predictions, QuadraticPrediction::predictions_needed(2) + 4);
    EXPECT_GT(s.predictions, 20 * f.predictions);
}

// norm beside a coefficient (MINERvA's hydrogen cross-section, its full
// covariance, no prior): the forms take the coefficient alone, norm stays
// the fitter's factor, and the fit prints the direct fit's digits.
TEST(QuadraticPrediction, NormStaysTheFittersFactor) {
    const Dataset d = shipped("minerva2023");
    const fit::ParameterSet parameters = zexp_fit_parameters({"a1", "norm"}, a_2016);
    const Elastic start = zexp_nucleon("one", a_2016);
    Fitter fast({zexp_fit_term(&d, start, d.info->isign, zexp_places(parameters, 4))}, parameters);
    Fitter direct({zexp_fit_term(&d, start, d.info->isign, zexp_places(parameters, 4))}, parameters);
    direct.use_quadratic_forms(false);
    const FitResult f = fast.fit(true), s = direct.fit(true);
    EXPECT_EQ(f.quadratic_terms, 1);
    for (std::size_t i = 0; i < 2; ++i) {
        const ParameterResult &a = f.parameters[i], &b = s.parameters[i];
        EXPECT_EQ(printed(a.value, 6), printed(b.value, 6)) << a.name;
        EXPECT_EQ(printed(a.error_minus, 3), printed(b.error_minus, 3)) << a.name;
        EXPECT_EQ(printed(a.error_plus, 3), printed(b.error_plus, 3)) << a.name;
        EXPECT_EQ(printed(a.error_hessian, 3), printed(b.error_hessian, 3)) << a.name;
    }
    EXPECT_EQ(printed(f.chi2, 6), printed(s.chi2, 6));
    EXPECT_EQ(f.predictions, QuadraticPrediction::predictions_needed(1) + 4);
}

// Hessian errors alone: the profile's fields are NaN, the Hessian's and the
// minimum are those of the fit with profiles, and the JSON says so.
TEST(QuadraticPrediction, HessianErrorsAlone) {
    const Dataset d = asimov_anl(1e4);
    const fit::ParameterSet parameters = zexp_fit_parameters({"a1", "a2"}, {2.0, 0.0, -3.8, 2.3});
    const Elastic start = zexp_nucleon("SinghD", {2.0, 0.0, -3.8, 2.3});
    Fitter hessian({zexp_fit_term(&d, start, -1, zexp_places(parameters, 4))}, parameters);
    Fitter profile({zexp_fit_term(&d, start, -1, zexp_places(parameters, 4))}, parameters);
    const FitResult h = hessian.fit(false), p = profile.fit(true);
    EXPECT_FALSE(h.profile_errors);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::isnan(h.parameters[i].error));
        EXPECT_TRUE(std::isnan(h.parameters[i].error_minus));
        EXPECT_TRUE(std::isnan(h.parameters[i].error_plus));
        EXPECT_EQ(h.parameters[i].value, p.parameters[i].value);
        EXPECT_EQ(h.parameters[i].error_hessian, p.parameters[i].error_hessian);
        EXPECT_TRUE(std::isfinite(p.parameters[i].error));
    }
    const std::string json = fit::to_json(h);
    EXPECT_NE(json.find("\"error\": null, \"error_minus\": null, \"error_plus\": null, \"error_hessian\": 0."),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"errors\": \"hessian\""), std::string::npos) << json;
    EXPECT_EQ(fit::to_json(p).find("\"errors\""), std::string::npos);
}

}  // namespace
