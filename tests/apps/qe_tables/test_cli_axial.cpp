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
    // Names are split at plain commas with no quoting, so a column name must not hold a comma
    // itself.
    std::vector<std::string> header;
    // Rows are neither padded nor checked against the header: each has as many values as its line
    // has fields, so the tests assert the header before they index a column.
    std::vector<std::vector<double>> rows;
};

// Reads output whose first line is the column names, as --csv prints it; a "#" line in front would
// be taken for the header. Empty text gives an empty header and no rows.
Csv csv_of(const std::string& text) {
    Csv csv;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::istringstream names(line);
    for (std::string f; std::getline(names, f, ',');) csv.header.push_back(f);
    // Every line after the header becomes a row, a blank one an empty row, so rows.size() also
    // counts stray lines.
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        // std::stod throws on a field that does not start with a number, which fails the calling
        // test instead of storing a wrong value.
        for (std::string f; std::getline(fields, f, ',');) row.push_back(std::stod(f));
        csv.rows.push_back(row);
    }
    return csv;
}

// Options of the model, which stand before the subcommand on the command line; --axial comes last
// and picks the deuterium fit, whose covariance the --band tests need.
const std::vector<std::string> modern_model{"--nuclear", "one",     "--gep",    "BBBA05", "--gen",   "BBBA05",
                                            "--gmp",     "BBBA05",  "--gmn",    "BBBA05", "--ga",    "-1.2723",
                                            "--vud",     "0.97373", "--lepton", "mu",     "--axial", "zexp_deuterium"};

// The command must begin with the subcommand's name, since it is appended straight after the
// model's options.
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
        {{"--axial", "zexp_", "ff"}, "valid names: dipole, zexp_deuterium, zexp_hydrogen, zexp"},
        // The general expansion: its options need it, its coefficients must
        // be as many as its shape leaves free, its shape must be possible.
        {{"--axial", "zexp", "ff"}, "--zexp-a: 0 coefficients given; k_max 8 with the sum rules on needs 4 (a_1..a_4)"},
        {{"--axial", "zexp", "--zexp-a", "1,2,3", "ff"},
         "--zexp-a: 3 coefficients given; k_max 8 with the sum rules on needs 4 (a_1..a_4)"},
        {{"--axial", "zexp", "--sum-rules", "off", "--kmax", "3", "--zexp-a", "1,2", "ff"},
         "--zexp-a: 2 coefficients given; k_max 3 with the sum rules off needs 3 (a_1..a_3)"},
        {{"--axial", "zexp", "--kmax", "4", "--zexp-a", "1", "ff"},
         "--kmax: 4 is out of range: with the sum rules on it must be from 5 to 12"},
        {{"--axial", "zexp", "--sum-rules", "off", "--kmax", "13", "--zexp-a", "1", "ff"},
         "--kmax: 13 is out of range: with the sum rules off it must be from 1 to 12"},
        {{"--axial", "zexp", "--tcut", "0.2", "--t0", "0.2", "--zexp-a", "1,2,3,4", "ff"},
         "--t0: 0.2 GeV^2 is not below t_cut = 0.2 GeV^2"},
        {{"--axial", "zexp", "--tcut", "0", "--zexp-a", "1,2,3,4", "ff"}, "--tcut"},
        {{"--axial", "zexp", "--t0", "nan", "--zexp-a", "1,2,3,4", "ff"}, "--t0"},
        {{"--axial", "zexp", "--t0", "-1e3", "--zexp-a", "1,2,3,4", "ff"}, "--t0"},
        {{"--axial", "zexp", "--zexp-a", "1,x,3,4", "ff"}, "--zexp-a: 'x' is not a number"},
        {{"--axial", "zexp", "--zexp-a", "1,,3,4", "ff"}, "--zexp-a: empty value in '1,,3,4'"},
        {{"--axial", "zexp", "--sum-rules", "yes", "--zexp-a", "1,2,3,4", "ff"}, "--sum-rules"},
        {{"--kmax", "9", "sigma"}, "--kmax applies to --axial zexp only"},
        {{"--axial", "zexp_deuterium", "--zexp-a", "1,2,3,4", "sigma"}, "--zexp-a applies to --axial zexp only"},
        {{"--t0", "-0.5", "ff"}, "--t0 applies to --axial zexp only"},
        {{"--axial", "zexp", "--zexp-a", "1,2,3,4", "ff", "--band"},
         "--band needs a covariance of the z-expansion coefficients"},
        {{"--vud", "0", "sigma"}, "must be above 0"},
        {{"--vud", "1.2", "sigma"}, "at most 1"},
        {{"ff", "--band"}, "--band needs a z-expansion axial form factor"},
        {{"sigma", "--band"}, "--band needs a z-expansion axial form factor"},
        {{"dsigma", "--band"}, "--band needs a z-expansion axial form factor"},
        {{"--axial", "zexp_hydrogen", "--ma", "0.9,1.2", "sigma"}, "several axial masses need --axial dipole"},
        // One m_A with a z expansion, which has none, would be ignored unseen.
        {{"--axial", "zexp_deuterium", "--ma", "1.2", "sigma"},
         "--ma: the z expansion (zexp_deuterium) has no m_A: its F_A is fixed by its coefficients and g_A"},
        {{"--axial", "zexp", "--zexp-a", "1,2,3,4", "--ma", "1.05", "ff"}, "--ma: the z expansion (zexp) has no m_A"},
        // Coefficients far outside any fit's: F_A and sigma of 1e11.
        {{"--axial", "zexp", "--zexp-a", "1e6,1,1,1", "sigma"},
         "--zexp-a: a_1 = 1e+06 is out of range: each coefficient must lie between -100 and 100"},
        {{"--axial", "zexp", "--zexp-a", "1,1,1,-100.01", "ff"}, "--zexp-a: a_4 = -100.01 is out of range"},
        // g_A = F_A(0) = 0: no axial current; r_A^2 and F_A/g_A would be infinite.
        {{"--axial", "zexp", "--ga", "0", "fit", "anl1982", "bnl1981", "fnal1983", "--free", "a1,a2,a3,a4", "--q2max",
          "1"},
         "--ga: 0 leaves F_A/g_A and r_A^2 undefined (both divide by g_A = F_A(0)); this code's convention is g_A "
         "< 0"},
        {{"--ga", "0", "sigma"}, "--ga: 0 leaves F_A/g_A and r_A^2 undefined"},
        {{"--ga", "-0", "ff"}, "--ga: 0 leaves F_A/g_A and r_A^2 undefined"},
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
        // Eleven points from 0 to 5 GeV^2 are 0.5 apart, so row i holds Q2 = 0.5 i and the
        // reference points fall exactly on rows.
        const CliRun r = run_cli(
            {"--axial", fit.axial, "--ga", "-1.2723", "ff", "--band", "--csv", "--q2max", "5", "--points", "11"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Csv csv = csv_of(r.out);
        // The ten columns of ff plus F_A_err, which goes right after F_A and moves the later
        // columns by one.
        ASSERT_EQ(csv.header.size(), 11u);
        EXPECT_EQ(csv.header[7], "F_A");
        EXPECT_EQ(csv.header[8], "F_A_err");
        EXPECT_EQ(csv.rows.at(0)[7], -1.2723);
        EXPECT_LT(csv.rows.at(0)[8], 1e-14);  // zero up to rounding: g_A is fixed
        const int at[4] = {1, 2, 4, 10};      // rows of 0.5, 1, 2, 5 GeV^2
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(csv.rows.at(at[i])[7], fit.F_A[i], 1e-7 * std::fabs(fit.F_A[i])) << fit.axial;
            // The reference errors have six decimals, so the tolerance is absolute, one unit of
            // the last one.
            EXPECT_NEAR(csv.rows.at(at[i])[8], fit.error[i], 1e-6) << fit.axial;
        }
    }
}

// --axial zexp with the deuterium fit's shape and coefficients gives the
// reference evaluation's F_A to its printed digits, and the header names the
// shape and the coefficients; with the default cut 9 m_pi0^2 (PDG 2024) it is
// another form factor, still F_A(0) = g_A.
TEST(CliAxial, GeneralExpansionReproducesTheDeuteriumFit) {
    const std::vector<std::string> deuterium{"--axial", "zexp",   "--tcut", "0.1764",   "--t0",
                                             "-0.28",   "--kmax", "8",      "--zexp-a", "2.3,-0.6,-3.8,2.3",
                                             "--ga",    "-1.2723"};
    // A copy, because the same model options are used again for the text table below.
    std::vector<std::string> args = deuterium;
    for (const char* a : {"ff", "--csv", "--q2max", "5", "--points", "11"}) args.push_back(a);
    const CliRun r = run_cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Csv csv = csv_of(r.out);
    // Without --band there is no F_A_err column, but F_A keeps index 7.
    ASSERT_EQ(csv.header.size(), 10u);
    EXPECT_EQ(csv.header[7], "F_A");
    EXPECT_EQ(csv.rows.at(0)[7], -1.2723);
    const double reference[4] = {-0.53970139, -0.29349776, -0.12197988, -0.02289916};  // Q2 = 0.5, 1, 2, 5
    const int at[4] = {1, 2, 4, 10};
    // 5e-9 is half a unit of the eighth decimal, the last one the reference gives.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(csv.rows.at(at[i])[7], reference[i], 5e-9) << "row " << at[i];

    // Start again from the model options, or the first subcommand and its --csv would still be in
    // the list; the "#" header is looked for in the text table.
    args = deuterium;
    for (const char* a : {"ff", "--points", "2"}) args.push_back(a);
    const CliRun text = run_cli(args);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("# axial F_A zexp (k_max 8, t_cut 0.1764 GeV^2, t0 -0.28 GeV^2, sum rules on, a_1..a_4 = "
                            "2.3, -0.6, -3.8, 2.3; m_A unused)"),
              std::string::npos)
        << text.out;

    // The coefficients stay the same while --tcut and --t0 are left to their defaults, so a change
    // in F_A can come only from the shape.
    const CliRun pion0 = run_cli({"--axial", "zexp", "--zexp-a", "2.3,-0.6,-3.8,2.3", "--ga", "-1.2723", "ff", "--csv",
                                  "--q2max", "5", "--points", "11"});
    ASSERT_EQ(pion0.status, 0) << pion0.err;
    const Csv other = csv_of(pion0.out);
    EXPECT_EQ(other.rows.at(0)[7], -1.2723);
    // Row 2 and reference[1] are both Q2 = 1 GeV^2. The gap asked for is far above the 5e-9
    // allowed for agreement, so rounding cannot meet it.
    EXPECT_GT(std::fabs(other.rows.at(2)[7] - reference[1]), 1e-4);
    const CliRun header = run_cli({"--axial", "zexp", "--zexp-a", "1,2,3,4", "ff", "--points", "2"});
    EXPECT_NE(header.out.find("t_cut 0.1639686288 GeV^2"), std::string::npos) << header.out;  // 9 x 0.1349768^2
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
    const CliRun plain = run_cli({"--preset", "original", "dsigma", "--points", "3"});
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
    // Only the inner rows are held to the strict limits, 1 to 3 of the five. Writing i + 1 <
    // size() keeps an empty table from wrapping the unsigned size.
    for (std::size_t i = 1; i + 1 < csv.rows.size(); ++i) {
        EXPECT_GT(csv.rows[i][2], 0.0);
        // This is tighter than the factor 2 alone: the deuterium fit has 0.034939/0.12197988,
        // about 29 %, at Q2 = 2 GeV^2, and twice that is 57 %. Terms of the cross-section without
        // F_A dilute the error.
        EXPECT_LT(csv.rows[i][2], 0.5 * csv.rows[i][1]);
    }
}

}  // namespace
}  // namespace qe_tables
