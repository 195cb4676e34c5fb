// The lattice-QCD pseudo-data (data/lattice/lattice2026): every number of
// the file derived again from the transcribed coefficients and covariance,
// the reader's refusals, the rule of the Q2 window, and the term it makes in
// a fit (its chi^2, ndf and a dipole's m_A fitted to it).
//
// The derivation here is the test's own: the dependent coefficients by
// GSL's LU solve of the five conditions written out below, F_A/g_A summed
// directly, the covariance J C_a J^T with J from unit changes of a_1, a_2
// (exact: F_A/g_A is linear in them).
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_min.h>
#include <gsl/gsl_vector.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/confront/AxialConstraint.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/confront/Readers.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Setup.h"

namespace {

const std::string folder = QEKIT_LATTICE_DIR "/lattice2026";

// The transcribed lattice average (F_A(0) = +g_A convention).
constexpr double t_cut = 0.161604, t0 = -0.5, g_A = 1.2754;
constexpr double a1_lat = -1.70104640, a2_lat = 0.26324902;
constexpr double C_a[2][2] = {{0.00175929, -0.00294651}, {-0.00294651, 0.00807158}};

double z_of(double Q2) {
    const double a = std::sqrt(t_cut + Q2), b = std::sqrt(t_cut - t0);
    return (a - b) / (a + b);
}

// a_0..a_6 for free a_1, a_2: F_A(0) = g_A and sum_k k^n a_k = 0, n = 0..3.
std::vector<double> complete(double a1, double a2) {
    const int dependent[5] = {0, 3, 4, 5, 6};
    const double z0 = z_of(0.0);
    gsl_matrix* m = gsl_matrix_alloc(5, 5);
    gsl_vector* rhs = gsl_vector_alloc(5);
    gsl_vector* x = gsl_vector_alloc(5);
    gsl_permutation* p = gsl_permutation_alloc(5);
    for (int c = 0; c < 5; ++c) gsl_matrix_set(m, 0, c, std::pow(z0, dependent[c]));
    gsl_vector_set(rhs, 0, g_A - a1 * z0 - a2 * z0 * z0);
    for (int n = 0; n <= 3; ++n) {
        for (int c = 0; c < 5; ++c) gsl_matrix_set(m, n + 1, c, std::pow(dependent[c], n));
        gsl_vector_set(rhs, n + 1, -(a1 + a2 * std::pow(2.0, n)));
    }
    int sign = 0;
    gsl_linalg_LU_decomp(m, p, &sign);
    gsl_linalg_LU_solve(m, p, rhs, x);
    std::vector<double> a(7, 0.0);
    a[1] = a1;
    a[2] = a2;
    for (int c = 0; c < 5; ++c) a[dependent[c]] = gsl_vector_get(x, c);
    gsl_matrix_free(m);
    gsl_vector_free(rhs);
    gsl_vector_free(x);
    gsl_permutation_free(p);
    return a;
}

double ratio(double a1, double a2, double Q2) {
    const std::vector<double> a = complete(a1, a2);
    double f = 0.0;
    for (int k = 0; k <= 6; ++k) f += a[k] * std::pow(z_of(Q2), k);
    return f / g_A;
}

// Half a unit in the last printed digit of a number as written.
double half_unit(const std::string& word) {
    const std::size_t e = word.find_first_of("eE");
    const std::string mantissa = word.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::stoi(word.substr(e + 1));
    const std::size_t dot = mantissa.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    return 0.5 * std::pow(10.0, exponent - decimals);
}

TEST(Lattice2026, EveryNumberOfTheFileDerivedAgain) {
    std::ifstream in(folder + "/lattice2026_fa_over_ga.txt");
    ASSERT_TRUE(in) << folder;
    const double Q2s[2] = {0.25, 1.0};
    double J[2][2];
    for (int i = 0; i < 2; ++i) {
        const double centre = ratio(a1_lat, a2_lat, Q2s[i]);
        J[i][0] = ratio(a1_lat + 1.0, a2_lat, Q2s[i]) - centre;
        J[i][1] = ratio(a1_lat, a2_lat + 1.0, Q2s[i]) - centre;
    }
    std::string line;
    int row = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        ASSERT_LT(row, 2) << line;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        ASSERT_EQ(w.size(), 4u) << line;
        EXPECT_EQ(std::stod(w[0]), Q2s[row]);
        const double expected[3] = {ratio(a1_lat, a2_lat, Q2s[row]),
                                    J[row][0] * (C_a[0][0] * J[0][0] + C_a[0][1] * J[0][1]) +
                                        J[row][1] * (C_a[1][0] * J[0][0] + C_a[1][1] * J[0][1]),
                                    J[row][0] * (C_a[0][0] * J[1][0] + C_a[0][1] * J[1][1]) +
                                        J[row][1] * (C_a[1][0] * J[1][0] + C_a[1][1] * J[1][1])};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(std::stod(w[c + 1]), expected[c], half_unit(w[c + 1])) << line << " column " << c + 2;
        ++row;
    }
    EXPECT_EQ(row, 2);
    // The values agree with the source's own derived F_A at 0.25 and 1 GeV^2
    // (0.92323, 0.49262 for g_A = 1.2754).
    EXPECT_NEAR(ratio(a1_lat, a2_lat, 0.25) * g_A, 0.92323, 5e-6);
    EXPECT_NEAR(ratio(a1_lat, a2_lat, 1.0) * g_A, 0.49262, 5e-6);
}

TEST(Lattice2026, ReaderRefusesMalformedFiles) {
    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad cases[] = {
        {"", "f.txt: no points"},
        {"# only a comment\n", "f.txt: no points"},
        {"0.25 0.7\n", "f.txt:1: 3 numbers expected (Q2, value and a covariance row of the 1 points), found 2"},
        {"0.25 0.7 1e-4 0\n1 0.4 0 1e-4 5\n", "f.txt:2: 4 numbers expected"},
        {"0 0.7 1e-4\n", "f.txt:1: Q2 = 0 GeV^2 is not positive"},
        {"1 0.4 1e-4 0\n\n0.25 0.7 0 1e-4\n", "f.txt:3: Q2 = 0.25 GeV^2 does not follow 1 upwards"},
        {"0.25 -0.7 1e-4\n", "f.txt:1: value -0.7 is not positive"},
        {"0.25 0.7 1e-4 2e-5\n# note\n1 0.4 3e-5 1e-4\n", "f.txt:3: not symmetric"},
        {"0.25 0.7 1e-4 2e-4\n1 0.4 2e-4 1e-4\n", "f.txt: the covariance is not positive definite"},
        {"0.25 0.7 -1e-4\n", "f.txt:1: diagonal element 1 is -0.0001, not positive"},
        {"0.25 0.7 nan\n", "f.txt:1: 'nan' is not a finite number"},
    };
    for (const Bad& b : cases) {
        std::istringstream in(b.text);
        try {
            confront::read_form_factor_points(in, "f.txt");
            ADD_FAILURE() << "accepted: " << b.text;
        } catch (const confront::ReadError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(b.message, 0), 0u) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
    std::istringstream good("# c\n0.25 0.7 4e-4 1e-4\n1 0.4 1e-4 9e-4\n");
    const confront::FormFactorPoints p = confront::read_form_factor_points(good, "f.txt");
    EXPECT_EQ(p.q2, (std::vector<double>{0.25, 1.0}));
    EXPECT_EQ(p.value, (std::vector<double>{0.7, 0.4}));
    EXPECT_EQ(p.covariance.a, (std::vector<double>{4e-4, 1e-4, 1e-4, 9e-4}));
}

confront::FormFactorDataset shipped() {
    const confront::FormFactorDatasetInfo* info = confront::find_form_factor_dataset("lattice2026");
    if (!info) throw std::logic_error("lattice2026 is not a form-factor dataset");
    return confront::load_form_factor_dataset(*info, folder);
}

// Its points are fitted all or none: a window that leaves one out is refused,
// naming the bound and the point; the bounds themselves are inside.
TEST(Lattice2026, QSquaredWindowHoldsEveryPointOrIsRefused) {
    const confront::FormFactorDataset d = shipped();
    EXPECT_NO_THROW(confront::check_q2_window(d, 0.0, 1.0));
    EXPECT_NO_THROW(confront::check_q2_window(d, 0.25, 1e4));
    struct Cut {
        double lo, hi;
        bool below;
        double bound;
        const char* message;
    };
    const Cut cuts[] = {
        {0.0, 0.999, false, 0.999, " leaves out the point Q2 = 1 GeV^2 of lattice2026"},
        {0.3, 1e4, true, 0.3, " leaves out the point Q2 = 0.25 GeV^2 of lattice2026"},
    };
    for (const Cut& c : cuts) {
        try {
            confront::check_q2_window(d, c.lo, c.hi);
            ADD_FAILURE() << c.message;
        } catch (const confront::Q2WindowRefused& e) {
            EXPECT_EQ(e.below, c.below);
            EXPECT_EQ(e.bound, c.bound);
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

Elastic dipole(double m_A) { return Elastic("one", "dipole", "dipole", "dipole", "dipole", m_A, -1.2723, 0.105, 1.0); }

// The dipole's F_A/g_A = (1 + Q2/m_A^2)^-2 against the two points: the
// term's chi^2 is the covariance form written out, the fit finds the m_A
// that a separate Brent minimisation of that form finds, and ndf counts the
// two points.
TEST(Lattice2026, DipoleAxialMassFittedToThePoints) {
    const confront::FormFactorDataset d = shipped();
    const confront::FormFactorPoints& p = d.points;
    const double det = p.covariance(0, 0) * p.covariance(1, 1) - p.covariance(0, 1) * p.covariance(1, 0);
    auto chi2_of = [&](double m_A) {
        double r[2];
        for (int i = 0; i < 2; ++i) r[i] = std::pow(1.0 + p.q2[i] / (m_A * m_A), -2.0) - p.value[i];
        return (r[0] * r[0] * p.covariance(1, 1) - 2.0 * r[0] * r[1] * p.covariance(0, 1) +
                r[1] * r[1] * p.covariance(0, 0)) /
               det;
    };
    const fit::ConstraintTerm term = fit::axial_constraint(d, confront::free_nucleon_axial_at(dipole(1.0), 0, {}));
    EXPECT_EQ(term.points, 2);
    for (double m_A : {0.9, 1.1, 1.3}) EXPECT_NEAR(term.chi2({m_A}), chi2_of(m_A), 1e-9 * chi2_of(m_A));

    gsl_function f;
    f.function = [](double m, void* c) { return (*static_cast<decltype(chi2_of)*>(c))(m); };
    f.params = &chi2_of;
    gsl_min_fminimizer* s = gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent);
    gsl_min_fminimizer_set(s, &f, 1.2, 0.8, 2.0);
    for (int i = 0; i < 200 && gsl_min_test_interval(gsl_min_fminimizer_x_lower(s), gsl_min_fminimizer_x_upper(s),
                                                     1e-10, 0.0) == GSL_CONTINUE;
         ++i)
        gsl_min_fminimizer_iterate(s);
    const double m_best = gsl_min_fminimizer_x_minimum(s);
    gsl_min_fminimizer_free(s);

    fit::Fitter fitter({}, {{"m_A", 1.0, 0.05, 0.2, 5.0}}, {}, {term});
    const fit::FitResult r = fitter.fit();
    EXPECT_NEAR(r.parameters[0].value, m_best, 1e-5);
    EXPECT_NEAR(r.chi2, chi2_of(m_best), 1e-6);
    EXPECT_EQ(r.ndf, 1);
    ASSERT_EQ(r.terms.size(), 1u);
    EXPECT_EQ(r.terms[0].dataset, "lattice2026");
    EXPECT_EQ(r.terms[0].bins, 2);
    EXPECT_EQ(r.terms[0].norm, 1.0);
    ASSERT_EQ(r.terms[0].prediction.size(), 2u);
    EXPECT_NEAR(r.terms[0].prediction[1], std::pow(1.0 + 1.0 / (m_best * m_best), -2.0), 1e-5);
    EXPECT_NE(fit::to_json(r).find("{\"name\": \"lattice2026\", \"chi2\": "), std::string::npos);
}

// What a fit with only form-factor terms refuses: norm (nothing to scale),
// the same term twice, fewer numbers than parameters.
TEST(Lattice2026, FitsThatCannotBeMade) {
    const confront::FormFactorDataset d = shipped();
    const fit::ConstraintTerm term = fit::axial_constraint(d, confront::free_nucleon_axial_at(dipole(1.0), 0, {}));
    const fit::Parameter m_A{"m_A", 1.0, 0.05, 0.2, 5.0}, norm{"norm", 1.0, 0.02, 0.05, 20.0},
        other{"x", 1.0, 0.1, 0.0, 2.0};
    struct Case {
        fit::ParameterSet parameters;
        std::vector<fit::ConstraintTerm> terms;
        const char* message;
    };
    const Case cases[] = {
        {{m_A, norm}, {term}, "fit: norm scales cross-sections, and lattice2026 has none"},
        {{m_A}, {term, term}, "fit: lattice2026 is named twice"},
        {{m_A, other, {"y", 1.0, 0.1, 0.0, 2.0}}, {term}, "fit: ndf = -1 (2 points of lattice2026"},
    };
    for (const Case& c : cases) {
        try {
            fit::Fitter({}, c.parameters, {}, c.terms);
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    // ndf = 0 is a fit: two points, two parameters.
    EXPECT_NO_THROW(fit::Fitter({}, {m_A, other}, {}, {term}));
    // g_A = 0 leaves F_A/g_A undefined.
    EXPECT_THROW(confront::free_nucleon_axial_at(
                     Elastic("one", "dipole", "dipole", "dipole", "dipole", 1.0, 0.0, 0.105, 1.0), 0, {}),
                 std::invalid_argument);
}

}  // namespace

namespace {

// With a neutrino dataset beside it, predicted through quadratic forms in
// the coefficients, the lattice term still counts in the chi^2 the result
// reports: the data chi^2 is the sum over every term, the lattice's
// included, and the total adds the prior.
TEST(Lattice2026, CountsInTheReportedChi2BesideQuadraticForms) {
    const confront::FormFactorDataset lattice = shipped();
    const confront::Dataset anl = confront::restrict_q2(
        confront::load_dataset(*confront::find_dataset("anl1982"), QEKIT_NEUTRINO_DIR "/anl1982"), 0.0, 1.0);
    qekit::ZExpansionShape shape;
    shape.kmax = 6;
    shape.t_cut = t_cut;
    shape.t0 = t0;
    Elastic base("SinghD", "dipole", "zero", "dipole", "dipole", 1.0, -g_A, 0.105, 1.0);
    base.set_axial(qekit::ZExpansion(shape, {-a1_lat, -a2_lat}, -g_A), "zexp");
    const fit::ParameterSet parameters = fit::zexp_fit_parameters({"a1", "a2"}, {-a1_lat, -a2_lat});
    const confront::Places a_places = fit::zexp_places(parameters, 2);
    fit::Fitter fitter({fit::zexp_fit_term(&anl, base, -1, a_places)}, parameters, {},
                       {fit::axial_constraint(lattice, confront::free_nucleon_axial_at(base, std::nullopt, a_places))});
    fitter.set_prior([](const std::vector<double>& v) { return (v[0] / 5.0) * (v[0] / 5.0); }, 5.0);
    const fit::FitResult r = fitter.fit(false);
    ASSERT_EQ(r.terms.size(), 2u);
    EXPECT_EQ(r.terms[1].dataset, "lattice2026");
    EXPECT_GT(r.terms[1].chi2, 1e-3);
    EXPECT_NEAR(r.data_chi2, r.terms[0].chi2 + r.terms[1].chi2, 1e-9 * r.data_chi2);
    EXPECT_NEAR(r.chi2, r.data_chi2 + r.prior_chi2, 1e-9 * r.chi2);
    EXPECT_NE(fit::to_json(r).find("\"quadratic_forms\""), std::string::npos);
}

}  // namespace
