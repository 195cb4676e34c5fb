// qe_tables fit with the lattice-QCD pseudo-data lattice2026: a z expansion
// of the average's own shape fitted to it alone gives back the published
// coefficients and covariance; joint fits count its points; the refusals.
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

// The average's shape, g_A with the neutrino's sign.
const std::vector<std::string> lattice_shape{"--axial",  "zexp", "--kmax", "6",    "--tcut",
                                             "0.161604", "--t0", "-0.5",   "--ga", "-1.2754"};

std::vector<std::string> with(std::vector<std::string> model, const std::vector<std::string>& rest) {
    model.insert(model.end(), rest.begin(), rest.end());
    return model;
}

double after(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << key << "\n" << text;
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size(), nullptr);
}

std::string json_of(const std::vector<std::string>& args, int* status) {
    const std::string file = ::testing::TempDir() + "lattice_fit_" + std::to_string(getpid()) + ".json";
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--json", file});
    const CliRun r = run_cli(all);
    *status = r.status;
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(file.c_str());
    return text.str();
}

// F_A/g_A at two points is a one-to-one image of (a_1, a_2): the fit without
// a prior inverts it, so the minimum is the published a_1, a_2 (signs flipped
// for g_A < 0: -1.70104640, 0.26324902 published) and the Hessian covariance
// the published one, whatever the two points.
TEST(LatticeFitCommand, AloneItGivesBackThePublishedCoefficients) {
    int status = 0;
    const std::string json =
        json_of(with(lattice_shape, {"fit", "lattice2026", "--free", "a1,a2", "--prior-width", "0"}), &status);
    ASSERT_EQ(status, 0);
    const std::size_t a1 = json.find("\"a1\": {"), a2 = json.find("\"a2\": {");
    ASSERT_NE(a1, std::string::npos);
    ASSERT_NE(a2, std::string::npos);
    EXPECT_NEAR(after(json.substr(a1), "\"value\": "), 1.70104640, 1e-6);
    EXPECT_NEAR(after(json.substr(a2), "\"value\": "), -0.26324902, 1e-6);
    const double published[4] = {0.00175929, -0.00294651, -0.00294651, 0.00807158};
    std::string rest = json.substr(json.find("\"matrix\": [[") + 12);
    for (int i = 0; i < 4; ++i) {
        const double c = std::strtod(rest.c_str(), nullptr);
        EXPECT_NEAR(c, published[i], 1e-3 * std::fabs(published[i])) << "element " << i;
        rest = rest.substr(rest.find_first_of(",]") + 1);
        rest = rest.substr(rest.find_first_of("-0123456789"));
    }
    // Two points, two coefficients: ndf 0, the chi2 vanishes, no p-value.
    EXPECT_EQ(after(json, "\"ndf\": "), 0.0);
    EXPECT_LT(after(json, "\"chi2\": "), 1e-8);
    EXPECT_NE(json.find("\"p_value\": null"), std::string::npos);
    EXPECT_NE(json.find("{\"name\": \"lattice2026\", \"chi2\": "), std::string::npos) << json;
    EXPECT_EQ(after(json, "\"bins\": "), 2.0);
}

// Joint with MINERvA: the chi2 lines name both, ndf = 15 bins + 2 points - 1,
// and the total is the sum of the two; the table's rows carry the points.
TEST(LatticeFitCommand, JointFitCountsThePoints) {
    const CliRun r = run_cli({"fit", "minerva2023", "lattice2026"});
    ASSERT_EQ(r.status, 0) << r.err;
    const double minerva = after(r.out, "# fit: minerva2023 chi2 "), lattice = after(r.out, "# fit: lattice2026 chi2 ");
    EXPECT_NE(r.out.find(" over 2 points; source "), std::string::npos) << r.out;
    EXPECT_NEAR(after(r.out, "# fit: chi2 "), minerva + lattice, 1e-4 * (minerva + lattice));
    EXPECT_EQ(after(r.out, ", ndf "), 16.0);
    const std::vector<std::vector<double>> rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 17u);
    // Dataset 2 (as named), Q2 = 0.25 and 1 as both edges, F_A/g_A as data.
    EXPECT_EQ(rows[15][1], 2.0);
    EXPECT_EQ(rows[15][2], 0.25);
    EXPECT_EQ(rows[15][3], 0.25);
    EXPECT_EQ(rows[15][4], 0.72387395);
    EXPECT_EQ(rows[16][2], 1.0);
}

TEST(LatticeFitCommand, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        // Its two points are fitted together or not at all.
        {{"fit", "lattice2026", "--q2max", "0.5"},
         "--q2max 0.5 leaves out the point Q2 = 1 GeV^2 of lattice2026: its points stand together"},
        {{"fit", "anl1982", "lattice2026", "--q2min", "0.3"},
         "--q2min 0.3 leaves out the point Q2 = 0.25 GeV^2 of lattice2026"},
        {{"fit", "lattice2026", "--free", "m_A,norm"}, "fit: norm scales cross-sections, and lattice2026 has none"},
        {{"fit", "lattice2026", "lattice2026"}, "fit: lattice2026 is named twice"},
        {{"--axial", "zexp", "--kmax", "7", "--zexp-a", "0,0,0", "fit", "lattice2026", "--free", "a1,a2,a3",
          "--prior-width", "0"},
         "fit: ndf = -1 (2 points of lattice2026"},
        {{"--ga", "0", "fit", "lattice2026"}, "--ga: 0 leaves F_A/g_A and r_A^2 undefined"},
        {{"fit", "lattice"},
         "'lattice' is not a dataset; the datasets are anl1982, bnl1981, fnal1983, miniboone2010, minerva2023, "
         "miniboone2010_2d, miniboone2013_2d, lattice2026"},
    };
    for (const Case& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    const CliRun help = run_cli({"fit", "--help"});
    EXPECT_NE(help.out.find("miniboone2013_2d, lattice2026"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace qe_tables
