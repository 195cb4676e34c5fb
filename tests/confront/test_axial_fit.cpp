// A fit's z expansion written as the JSON "axial" object and read back as a
// model's axial form factor: the round trip is exact (the same doubles, so
// F_A, its band and sigma are bitwise those of the fit's own numbers); the
// band is J C J^T with J written out in closed form; held coefficients have
// zero rows, a fitted normalisation is left out; bad files are refused with
// one line naming the file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/Validate.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Setup.h"
#include "qekit/model/Band.h"

namespace {

using namespace confront;
using namespace fit;

constexpr double g_A = -1.2723;

// A z-expansion model of k_max 8 with the sum rules at the 2016 deuterium
// cut and expansion point; coefficients chosen so that none prints short.
compute::ModelConfig zexp_model() {
    compute::ModelConfig m;
    m.nuclear = "one";
    m.axial = "zexp";
    m.g_A = g_A;
    m.m_l = 0.1056583755;
    m.lepton = "mu";
    m.zexp.kmax = 8;
    m.zexp.t_cut = 0.1764;
    m.zexp.t0 = -0.28;
    m.zexp.sum_rules = true;
    m.zexp_a = {2.3, -0.6, -3.8, 2.3};
    return m;
}

// A fit of a1, norm, a3 (a2 and a4 held), its covariance positive definite
// with entries that need all 17 digits.
FitResult fit_result() {
    FitResult r;
    const double values[] = {2.2873010438291751, 1.0312345678901234, -3.1415926535897931};
    const char* names[] = {"a1", "norm", "a3"};
    for (int i = 0; i < 3; ++i) {
        ParameterResult p;
        p.name = names[i];
        p.value = values[i];
        r.parameters.push_back(p);
    }
    const double third = 1.0 / 3.0;
    r.covariance = {0.0169 + 1e-17,      0.011 * third, -0.2201234567890123,  //
                    0.011 * third,       0.0025,        0.003 * third,        //
                    -0.2201234567890123, 0.003 * third, 6.25 + third};
    return r;
}
// The fit's best values, in its parameters' order.
std::vector<double> best(const FitResult& r) {
    std::vector<double> values;
    for (const ParameterResult& p : r.parameters) values.push_back(p.value);
    return values;
}
const confront::Places a_places{0, std::nullopt, 2, std::nullopt};  // a1 -> 0, a3 -> 2; a2, a4 held
// The fit's JSON text of the expansion, as qe_tables fit --json writes it.
std::string axial_text(const compute::ModelConfig& model, const FitResult& r) {
    std::vector<bool> fitted(model.zexp_a.size());
    for (std::size_t i = 0; i < fitted.size(); ++i) fitted[i] = a_places[i].has_value();
    return fit::json_text(fit::Json{
        {"chi2", 1}, {"axial", fit::axial_json(fitted_zexp(model, a_places, best(r), r.covariance), fitted)}});
}  // a1 -> 0, a3 -> 2; a2, a4 held (3 = size)

TEST(AxialFit, FittedValuesHeldOnesAndTheMarginalCovariance) {
    const FitResult r = fit_result();
    const compute::ZexpFit f = fitted_zexp(zexp_model(), a_places, best(r), r.covariance);
    EXPECT_EQ(f.a, (std::vector<double>{r.parameters[0].value, -0.6, r.parameters[2].value, 2.3}));
    const double c = r.covariance[0], c13 = r.covariance[2], c33 = r.covariance[8];
    EXPECT_EQ(f.covariance, (std::vector<double>{c, 0, c13, 0, 0, 0, 0, 0, c13, 0, c33, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.g_A, g_A);
    // Without a finite covariance (Hessian not positive definite): none.
    FitResult nan = r;
    nan.covariance.assign(9, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(fitted_zexp(zexp_model(), a_places, best(nan), nan.covariance).covariance.empty());
    EXPECT_NE(axial_text(zexp_model(), nan).find("\"covariance\": null"), std::string::npos);
}

TEST(AxialFit, RoundTripIsExactForModelBandAndSigma) {
    const compute::ModelConfig model = zexp_model();
    const FitResult r = fit_result();
    const compute::ZexpFit own = fitted_zexp(model, a_places, best(r), r.covariance);
    const compute::ZexpFit read = parse_axial_fit(axial_text(model, r), "fit.json");
    EXPECT_EQ(read.source, "fit.json");
    EXPECT_EQ(read.shape.kmax, own.shape.kmax);
    EXPECT_EQ(read.shape.t_cut, own.shape.t_cut);
    EXPECT_EQ(read.shape.t0, own.shape.t0);
    EXPECT_EQ(read.shape.sum_rules, own.shape.sum_rules);
    EXPECT_EQ(read.g_A, own.g_A);
    EXPECT_EQ(read.a, own.a);
    EXPECT_EQ(read.covariance, own.covariance);

    // The model of the file and the model of the fit's own numbers: the same
    // doubles everywhere.
    compute::ModelConfig direct = model;
    direct.zexp_a = own.a;
    direct.zexp_cov = own.covariance;
    fields::ModelRequest request;
    request.preset = "original";  // the fields of zexp_model() not given
    request.axial_fit = read;
    request.nuclear = "one";
    request.lepton = "mu";
    ASSERT_FALSE(fields::check(request));
    const Elastic from_file = fields::resolve(request).make_elastic();
    const Elastic from_fit = direct.make_elastic();
    for (double Q2 : {0.0, 0.1, 0.5, 1.0, 2.0, 3.0}) {
        const qekit::ValueError a = qekit::F_A_band(from_file, -Q2), b = qekit::F_A_band(from_fit, -Q2);
        EXPECT_EQ(a.value, b.value) << Q2;
        EXPECT_EQ(a.error, b.error) << Q2;
        EXPECT_GT(a.error, 0.0) << Q2;
    }
    for (double E : {0.5, 1.0, 5.0}) {
        const qekit::ValueError a = qekit::sigma_band(from_file, -1, E), b = qekit::sigma_band(from_fit, -1, E);
        EXPECT_EQ(a.value, b.value) << E;
        EXPECT_EQ(a.error, b.error) << E;
    }
}

// Without the sum rules at k_max 2, F_A = a_0 + a_1 z + a_2 z^2 with
// a_0 = g_A - a_1 z0 - a_2 z0^2: the gradient is J = (z - z0, z^2 - z0^2),
// written here from z(Q2) alone, and the band is sqrt(J C J^T).
TEST(AxialFit, BandFromTheFileIsJCJ) {
    const double t_cut = 0.1764, t0 = -0.5, a1 = 1.7, a2 = -0.9;
    const double c11 = 0.04, c12 = -0.03, c22 = 0.09;
    const std::string text =
        "{\"axial\": {\"form\": \"zexp\", \"kmax\": 2, \"t_cut\": 0.1764, \"t0\": -0.5, "
        "\"sum_rules\": false, \"g_A\": -1.2723, \"a\": [1.7, -0.9], \"covariance\": "
        "[[0.04, -0.03], [-0.03, 0.09]]}}";
    fields::ModelRequest request;
    request.axial_fit = parse_axial_fit(text, "k2.json");
    const Elastic model = fields::resolve(request).make_elastic();
    const auto z = [&](double Q2) {
        const double s = std::sqrt(t_cut + Q2), r = std::sqrt(t_cut - t0);
        return (s - r) / (s + r);
    };
    const double z0 = z(0.0);
    for (double Q2 : {0.0, 0.05, 0.3, 1.0, 2.0, 10.0}) {
        const double j1 = z(Q2) - z0, j2 = z(Q2) * z(Q2) - z0 * z0;
        const double F_A = g_A + a1 * j1 + a2 * j2;
        const double error = std::sqrt(j1 * j1 * c11 + 2.0 * j1 * j2 * c12 + j2 * j2 * c22);
        const qekit::ValueError band = qekit::F_A_band(model, -Q2);
        EXPECT_NEAR(band.value, F_A, 1e-15 * std::abs(F_A)) << Q2;
        EXPECT_NEAR(band.error, error, 1e-14 * error + 1e-15) << Q2;
    }
}

TEST(AxialFit, NoCovarianceReadsAsNone) {
    const compute::ZexpFit f = parse_axial_fit(
        "{\"axial\": {\"form\": \"zexp\", \"kmax\": 5, \"t_cut\": 0.1764, \"t0\": -0.28, "
        "\"sum_rules\": true, \"g_A\": -1.2723, \"a\": [2.3], \"covariance\": null}}",
        "f.json");
    EXPECT_TRUE(f.covariance.empty());
    EXPECT_EQ(f.a, std::vector<double>{2.3});
}

// Every refusal is one line, "FILE: problem", and names what is wrong.
TEST(AxialFit, RefusedFiles) {
    const std::string good_head = R"({"axial": {"form": "zexp", "kmax": 5, "t_cut": 0.1764, "t0": -0.28, )";
    const auto axial = [](const std::string& members) { return "{\"axial\": {" + members + "}}"; };
    const std::string shape = R"("form": "zexp", "kmax": 5, "t_cut": 0.1764, "t0": -0.28, "sum_rules": true, )";
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"", "not JSON"},
        {"{\"axial\": ", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"chi2": 1})", "no \"axial\" object"},
        {R"({"parameters": {"m_A": {"value": 1.0}}, "chi2": 3})", "a fit of the dipole's m_A"},
        {R"({"axial": [1]})", "\"axial\" is array, not an object"},
        {axial(R"("form": "dipole")"), "axial.form is 'dipole', not 'zexp'"},
        // An escaped line end in a value stays out of the one-line message.
        {axial(R"("form": "zexp\nmore")"), "axial.form is 'zexp?more', not 'zexp'"},
        {axial(R"("kmax": 5)"), "axial.form is missing"},
        {axial(R"("form": "zexp", "kmax": 5.5)"), "axial.kmax is number, not an integer"},
        {axial(R"("form": "zexp", "kmax": 5, "sum_rules": 1)"), "axial.sum_rules is number, not true or false"},
        {axial(shape + R"("g_A": null, "a": [1], "covariance": null)"), "axial.g_A is null, not a number"},
        {axial(shape + R"("g_A": 1e999, "a": [1], "covariance": null)"), "not JSON"},
        {axial(shape + R"("g_A": 200, "a": [1], "covariance": null)"), "axial.g_A: 200 is out of range"},
        {axial(shape + R"("g_A": -1.27, "a": 1, "covariance": null)"), "axial.a is number, not an array"},
        {axial(shape + R"("g_A": -1.27, "a": [1, 2], "covariance": null)"), "axial.a: 2 coefficients given"},
        {axial(shape + R"("g_A": -1.27, "a": ["x"], "covariance": null)"), "axial.a[0] is string, not a number"},
        {axial(R"("form": "zexp", "kmax": 13, "t_cut": 0.1764, "t0": -0.28, "sum_rules": true, "g_A": -1.27, )"
               R"("a": [1], "covariance": null)"),
         "axial.kmax: 13 is out of range"},
        {axial(R"("form": "zexp", "kmax": 4, "t_cut": 0.1764, "t0": -0.28, "sum_rules": true, "g_A": -1.27, )"
               R"("a": [], "covariance": null)"),
         "axial.kmax: 4 is out of range"},
        {axial(R"("form": "zexp", "kmax": 5, "t_cut": 0, "t0": -0.28, "sum_rules": true, "g_A": -1.27, )"
               R"("a": [1], "covariance": null)"),
         "axial.t_cut: 0 is out of range"},
        {axial(R"("form": "zexp", "kmax": 5, "t_cut": 0.1764, "t0": 0.2, "sum_rules": true, "g_A": -1.27, )"
               R"("a": [1], "covariance": null)"),
         "axial.t0: 0.2 GeV^2 is not below t_cut"},
        {axial(shape + R"("g_A": -1.27, "a": [1])"), "axial.covariance is missing"},
        {axial(shape + R"("g_A": -1.27, "a": [1], "covariance": [1])"), "axial.covariance row 0 is not 1 numbers"},
        {axial(shape + R"("g_A": -1.27, "a": [1], "covariance": [[1], [2]])"), "axial.covariance is not 1 x 1"},
        {axial(shape + R"("g_A": -1.27, "a": [1], "covariance": [[-0.5]])"),
         "axial.covariance is not positive semi-definite: its diagonal entry [0][0] = -0.5 is negative"},
        {good_head + R"("sum_rules": false, "g_A": -1.27, "a": [1, 2, 3, 4, 5], "covariance": )"
                     R"([[1, 0, 0, 0, 0], [0, 1, 0, 0, 0], [0, 0, 1, 0.5, 0], [0, 0, 0.4, 1, 0], [0, 0, 0, 0, 1]]}})",
         "axial.covariance is not symmetric: [3][2] = 0.4 but [2][3] = 0.5"},
        {good_head + R"("sum_rules": false, "g_A": -1.27, "a": [1, 2, 3, 4, 5], "covariance": )"
                     R"([[1, 2, 0, 0, 0], [2, 1, 0, 0, 0], [0, 0, 1, 0, 0], [0, 0, 0, 1, 0], [0, 0, 0, 0, 1]]}})",
         "axial.covariance is not positive semi-definite: its smallest eigenvalue is -"},
        {axial(shape + R"("g_A": -1.27, "a": [1e308], "covariance": null)"),
         "axial.a: a_1 = 1e+308 is out of range: each coefficient must lie between -100 and 100"},
    };
    for (const Case& c : cases) {
        try {
            parse_axial_fit(c.text, "bad.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ReadError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("bad.json: ", 0), 0u) << m;
            EXPECT_NE(m.find(c.expected), std::string::npos) << "expected '" << c.expected << "' in: " << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        }
    }
}

// JSON leaves a repeated key's meaning open (nlohmann keeps the last value):
// a fit's file that repeats one is refused, naming the key and its object,
// at any depth.
TEST(AxialFit, RepeatedKeysAreRefused) {
    const std::string shape = R"("form": "zexp", "kmax": 5, "t_cut": 0.1764, "t0": -0.28, "sum_rules": true, )";
    const std::string tail = R"("g_A": -1.27, "a": [1], "covariance": null)";
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"{\"axial\": {" + shape + R"("g_A": -1.27, "a": [1], "a": [2], "covariance": null}})",
         "bad.json: the key \"a\" appears twice in axial"},
        {"{\"axial\": {" + shape + tail + "}, \"axial\": {" + shape + tail + "}}",
         "bad.json: the key \"axial\" appears twice at the top level"},
        {R"({"chi2": 1, "chi2": 2, "axial": {)" + shape + tail + "}}",
         "bad.json: the key \"chi2\" appears twice at the top level"},
        {R"({"other_minima": [{"values": {"m_A": 1, "m_A": 2}}], "axial": {)" + shape + tail + "}}",
         "bad.json: the key \"m_A\" appears twice in other_minima[].values"},
        // A key with a line end (JSON's \n) is shown on the message's one line.
        {R"({"a\nb": 1, "a\nb": 2, "axial": {)" + shape + tail + "}}",
         "bad.json: the key \"a?b\" appears twice at the top level"},
    };
    for (const Case& c : cases) {
        try {
            parse_axial_fit(c.text, "bad.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ReadError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.expected.size()), c.expected) << e.what();
        }
    }
    // The same key in two different objects is no repetition.
    const compute::ZexpFit f = parse_axial_fit(
        R"({"parameters": {"a1": {"value": 1}, "a2": {"value": 2}}, "axial": {)" + shape + tail + "}}", "ok.json");
    EXPECT_EQ(f.a, std::vector<double>{1.0});
}

TEST(AxialFit, UnreadableFileNamesIt) {
    try {
        read_axial_fit("/nonexistent/fit.json");
        ADD_FAILURE() << "accepted";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), "/nonexistent/fit.json: cannot read: No such file or directory");
    }
}

}  // namespace
