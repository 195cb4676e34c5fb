// The command line of the axial choice, the coupling and the 1-sigma bands:
// usage errors, the columns and headers they add, and values against the
// reference evaluation (data/form_factors/ff_reference_output.txt) and the
// published free-nucleon cross-section.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRun.h"
#include "qekit/compute/Config.h"

namespace qe_tables {
namespace {

// A CSV table: the header line, then the rows as numbers.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;
};

Csv csv_of(const std::string& text) {
    Csv csv;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::istringstream names(line);
    for (std::string f; std::getline(names, f, ',');) csv.header.push_back(f);
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) row.push_back(std::stod(f));
        csv.rows.push_back(row);
    }
    return csv;
}

const std::vector<std::string> modern_model{"--nuclear", "one",     "--gep",    "BBBA05", "--gen",   "BBBA05",
                                            "--gmp",     "BBBA05",  "--gmn",    "BBBA05", "--ga",    "-1.2723",
                                            "--vud",     "0.97373", "--lepton", "mu",     "--axial", "zexp_deuterium"};

std::vector<std::string> modern(std::vector<std::string> command) {
    std::vector<std::string> args = modern_model;
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

TEST(CliAxial, UsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--axial", "zexp", "ff"}, "valid names: dipole, zexp_deuterium, zexp_hydrogen"},
        {{"--vud", "0", "sigma"}, "must be above 0"},
        {{"--vud", "1.2", "sigma"}, "at most 1"},
        {{"ff", "--band"}, "--band needs a z-expansion axial form factor"},
        {{"sigma", "--band"}, "--band needs a z-expansion axial form factor"},
        {{"dsigma", "--band"}, "--band needs a z-expansion axial form factor"},
        {{"--axial", "zexp_hydrogen", "--ma", "0.9,1.2", "sigma"}, "several axial masses need --axial dipole"},
        {{"--gep", "BBBA5", "ff"}, "Olsson, BBBA05, Kelly"},
    };
    for (const auto& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// F_A and its band on Q2 = 0, 0.5, ..., 5 GeV^2 for both fits.
TEST(CliAxial, FormFactorBandColumn) {
    const struct {
        const char* axial;
        double F_A[4], error[4];  // at Q2 = 0.5, 1, 2, 5
    } fits[] = {
        {"zexp_deuterium",
         {-0.53970139, -0.29349776, -0.12197988, -0.02289916},
         {0.067898, 0.049188, 0.034939, 0.020470}},
        {"zexp_hydrogen",
         {-0.62787387, -0.41740957, -0.24100097, -0.09337603},
         {0.067643, 0.051815, 0.052453, 0.051381}},
    };
    for (const auto& fit : fits) {
        const CliRun r = run_cli(
            {"--axial", fit.axial, "--ga", "-1.2723", "ff", "--band", "--csv", "--q2max", "5", "--points", "11"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Csv csv = csv_of(r.out);
        ASSERT_EQ(csv.header.size(), 11u);
        EXPECT_EQ(csv.header[7], "F_A");
        EXPECT_EQ(csv.header[8], "F_A_err");
        EXPECT_EQ(csv.rows.at(0)[7], -1.2723);
        EXPECT_LT(csv.rows.at(0)[8], 1e-14);  // zero up to rounding: g_A is fixed
        const int at[4] = {1, 2, 4, 10};      // rows of 0.5, 1, 2, 5 GeV^2
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(csv.rows.at(at[i])[7], fit.F_A[i], 1e-7 * std::fabs(fit.F_A[i])) << fit.axial;
            EXPECT_NEAR(csv.rows.at(at[i])[8], fit.error[i], 1e-6) << fit.axial;
        }
    }
}

// Meyer et al. 2016: sigma(nu_mu n -> mu- p, 1 GeV) = 10.1(0.9) x 10^-39 cm^2;
// the reference evaluation gives 10.092 at |V_ud| = 0.97373.  Every method
// column has its _err column, and the header names the coupling.
TEST(CliAxial, ModernCrossSectionWithItsBand) {
    const CliRun r =
        run_cli(modern({"sigma", "--band", "--method", "all", "--emin", "1", "--emax", "1", "--points", "1", "--csv"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const Csv csv = csv_of(r.out);
    const std::vector<std::string> header{"E [GeV]",
                                          "sigma_trapezoid [1e-38 cm^2]",
                                          "sigma_trapezoid_err [1e-38 cm^2]",
                                          "sigma_midpoint [1e-38 cm^2]",
                                          "sigma_midpoint_err [1e-38 cm^2]",
                                          "sigma_adaptive [1e-38 cm^2]",
                                          "sigma_adaptive_err [1e-38 cm^2]"};
    EXPECT_EQ(csv.header, header);
    ASSERT_EQ(csv.rows.size(), 1u);
    const std::vector<double>& row = csv.rows[0];
    EXPECT_NEAR(row[5], 1.0092, 0.003);
    EXPECT_NEAR(row[1], row[5], 1e-3 * row[5]);
    for (int k : {2, 4, 6}) {
        EXPECT_GT(row[k], 0.07);
        EXPECT_LT(row[k], 0.10);
        EXPECT_EQ(row[k], row[6]);
    }

    const CliRun text = run_cli(modern({"sigma", "--emin", "1", "--emax", "1", "--points", "1"}));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("# axial F_A zexp_deuterium (Meyer et al. 2016; m_A unused); coupling G_F^2 x |V_ud|^2 = "
                            "0.9481501129, |V_ud| 0.97373\n"),
              std::string::npos)
        << text.out;
    const CliRun plain = run_cli({"dsigma", "--points", "3"});
    EXPECT_NE(plain.out.find("# axial F_A dipole in m_A; coupling G_F^2 x 0.9737 (the original model's constant)"),
              std::string::npos)
        << plain.out;
}

// dsigma --band: dsigma_dQ2_err after dsigma_dQ2; the relative error is that
// of F_A times |d ln(dsigma)/d ln F_A|, between 0 and 2 times sigma(F_A)/|F_A|.
TEST(CliAxial, DifferentialBandColumn) {
    const CliRun r = run_cli(modern({"dsigma", "--band", "--energy", "2", "--points", "5", "--csv"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const Csv csv = csv_of(r.out);
    ASSERT_EQ(csv.header.size(), 3u);
    EXPECT_EQ(csv.header[2], "dsigma_dQ2_err [1e-38 cm^2/GeV^2]");
    for (std::size_t i = 1; i + 1 < csv.rows.size(); ++i) {
        EXPECT_GT(csv.rows[i][2], 0.0);
        EXPECT_LT(csv.rows[i][2], 0.5 * csv.rows[i][1]);
    }
}

}  // namespace
}  // namespace qe_tables
