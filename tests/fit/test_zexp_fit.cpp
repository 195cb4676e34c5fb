// Fits of the z-expansion coefficients of F_A: pseudo-data made from known
// coefficients fit back to them; the Gaussian prior on every coefficient
// past a_0 (the sum rules' ones included) has the minimum of the linear
// least-squares problem solved here with the constraints written out; the
// Hessian covariance agrees with the Delta chi^2 = 1 profile; the derived
// axial radius is the published one for the 2016 deuterium coefficients and
// unphysical results are flagged.
#include <gsl/gsl_linalg.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "qekit/confront/FitSetup.h"
#include "qekit/confront/FreeNucleon.h"
#include "qekit/confront/Places.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Setup.h"

namespace {

using namespace confront;
using namespace fit;

constexpr double muon = 0.1056583755;  // GeV, PDG 2024
constexpr double g_A = -1.2723;
constexpr double t_cut_2016 = 0.1764, t0_2016 = -0.28;  // GeV^2, Meyer et al. 2016
const std::vector<double> a_2016{2.30, -0.6, -3.8, 2.3};

Dataset shipped(const char* name) {
    return load_dataset(*find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

qekit::ZExpansionShape shape_2016() {
    qekit::ZExpansionShape s;
    s.kmax = 8;
    s.t_cut = t_cut_2016;
    s.t0 = t0_2016;
    s.sum_rules = true;
    return s;
}

Elastic zexp_nucleon(const char* nuclear, const qekit::ZExpansionShape& shape, const std::vector<double>& a) {
    Elastic e(nuclear, "Olsson", "zero", "Olsson", "Olsson", 1.0, g_A, muon, 1.0);
    e.set_axial(qekit::ZExpansion(shape, a, g_A), "zexp");
    return e;
}

fit::ParameterSet coefficients(std::size_t n, const std::vector<double>& start) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= n; ++i) names.push_back("a" + std::to_string(i));
    return zexp_fit_parameters(names, start);
}

std::function<double(const std::vector<double>&)> prior_of(const qekit::ZExpansionShape& shape, double width) {
    return [shape, width](const std::vector<double>& v) { return zexp_prior(shape, g_A, v, width); };
}

// Data equal to the model's expectation at the 2016 coefficients, fitted
// from other start values without a prior: the fit returns the coefficients.
// A deuterium event-rate shape (Poisson, normalisation profiled; 10^6 events
// so that the chi^2 is steep in every direction) and MINERvA's hydrogen
// cross-section with its covariance.
TEST(ZexpFit, AsimovDataFitBackToTheirCoefficients) {
    for (const char* name : {"anl1982", "minerva2023"}) {
        Dataset d = shipped(name);
        const Elastic truth = zexp_nucleon(d.info->default_nuclear.c_str(), shape_2016(), a_2016);
        const std::vector<double> p = predict(d, free_nucleon(truth, d.info->isign));
        double sum = 0.0;
        for (double x : p) sum += x;
        const bool counts = d.info->observable == Observable::event_rate;
        for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = counts ? 1e6 * p[i] / sum : p[i];
        const std::vector<double> start{2.0, 0.0, -2.0, 1.0};
        const fit::ParameterSet parameters = coefficients(4, start);
        const Elastic base = zexp_nucleon(d.info->default_nuclear.c_str(), shape_2016(), start);
        Fitter f({{&d, free_nucleon_zexp_at(base, d.info->isign, zexp_places(parameters, 4))}}, parameters);
        const FitResult r = f.fit(false);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(r.parameters[i].value, a_2016[i], 1e-4) << name << " a" << i + 1;
        EXPECT_NEAR(r.chi2, 0.0, 1e-6) << name;
    }
}

// The minimum of sum_{k=1}^{8} a_k^2 under the five linear conditions of the
// expansion (F_A(0) = g_A and sum_k k^(n) a_k = 0 for n = 0..3, the falling
// factorials), by Lagrange multipliers: the 14 x 14 system
//   [2 D  C^T] [a     ]   [0]
//   [C    0  ] [lambda] = [b],  D = diag(0, 1, ..., 1).
TEST(ZexpFit, PriorAloneHasTheLeastSquaresMinimum) {
    const qekit::ZExpansionShape shape = shape_2016();
    const double w = 5.0;
    const double s0 = std::sqrt(shape.t_cut), c = std::sqrt(shape.t_cut - shape.t0);
    const double z0 = (s0 - c) / (s0 + c);
    constexpr int K = 9, C = 5, N = K + C;
    gsl_matrix* m = gsl_matrix_calloc(N, N);
    gsl_vector* rhs = gsl_vector_calloc(N);
    for (int k = 1; k < K; ++k) gsl_matrix_set(m, k, k, 2.0);
    for (int k = 0; k < K; ++k) {
        double row[C] = {std::pow(z0, k), 1.0, double(k), double(k) * (k - 1), double(k) * (k - 1) * (k - 2)};
        for (int j = 0; j < C; ++j) {
            gsl_matrix_set(m, K + j, k, row[j]);
            gsl_matrix_set(m, k, K + j, row[j]);
        }
    }
    gsl_vector_set(rhs, K, g_A);
    gsl_permutation* perm = gsl_permutation_alloc(N);
    gsl_vector* x = gsl_vector_alloc(N);
    int sign = 0;
    ASSERT_EQ(gsl_linalg_LU_decomp(m, perm, &sign), 0);
    ASSERT_EQ(gsl_linalg_LU_solve(m, perm, rhs, x), 0);
    std::vector<double> a(K), free(4);
    double minimum = 0.0;
    for (int k = 0; k < K; ++k) a[k] = gsl_vector_get(x, k);
    for (int k = 1; k < K; ++k) minimum += (a[k] / w) * (a[k] / w);
    for (int i = 0; i < 4; ++i) free[i] = a[i + 1];
    gsl_matrix_free(m);
    gsl_vector_free(rhs);
    gsl_vector_free(x);
    gsl_permutation_free(perm);

    // The objective itself: its value there, and a vanishing gradient
    // (central differences of a quadratic are exact up to rounding).
    EXPECT_NEAR(zexp_prior(shape, g_A, free, w), minimum, 1e-8 * (1.0 + minimum));
    for (int i = 0; i < 4; ++i) {
        std::vector<double> up = free, down = free;
        up[i] += 1e-3;
        down[i] -= 1e-3;
        EXPECT_NEAR((zexp_prior(shape, g_A, up, w) - zexp_prior(shape, g_A, down, w)) / 2e-3, 0.0, 1e-8) << i;
    }
    // Width 0: no prior at all.
    EXPECT_EQ(zexp_prior(shape, g_A, a_2016, 0.0), 0.0);

    // The fitter with the prior and data that cannot tell the coefficients
    // apart (a model that ignores them and its own prediction as data):
    // its minimum is the prior's.
    Dataset d = shipped("minerva2023");
    const Elastic fixed = zexp_nucleon("one", shape, a_2016);
    d.data.value = predict(d, free_nucleon(fixed, d.info->isign));
    const fit::ParameterSet parameters = coefficients(4, a_2016);
    const int isign = d.info->isign;
    Fitter f({{&d, [fixed, isign](const std::vector<double>&) { return free_nucleon(fixed, isign); }}}, parameters);
    f.set_prior(prior_of(shape, w), w);
    const FitResult r = f.fit(false);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.parameters[i].value, free[i], 1e-4) << "a" << i + 1;
    EXPECT_NEAR(r.prior_chi2, minimum, 1e-8);
    EXPECT_NEAR(r.data_chi2, 0.0, 1e-9);
    EXPECT_NEAR(r.chi2, r.data_chi2 + r.prior_chi2, 1e-12);
}

// The prior on the ratios a_k/a_0: a Gaussian of width w |a_0|, a_0 =
// F_A(Q2 = -t0) at the start.  Every coefficient is linear and homogeneous
// in (g_A, a_1..a_N) jointly (the conditions are linear with g_A on the
// right), so scaling g_A and the start by c scales the width by c, and the
// prior of coefficients scaled by c does not change, while the prior on the
// coefficients themselves (scale one) grows by c^2.
TEST(ZexpFit, PriorOnTheRatiosToA0) {
    const qekit::ZExpansionShape shape = shape_2016();
    constexpr double w = 5.0, c = 1.7;
    std::vector<double> scaled;
    for (double a : a_2016) scaled.push_back(c * a);
    const double a0 = qekit::ZExpansion(shape, a_2016, g_A).F_A(-t0_2016);
    const double width = zexp_prior_width(shape, g_A, a_2016, w, PriorScale::a0);
    EXPECT_NEAR(width, w * std::fabs(a0), 1e-12);
    EXPECT_EQ(zexp_prior_width(shape, g_A, a_2016, w, PriorScale::one), w);
    const double scaled_width = zexp_prior_width(shape, c * g_A, scaled, w, PriorScale::a0);
    EXPECT_NEAR(scaled_width, c * width, 1e-12);
    const double ratio = zexp_prior(shape, g_A, a_2016, width);
    EXPECT_NEAR(zexp_prior(shape, c * g_A, scaled, scaled_width), ratio, 1e-12 * ratio);
    EXPECT_NEAR(zexp_prior(shape, c * g_A, scaled, w), c * c * zexp_prior(shape, g_A, a_2016, w), 1e-10);
    // F_A(0) = 0 and a_1..a_4 = 0 make every coefficient 0: no ratio to bound.
    EXPECT_THROW(zexp_prior_width(shape, 0.0, {0.0, 0.0, 0.0, 0.0}, w, PriorScale::a0), std::invalid_argument);

    EXPECT_EQ(prior_scale_of("a0"), PriorScale::a0);
    EXPECT_EQ(prior_scale_of("one"), PriorScale::one);
    EXPECT_THROW(prior_scale_of("A0"), std::invalid_argument);
}

// Where the chi^2 is close to parabolic (Asimov data of 10^4 events, two
// coefficients, the prior keeping the others' directions bounded) the
// Hessian covariance's diagonal is the square of the Delta chi^2 = 1
// profile error, and the covariance is symmetric.
TEST(ZexpFit, HessianCovarianceAgreesWithTheProfile) {
    Dataset d = shipped("anl1982");
    const Elastic truth = zexp_nucleon(d.info->default_nuclear.c_str(), shape_2016(), a_2016);
    const std::vector<double> p = predict(d, free_nucleon(truth, d.info->isign));
    double sum = 0.0;
    for (double x : p) sum += x;
    for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = 1e4 * p[i] / sum;
    const fit::ParameterSet parameters = zexp_fit_parameters({"a1", "a2"}, a_2016);
    Fitter f({{&d, free_nucleon_zexp_at(truth, d.info->isign, zexp_places(parameters, 4))}}, parameters);
    f.set_prior(
        [](const std::vector<double>& v) {
            return zexp_prior(shape_2016(), g_A, {v[0], v[1], a_2016[2], a_2016[3]}, 5.0);
        },
        5.0);
    const FitResult r = f.fit(true);
    ASSERT_EQ(r.covariance.size(), 4u);
    EXPECT_DOUBLE_EQ(r.covariance[1], r.covariance[2]);
    for (std::size_t i = 0; i < 2; ++i) {
        const ParameterResult& pr = r.parameters[i];
        ASSERT_FALSE(pr.open_below || pr.open_above) << pr.name;
        EXPECT_NEAR(std::sqrt(r.covariance[i * 3]) / pr.error, 1.0, 0.1) << pr.name;
        EXPECT_NEAR(pr.error_minus / pr.error_plus, 1.0, 0.1) << pr.name;
    }
}

// r_A^2 = -(6/g_A) dF_A/dQ2(0): the 2016 deuterium coefficients give the
// paper's 0.46 fm^2 (0.465 in data/form_factor_parameters.md); a one-term
// expansion without sum rules, F_A = g_A + a_1 (z - z0), has
// r_A^2 = -(6/g_A) a_1 dz/dQ2(0) (hbar c)^2 with
// dz/dQ2 = sqrt(t_cut - t0) / (sqrt(t_cut + Q2) (sqrt(t_cut + Q2) + sqrt(t_cut - t0))^2);
// its sign follows a_1 and F_A crosses zero where a_1 (z - z0) = -g_A.
TEST(ZexpFit, DerivedRadiusAndUnphysicalFlags) {
    const qekit::ZExpansionShape s2016 = shape_2016();
    const Elastic nucleon = zexp_nucleon("one", s2016, a_2016);
    const ZexpDerived d = zexp_derived(nucleon, a_2016, {0, 1, 2, 3}, std::vector<double>(16, 0.0), 4);
    ASSERT_EQ(d.quantities.at(0).name, "r_A2");
    EXPECT_NEAR(d.quantities[0].value, 0.46, 0.005);
    EXPECT_NEAR(d.quantities[0].value, 0.465, 0.0005);
    EXPECT_TRUE(d.unphysical.empty());

    qekit::ZExpansionShape one = s2016;
    one.kmax = 1;
    one.sum_rules = false;
    const double s0 = std::sqrt(one.t_cut), c = std::sqrt(one.t_cut - one.t0);
    const double dz = c / (s0 * (s0 + c) * (s0 + c));
    struct Case {
        double a1;
        bool negative_radius, sign_change;
    };
    // z - z0 runs from 0 to 0.683 over 0..3 GeV^2 at these t_cut, t0, so
    // a_1 = 3 crosses zero (at z - z0 = 0.424) and a_1 = 1.5 does not.
    for (const Case& k : {Case{-1.0, true, false}, Case{1.5, false, false}, Case{3.0, false, true}}) {
        const ZexpDerived r = zexp_derived(zexp_nucleon("one", one, {k.a1}), {k.a1}, {0}, {0.04}, 1);
        const double r_A2 = -6.0 / g_A * k.a1 * dz * hbar_c * hbar_c;
        EXPECT_NEAR(r.quantities[0].value, r_A2, 1e-12) << k.a1;
        // Linear in a_1: the error is |r_A^2 / a_1| sigma(a_1), sigma = 0.2.
        EXPECT_NEAR(r.quantities[0].error, std::fabs(r_A2 / k.a1) * 0.2, 1e-9) << k.a1;
        bool radius = false, sign = false;
        for (const std::string& u : r.unphysical) {
            radius |= u.find("unphysical: r_A^2") == 0;
            sign |= u.find("unphysical: F_A changes sign") == 0;
        }
        EXPECT_EQ(radius, k.negative_radius) << k.a1;
        EXPECT_EQ(sign, k.sign_change) << k.a1;
    }
}

// The total cross-section at 1 GeV agrees with the model's own trapezoid
// integration (to its 0.1% tolerance).
TEST(ZexpFit, DerivedCrossSectionIsTheIntegralOfDsigma) {
    Elastic nucleon = zexp_nucleon("one", shape_2016(), a_2016);
    const ZexpDerived d = zexp_derived(nucleon, a_2016, Places(4), {}, 0);  // none fitted
    ASSERT_EQ(d.quantities.back().name, "sigma_numu_n_1GeV");
    EXPECT_NEAR(d.quantities.back().value / nucleon.sigma(-1, 1.0), 1.0, 2e-3);
}

// A face that names every field "FIELD" or "FIELD VALUE" and spells the
// model's choices as the command line does.
std::string plain_subject(const Problem& p) {
    const std::string field = p.field == Field::free ? "free" : p.field == Field::model ? "model" : "other";
    return p.value.empty() ? field : field + " " + p.value;
}
// The model's choices as the command line spells them.
std::string dashed_choice(fields::Field field, const std::string& value) {
    return "--" + std::string(fields::keyword_of(field)) + " " + value;
}
const fields::Spelling command_line{fields::keyword_of, dashed_choice, "--nuclear rfg", "--axial zexp",
                                    "--axial FILE.json"};
const Spelling plain{plain_subject, &command_line};

// The refusals name the field (free; the model's zexp_a for a start out of
// range), never an option.
TEST(ZexpFit, RefusedParameters) {
    struct Case {
        std::vector<std::string> free;
        const char* message;
    };
    for (const Case& c : {Case{{"m_A"}, "free: m_A is not a parameter of --axial zexp"},
                          Case{{"a5"}, "free: 'a5' is not a parameter of this --axial zexp"},
                          Case{{"a1", "a1"}, "free names a1 twice"}, Case{{"b1"}, "free: 'b1' is not"}}) {
        try {
            zexp_fit_parameters(c.free, a_2016);
            ADD_FAILURE() << c.message;
        } catch (const Refused& e) {
            EXPECT_EQ(e.problem.field, Field::free);
            EXPECT_EQ(message(e.problem, plain).rfind(c.message, 0), 0u) << message(e.problem, plain);
        }
    }
    try {
        fit_parameters({"a1"}, 1.0);
        ADD_FAILURE() << "a1 with the dipole";
    } catch (const Refused& e) {
        EXPECT_EQ(message(e.problem, plain), "free a1: a z-expansion coefficient is a parameter of --axial zexp only");
    }
    try {
        zexp_fit_parameters({"a1"}, {25.0, 0.0, 0.0, 0.0});
        ADD_FAILURE() << "a1 = 25";
    } catch (const Refused& e) {
        EXPECT_EQ(e.problem.field, Field::model);
        EXPECT_EQ(e.problem.model_field, compute::Field::zexp_a);
        EXPECT_EQ(message(e.problem, plain), "model: the fit starts a_1 = 25 inside its range -20 to 20");
    }
}

// The places of a_1..a_N are found by name, in whatever order the set holds
// them: a coefficient the set lacks (a2, a4) has none, one past N (a5 of four)
// is not a_N's.
TEST(ZexpFit, PlacesOfTheCoefficientsAreFoundByName) {
    const fit::ParameterSet set{{"a3", -3.8, 0.1, -20.0, 20.0},
                                {"norm", 1.0, 0.02, 0.05, 20.0},
                                {"a1", 2.3, 0.1, -20.0, 20.0},
                                {"a5", 0.0, 0.1, -20.0, 20.0}};
    EXPECT_EQ(zexp_places(set, 4), (Places{2, std::nullopt, 0, std::nullopt}));
    EXPECT_EQ(zexp_places(set, 0), Places{});
    EXPECT_EQ(zexp_places(fit::ParameterSet{}, 2), (Places{std::nullopt, std::nullopt}));
}

// The models read each coefficient at its place and keep the base's where it
// has none or where the place is past the values given (a caller passing
// fewer values than the fit has); the expected nucleon is built directly with
// the coefficients so chosen.  A coefficient read from the wrong place, or a
// held one overwritten, moves dsigma/dQ2 by far more than the 1e-12 allowed.
TEST(ZexpFit, ModelsReadTheCoefficientsAtTheirPlaces) {
    const std::vector<double> start{2.0, 0.0, -2.0, 1.0};
    const Elastic base = zexp_nucleon("one", shape_2016(), start);
    struct Case {
        Places places;
        std::vector<double> values, expected;
    };
    const Case cases[] = {
        {{std::nullopt, 1, std::nullopt, 0}, {-1.5, 3.0}, {2.0, 3.0, -2.0, -1.5}},
        {{0, 5, std::nullopt, std::nullopt}, {-1.5, 3.0}, {-1.5, 0.0, -2.0, 1.0}},  // 5: past the values
        {{1}, {-1.5, 3.0}, {3.0, 0.0, -2.0, 1.0}},                                  // a2..a4 without places
        {Places(4), {-1.5, 3.0}, start},
    };
    for (const Case& c : cases) {
        const CrossSection at = free_nucleon_zexp_at(base, -1, c.places)(c.values);
        const CrossSection expected = free_nucleon(zexp_nucleon("one", shape_2016(), c.expected), -1);
        for (double q2 : {0.1, 0.5, 1.2}) {
            const double x = expected.dsigma(q2, 2.0);
            EXPECT_NEAR(at.dsigma(q2, 2.0), x, 1e-12 * std::fabs(x)) << c.expected[0] << " " << c.expected[1];
        }
        EXPECT_EQ(values_at(c.values, c.places, start), c.expected);
    }
    // m_A of a dipole: at its place, the base's own without one or past the values.
    const Elastic dipole("one", "Olsson", "zero", "Olsson", "Olsson", 1.05, g_A, muon, 1.0);
    Elastic heavy = dipole;
    heavy.set_m_A(1.3);
    const double own = free_nucleon(dipole, -1).dsigma(0.5, 2.0), at_1_3 = free_nucleon(heavy, -1).dsigma(0.5, 2.0);
    ASSERT_GT(std::fabs(at_1_3 / own - 1.0), 1e-2);
    EXPECT_NEAR(free_nucleon_at(dipole, -1, 1)({0.5, 1.3}).dsigma(0.5, 2.0), at_1_3, 1e-12 * at_1_3);
    EXPECT_NEAR(free_nucleon_at(dipole, -1, std::nullopt)({0.5, 1.3}).dsigma(0.5, 2.0), own, 1e-12 * own);
    EXPECT_NEAR(free_nucleon_at(dipole, -1, 2)({0.5, 1.3}).dsigma(0.5, 2.0), own, 1e-12 * own);
}

}  // namespace
