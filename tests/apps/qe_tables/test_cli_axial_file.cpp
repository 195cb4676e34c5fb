// --axial FILE.json: the z expansion a fit wrote, with its covariance, as the
// axial form factor of every subcommand.  A fit without the sum rules at
// k_max 2 has F_A = g_A + a_1 (z - z0) + a_2 (z^2 - z0^2) (z0 = z(0)), so its
// value and band are written out here from z(Q2) alone; the file's model
// prints the same digits as the same coefficients given by options; the fit
// plot's F_A/g_A panel holds those numbers; conflicting options and bad
// files are refused with one line and status 2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "Plot.h"
#include "qekit/compute/Validate.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/model/FormFactorRegistry.h"

namespace qe_tables {
namespace {

constexpr double g_A = -1.2723, t_cut = 0.1764, t0 = -0.5;  // GeV^2 for t_cut, t0

// Files of this process alone: ctest runs each test as a process of its
// own, in parallel, and each process sets up the suite's files anew.
std::string temp(const std::string& name) { return ::testing::TempDir() + std::to_string(getpid()) + "_" + name; }

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

double z_of(double Q2) {
    const double s = std::sqrt(t_cut + Q2), r = std::sqrt(t_cut - t0);
    return (s - r) / (s + r);
}

// F_A and its 1-sigma error of the k_max 2 expansion without sum rules.
std::pair<double, double> closed_form(const compute::ZexpFit& f, double Q2) {
    const double z = z_of(Q2), z0 = z_of(0.0);
    const double j1 = z - z0, j2 = z * z - z0 * z0;
    const std::vector<double>& c = f.covariance;
    return {g_A + f.a[0] * j1 + f.a[1] * j2, std::sqrt(j1 * j1 * c[0] + 2.0 * j1 * j2 * c[1] + j2 * j2 * c[3])};
}

// A stand-in for gnuplot: it keeps the script it reads in `capture` and
// writes a small file where the script sets its output.
std::string fake_gnuplot(const std::string& name, const std::string& capture) {
    const std::string path = temp(name + ".sh");
    std::ofstream out(path);
    out << "#!/bin/sh\ntee '" << capture << "'"
        << R"( | sed -n "s/^set output [\"']\(.*\)[\"']$/\1/p" | while IFS= read -r f; do echo plot > "$f"; done)"
        << '\n';
    out.close();
    chmod(path.c_str(), 0755);
    return path;
}

// The data blocks of the plot command that follows the line `title_line`:
// rows of numbers, one vector of rows per block.
std::vector<std::vector<std::vector<double>>> blocks_after(const std::string& script, const std::string& title_line) {
    std::istringstream in(script.substr(script.find(title_line)));
    std::string line;
    while (std::getline(in, line) && line.rfind("plot ", 0) != 0) {
    }
    std::vector<std::vector<std::vector<double>>> blocks(1);
    while (std::getline(in, line) && (line == "e" || (!line.empty() && (std::isdigit(line[0]) || line[0] == '-')))) {
        if (line == "e") {
            blocks.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        std::vector<double> row;
        for (double x; fields >> x;) row.push_back(x);
        blocks.back().push_back(row);
    }
    blocks.pop_back();
    return blocks;
}

// One fit (about ten seconds) shared by the tests of this file: its JSON
// file, and the script of its plot.
class AxialFileFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        json_ = temp("axial_fit_k2.json");
        const std::string capture = temp("axial_fit_k2.gp");
        Environment env;
        env.gnuplot = fake_gnuplot("axial_fit_k2", capture);
        const std::string plot = temp("axial_fit_k2.svg");
        const CliRun r =
            run_cli({"--axial", "zexp",  "--sum-rules", "off",     "--kmax",   "2",        "--tcut", "0.1764",
                     "--t0",    "-0.5",  "--ga",        "-1.2723", "--zexp-a", "1.5,-0.5", "fit",    "anl1982",
                     "--free",  "a1,a2", "--q2max",     "1",       "--json",   json_,      "--plot", plot},
                    env);
        ASSERT_EQ(r.status, 0) << r.err;
        script_ = read_file(capture);
        std::remove(plot.c_str());
    }
    static std::string json_, script_;
};
std::string AxialFileFit::json_, AxialFileFit::script_;

TEST_F(AxialFileFit, JsonHoldsTheWholeExpansion) {
    const std::string text = read_file(json_);
    // The members the fit wrote before are still there.
    for (const char* member : {"\"parameters\"", "\"chi2\"", "\"covariance\"", "\"derived\"", "\"axial\""})
        EXPECT_NE(text.find(member), std::string::npos) << member;
    const compute::ZexpFit f = confront::read_axial_fit(json_);
    EXPECT_EQ(f.shape.kmax, 2);
    EXPECT_FALSE(f.shape.sum_rules);
    EXPECT_EQ(f.shape.t_cut, t_cut);
    EXPECT_EQ(f.shape.t0, t0);
    EXPECT_EQ(f.g_A, g_A);
    ASSERT_EQ(f.a.size(), 2u);
    ASSERT_EQ(f.covariance.size(), 4u);
    EXPECT_GT(f.covariance[0], 0.0);
    EXPECT_GT(f.covariance[3], 0.0);
    EXPECT_EQ(f.covariance[1], f.covariance[2]);
}

// ff --band of the file: F_A and F_A_err are the closed form's; F_A prints
// the digits of the same coefficients given as options (their shortest
// decimal text reads back as the same doubles).
TEST_F(AxialFileFit, FfBandFromTheFile) {
    const compute::ZexpFit f = confront::read_axial_fit(json_);
    const CliRun file = run_cli({"--axial", json_, "ff", "--band", "--points", "9", "--q2max", "4"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.err, "");  // no warning about --ga: the file's g_A is used
    EXPECT_NE(file.out.find("g_A -1.2723"), std::string::npos);
    EXPECT_NE(file.out.find("axial F_A zexp from " + json_ + " with its covariance"), std::string::npos);
    const CliRun options =
        run_cli({"--axial", "zexp", "--sum-rules", "off", "--kmax", "2", "--tcut", "0.1764", "--t0", "-0.5", "--ga",
                 "-1.2723", "--zexp-a", compute::number_text(f.a[0]) + "," + compute::number_text(f.a[1]), "ff",
                 "--points", "9", "--q2max", "4"});
    ASSERT_EQ(options.status, 0) << options.err;
    const auto rows = rows_of(file.out), plain = rows_of(options.out);
    ASSERT_EQ(rows.size(), 9u);
    ASSERT_EQ(plain.size(), 9u);
    // Columns: Q2, G_E_p, G_E_n, G_M_p, G_M_n, F_1_V, xiF_2_V, F_A, F_A_err, F_P, ...
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double Q2 = rows[i][0];
        const auto [F_A, error] = closed_form(f, Q2);
        EXPECT_EQ(rows[i][7], plain[i][7]) << Q2;
        EXPECT_NEAR(rows[i][7], F_A, 1e-9 * std::abs(F_A)) << Q2;
        EXPECT_NEAR(rows[i][8], error, 1e-9 * error + 1e-15) << Q2;
        if (Q2 > 0.0) {
            EXPECT_GT(rows[i][8], 0.0);
        }
    }
}

// sigma and dsigma with the file: the values of the same coefficients given
// as options, and a band.
TEST_F(AxialFileFit, SigmaAndDsigmaTakeTheFile) {
    const compute::ZexpFit f = confront::read_axial_fit(json_);
    const std::vector<std::string> shape{
        "--axial",     "zexp",
        "--sum-rules", "off",
        "--kmax",      "2",
        "--tcut",      "0.1764",
        "--t0",        "-0.5",
        "--ga",        "-1.2723",
        "--zexp-a",    compute::number_text(f.a[0]) + "," + compute::number_text(f.a[1])};
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"sigma", "--points", "5", "--emin", "0.5", "--emax", "5"},
          std::vector<std::string>{"dsigma", "--energy", "1.5", "--points", "6"}}) {
        std::vector<std::string> with_file{"--lepton", "mu", "--axial", json_}, with_options{"--lepton", "mu"};
        with_options.insert(with_options.end(), shape.begin(), shape.end());
        with_file.insert(with_file.end(), command.begin(), command.end());
        with_options.insert(with_options.end(), command.begin(), command.end());
        with_file.push_back("--band");
        const CliRun a = run_cli(with_file), b = run_cli(with_options);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        const auto ra = rows_of(a.out), rb = rows_of(b.out);
        ASSERT_EQ(ra.size(), rb.size());
        for (std::size_t i = 0; i < ra.size(); ++i) {
            EXPECT_EQ(ra[i][1], rb[i][1]) << command[0] << " row " << i;
            EXPECT_GE(ra[i].back(), 0.0);
        }
        double largest_error = 0.0;
        for (const auto& row : ra) largest_error = std::max(largest_error, row.back());
        EXPECT_GT(largest_error, 0.0) << command[0];
    }
}

// The F_A/g_A panel: the fit's band (value, value - error, value + error
// over 0 <= Q2 <= 2 GeV^2) from the closed form, then one band per published
// z expansion of the registry, each 1 with no width at Q2 = 0.
TEST_F(AxialFileFit, PlotPanelHoldsTheBands) {
    const compute::ZexpFit f = confront::read_axial_fit(json_);
    const std::string title = "set title \"F_A(Q^2)/g_A";
    ASSERT_NE(script_.find(title), std::string::npos) << script_;
    EXPECT_NE(script_.find("set xlabel \"Q^2 [GeV^2]\"\nset ylabel \"F_A(Q^2)/g_A\""), std::string::npos);
    EXPECT_NE(script_.find("this fit: k_{max} 2, t_{cut} 0.1764 GeV^2, t_0 −0.5 GeV^2,\\nwithout sum rules, g_A "
                           "−1.2723; published ones at g_A −1.2723"),
              std::string::npos);
    std::vector<std::string> presets;
    for (const qekit::FormFactorRow& row : qekit::form_factor_rows())
        if (row.slot == qekit::Slot::axial && row.expansion) presets.push_back(row.name);
    ASSERT_GE(presets.size(), 2u);  // zexp_deuterium, zexp_hydrogen at least
    const std::string plot_line = script_.substr(script_.find("plot ", script_.find(title)));
    for (const std::string& name : presets)
        EXPECT_NE(
            plot_line.substr(0, plot_line.find('\n')).find(double_quoted(enhanced_literal(name) + " (shaded: ±1σ)")),
            std::string::npos)
            << name;
    const auto blocks = blocks_after(script_, title);
    ASSERT_EQ(blocks.size(), 2 * (1 + presets.size()));  // each band twice: its shade and its curve
    const auto& fit = blocks[0];
    ASSERT_EQ(fit.size(), 101u);
    EXPECT_EQ(fit.front()[0], 0.0);
    EXPECT_EQ(fit.back()[0], 2.0);
    for (const auto& row : fit) {
        const auto [F_A, error] = closed_form(f, row[0]);
        const double value = F_A / g_A, width = error / std::abs(g_A);
        EXPECT_NEAR(row[1], value, 1e-9) << row[0];
        EXPECT_NEAR(row[2], value - width, 1e-9) << row[0];
        EXPECT_NEAR(row[3], value + width, 1e-9) << row[0];
    }
    EXPECT_GT(fit[50][3] - fit[50][2], 1e-4);  // a band, not a line
    for (std::size_t k = 1; k <= presets.size(); ++k) {
        const auto& band = blocks[2 * k];
        EXPECT_NEAR(band.front()[1], 1.0, 1e-12) << presets[k - 1];
        EXPECT_NEAR(band.front()[2], 1.0, 1e-12) << presets[k - 1];
        EXPECT_NEAR(band.front()[3], 1.0, 1e-12) << presets[k - 1];
        EXPECT_GT(band[50][3] - band[50][2], 1e-4) << presets[k - 1];
    }
}

// A fit from the file's expansion starts at its coefficients and writes the
// expansion again: a2 held at the file's value, its row of the covariance
// zero.
TEST_F(AxialFileFit, FitFromTheFile) {
    const std::string again = temp("axial_fit_again.json");
    const CliRun r = run_cli({"--axial", json_, "fit", "anl1982", "--free", "a1", "--q2max", "1", "--json", again});
    ASSERT_EQ(r.status, 0) << r.err;
    const compute::ZexpFit f = confront::read_axial_fit(json_), g = confront::read_axial_fit(again);
    EXPECT_EQ(g.a[1], f.a[1]);
    EXPECT_NEAR(g.a[0], f.a[0], 0.5);
    EXPECT_GT(g.covariance[0], 0.0);
    EXPECT_EQ(g.covariance[1], 0.0);
    EXPECT_EQ(g.covariance[2], 0.0);
    EXPECT_EQ(g.covariance[3], 0.0);
    EXPECT_NE(read_file(again).find("\"fitted\": [\"a1\"]"), std::string::npos);
}

// Refusals: one line naming the option or the file, status 2.
TEST(AxialFile, Refused) {
    const std::string good = temp("axial_good.json"), dipole = temp("axial_dipole.json"),
                      junk = temp("axial_junk.json"), none = temp("axial_none.json");
    write_file(good, R"({"axial": {"form": "zexp", "kmax": 5, "t_cut": 0.1764, "t0": -0.28, "sum_rules": true, )"
                     R"("g_A": -1.2723, "a": [2.3], "covariance": [[0.0169]]}})");
    write_file(none, R"({"axial": {"form": "zexp", "kmax": 5, "t_cut": 0.1764, "t0": -0.28, "sum_rules": true, )"
                     R"("g_A": -1.2723, "a": [2.3], "covariance": null}})");
    write_file(dipole, R"({"parameters": {"m_A": {"value": 1.02}}, "chi2": 3.5, "ndf": 10})");
    write_file(junk, "m_A = 1.02\n");
    // A folder whose name ends in .json, and a fit's file without the ending.
    const std::string folder = temp("axial_folder.json"), bare = temp("axial_bare");
    std::filesystem::create_directories(folder);
    write_file(bare, read_file(good));
    const std::string twice = temp("axial_twice.json");
    write_file(twice, R"({"axial": {"form": "zexp", "kmax": 5, "t_cut": 0.1764, "t0": -0.28, "sum_rules": true, )"
                      R"("g_A": -1.2723, "a": [2.3], "a": [9.9], "covariance": null}})");
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--axial", good, "--kmax", "6", "ff"}, "--kmax excludes --axial FILE.json: the fit defines the z expansion"},
        {{"--axial", good, "--tcut", "0.2", "ff"}, "--tcut excludes --axial FILE.json"},
        {{"--axial", good, "--t0", "-0.3", "ff"}, "--t0 excludes --axial FILE.json"},
        {{"--axial", good, "--sum-rules", "on", "ff"}, "--sum-rules excludes --axial FILE.json"},
        {{"--axial", good, "--zexp-a", "1", "ff"}, "--zexp-a excludes --axial FILE.json"},
        {{"--axial", good, "--ga", "-1.23", "ff"}, "--ga: -1.23 differs from g_A = -1.2723 of " + good},
        {{"--axial", good, "--ma", "1,1.1", "sigma"}, "--ma: several axial masses need --axial dipole"},
        {{"--axial", good, "--ma", "1.2", "sigma"}, "--ma: the z expansion (" + good + ") has no m_A"},
        {{"--axial", dipole, "ff"}, "--axial " + dipole + ": a fit of the dipole's m_A"},
        {{"--axial", junk, "ff"}, "--axial " + junk + ": not JSON: "},
        {{"--axial", temp("no_such_fit.json"), "ff"}, "--axial " + temp("no_such_fit.json") + ": cannot read: "},
        {{"--axial", none, "ff", "--band"},
         "--band needs a covariance of the z-expansion coefficients: " + none + " has none"},
        {{"--axial", "fit.txt", "ff"}, "--axial: 'fit.txt' is not an axial form factor (valid names: dipole, "},
        {{"--axial", bare, "ff"},
         "--axial: '" + bare + "' is not an axial form factor (valid names: dipole, zexp_deuterium, "},
        {{"--axial", bare, "ff"}, ", zexp) nor a fit's .json file"},
        {{"--axial", folder, "ff"}, "--axial " + folder + ": a directory, not a fit's JSON file"},
        {{"--axial", twice, "ff"}, "--axial " + twice + ": the key \"a\" appears twice in axial"},
    };
    for (const Case& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << c.expected << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << "expected '" << c.expected << "' in: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The fit's own g_A may be given.
    const CliRun same = run_cli({"--axial", good, "--ga", "-1.2723", "ff", "--band", "--points", "3"});
    EXPECT_EQ(same.status, 0) << same.err;
}

}  // namespace
}  // namespace qe_tables
