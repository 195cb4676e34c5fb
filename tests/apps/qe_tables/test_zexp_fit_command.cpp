// qe_tables fit of z-expansion coefficients: refused command lines, and the
// header and JSON of a fit: the chi^2 split into data and prior, the
// covariance with the parameters' names, the derived quantities.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRun.h"

namespace qe_tables {
namespace {

const std::vector<std::string> zexp{"--axial", "zexp",   "--zexp-a", "2.30,-0.6,-3.8,2.3",
                                    "--tcut",  "0.1764", "--ga",     "-1.2723"};

std::vector<std::string> with(std::vector<std::string> model, const std::vector<std::string>& rest) {
    model.insert(model.end(), rest.begin(), rest.end());
    return model;
}

TEST(ZexpFitCommand, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {with(zexp, {"fit", "anl1982", "--free", "m_A"}), "--free: m_A is not a parameter of --axial zexp"},
        {{"fit", "anl1982", "--free", "a1"},
         "--free a1: a z-expansion coefficient is a parameter of --axial zexp only"},
        {with(zexp, {"fit", "anl1982", "--free", "a1,a5"}),
         "--free: 'a5' is not a parameter of this --axial zexp; its parameters are a1..a4 and norm"},
        {with(zexp, {"fit", "anl1982", "--free", "a2,a2"}), "--free names a2 twice"},
        {{"fit", "anl1982", "--prior-width", "2"}, "--prior-width applies to fits of --axial zexp coefficients only"},
        {with(zexp, {"fit", "anl1982", "--free", "a1", "--prior-width", "-1"}), "--prior-width"},
        {{"fit", "anl1982", "--prior-scale", "a0"}, "--prior-scale applies to fits of --axial zexp coefficients only"},
        {with(zexp, {"fit", "anl1982", "--free", "a1", "--prior-scale", "A0"}), "--prior-scale"},
        {{"--axial", "zexp", "--zexp-a", "30,0,0,0", "fit", "anl1982", "--free", "a1"},
         "--zexp-a: the fit starts a_1 = 30 inside its range -20 to 20"},
        {with(zexp, {"--nuclear", "rfg", "fit", "miniboone2010", "--free", "a1"}),
         "--free: the z-expansion coefficients are fitted with the free nucleon only"},
        {with(zexp, {"fit", "anl1982", "--free", "a1", "--errors", "both"}), "--errors: both not in {profile,hessian}"},
    };
    for (const Case& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

double after(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << key << "\n" << text;
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size(), nullptr);
}

// Two coefficients on MINERvA's hydrogen data: the header's chi2 is the sum
// of its data and prior parts, the data part is the datasets' sum, and the
// JSON carries the same numbers with the covariance and derived quantities.
TEST(ZexpFitCommand, HeaderAndJsonSplitTheChi2AndCarryTheCovariance) {
    const std::string file = ::testing::TempDir() + "zexp_fit_" + std::to_string(getpid()) + ".json";
    const CliRun r =
        run_cli(with(zexp, {"fit", "minerva2023", "--free", "a1,a2", "--prior-width", "3", "--json", file}));
    ASSERT_EQ(r.status, 0) << r.err;
    const double total = after(r.out, "# fit: chi2 "), data = after(r.out, " = data "),
                 prior = after(r.out, " + prior ");
    EXPECT_NEAR(total, data + prior, 1e-4 * total);
    EXPECT_GT(prior, 0.0);
    EXPECT_NEAR(after(r.out, "# fit: minerva2023 chi2 "), data, 1e-5 * data);
    EXPECT_NE(r.out.find("w = 3;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# fit: covariance (Hessian) of a1 a2: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# fit: derived: r_A^2 = "), std::string::npos) << r.out;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    EXPECT_NEAR(after(json, "\"chi2_data\": ") + after(json, "\"chi2_prior\": "), after(json, "\"chi2\": "), 1e-8);
    EXPECT_EQ(after(json, "\"prior_width\": "), 3.0);
    EXPECT_NE(json.find("\"prior_scale\": \"one\""), std::string::npos) << json;
    for (const char* key : {"\"covariance\": {\"names\": [\"a1\", \"a2\"], \"matrix\": [[",
                            "\"derived\": {\"r_A2\": ", "\"sigma_numu_n_1GeV\": ", "\"unphysical\": ["})
        EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
    // The Hessian error printed for a1 is the square root of its variance.
    const double variance = after(json, "\"matrix\": [[");
    const std::size_t a1 = json.find("\"a1\": {");
    EXPECT_NEAR(after(json.substr(a1), "\"error_hessian\": "), std::sqrt(variance), 1e-8);
    std::remove(file.c_str());
}

// All four coefficients on ANL's 48 bins under a loose prior: a3 runs to the
// edge -20 of its range, where the chi2 beyond is not finite and the Hessian
// has no inverse.  The header says the covariance is not available rather
// than print a matrix of nan; the JSON's matrix is null throughout.  Only
// the scanned parameter (a1) has a count of Delta chi2 < 1 pieces: the
// others' "pieces" is null, not a count of 0.
TEST(ZexpFitCommand, NoCovarianceWithoutAnInvertibleHessianAndPiecesOfTheScannedParameterOnly) {
    const std::string file = ::testing::TempDir() + "zexp_no_covariance_" + std::to_string(getpid()) + ".json";
    const CliRun r =
        run_cli(with(zexp, {"--nuclear", "SinghD",   "--gep",   "Olsson",   "--gen",  "zero",        "--gmp",
                            "Olsson",    "--gmn",    "Olsson",  "--lepton", "mu",     "--kmax",      "8",
                            "--t0",      "-0.28",    "fit",     "anl1982",  "--free", "a1,a2,a3,a4", "--prior-width",
                            "1000",      "--errors", "hessian", "--json",   file}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# fit: a3 = -20, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# fit: covariance (Hessian) of a1 a2 a3 a4: not available: the Hessian at the best fit is "
                         "not positive definite (or, with a parameter at an edge of its range, not finite)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    EXPECT_NE(json.find("\"matrix\": [[null, null, null, null], [null, null, null, null], [null, null, null, null], "
                        "[null, null, null, null]]"),
              std::string::npos)
        << json;
    const auto pieces = [&](const std::string& name) {
        const std::size_t at = json.find("\"" + name + "\": {\"value\"");
        const std::size_t key = json.find("\"pieces\": ", at);
        return at == std::string::npos || key == std::string::npos
                   ? std::string()
                   : json.substr(key + 10, json.find('}', key) - key - 10);
    };
    EXPECT_EQ(pieces("a1"), "1");
    for (const char* name : {"a2", "a3", "a4"}) EXPECT_EQ(pieces(name), "null") << name;
    std::remove(file.c_str());
}

// --errors hessian: each parameter's line has the Hessian's error alone, a
// line says so, the JSON has the profile's fields null; the values and the
// Hessian errors are those of the default fit, which prints the profile's
// crossings too.  Both say the predictions went through quadratic forms.
TEST(ZexpFitCommand, HessianErrorsAlone) {
    const std::string file = ::testing::TempDir() + "zexp_hessian_" + std::to_string(getpid()) + ".json";
    const std::string svg = ::testing::TempDir() + "zexp_hessian_" + std::to_string(getpid()) + ".svg";
    const CliRun h = run_cli(
        with(zexp, {"fit", "minerva2023", "--free", "a1,a2", "--errors", "hessian", "--json", file, "--plot", svg}));
    const CliRun p = run_cli(with(zexp, {"fit", "minerva2023", "--free", "a1,a2"}));
    ASSERT_EQ(h.status, 0) << h.err;
    ASSERT_EQ(p.status, 0) << p.err;
    const auto line = [](const std::string& out, const std::string& start) {
        const std::size_t at = out.find(start);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    for (const char* name : {"# fit: a1 = ", "# fit: a2 = "}) {
        const std::string hl = line(h.out, name), pl = line(p.out, name);
        ASSERT_FALSE(hl.empty()) << h.out;
        EXPECT_EQ(hl.find("Delta chi2"), std::string::npos) << hl;
        // "a1 = V +-E (Hessian)" against "a1 = V -M +P (Delta chi2 = 1), +-E (Hessian)".
        EXPECT_EQ(hl.substr(0, hl.find(" +-")), pl.substr(0, pl.find(" -", pl.find(" = ") + 3))) << hl << "\n" << pl;
        EXPECT_EQ(hl.substr(hl.find("+-")), pl.substr(pl.find("+-"))) << hl << "\n" << pl;
    }
    EXPECT_NE(h.out.find("# fit: errors: the Hessian's only (--errors hessian)"), std::string::npos) << h.out;
    EXPECT_EQ(p.out.find("# fit: errors: "), std::string::npos) << p.out;
    for (const CliRun* r : {&h, &p})
        EXPECT_NE(r->out.find("# fit: predictions: quadratic forms in the fitted coefficients for 1 dataset, each "
                              "built from 6 exact predictions"),
                  std::string::npos)
            << r->out;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"error\": null, \"error_minus\": null, \"error_plus\": null, \"error_hessian\": "),
              std::string::npos)
        << text.str();
    std::remove(file.c_str());
    // The plot gives each coefficient with its Hessian error, no unbounded side.
    std::ifstream drawn(svg);
    std::stringstream picture;
    picture << drawn.rdbuf();
    if (!picture.str().empty()) {
        EXPECT_NE(picture.str().find("±"), std::string::npos);
        EXPECT_NE(picture.str().find("(Hessian)"), std::string::npos);
        EXPECT_EQ(picture.str().find("∞"), std::string::npos);
    }
    std::remove(svg.c_str());
}

// Without --zexp-a a fit starts from the 2016 deuterium coefficients for
// k_max 8 with the sum rules, and from zeros otherwise: the same fit as with
// those values given, and the header says where it started.
TEST(ZexpFitCommand, DefaultStart) {
    const auto fit_line = [](const std::string& out) {
        const std::size_t at = out.find("# fit: a1 = ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    struct Case {
        std::vector<std::string> shape;
        std::string start;
    };
    for (const Case& c :
         {Case{{"--tcut", "0.1764"}, "2.3,-0.6,-3.8,2.3"}, Case{{"--kmax", "2", "--sum-rules", "off"}, "0,0"}}) {
        std::vector<std::string> model{"--axial", "zexp", "--ga", "-1.2723"};
        model.insert(model.end(), c.shape.begin(), c.shape.end());
        const CliRun omitted = run_cli(with(model, {"fit", "minerva2023", "--free", "a1"}));
        model.insert(model.end(), {"--zexp-a", c.start});
        const CliRun given = run_cli(with(model, {"fit", "minerva2023", "--free", "a1"}));
        ASSERT_EQ(omitted.status, 0) << omitted.err;
        ASSERT_EQ(given.status, 0) << given.err;
        EXPECT_FALSE(fit_line(omitted.out).empty()) << omitted.out;
        EXPECT_EQ(fit_line(omitted.out), fit_line(given.out));
        EXPECT_NE(omitted.out.find("start at a_1..a_N = " + c.start + " (no --zexp-a)"), std::string::npos)
            << omitted.out;
    }
    // Other commands still need the coefficients.
    EXPECT_EQ(run_cli({"--axial", "zexp", "ff"}).status, 2);
}

}  // namespace
}  // namespace qe_tables
