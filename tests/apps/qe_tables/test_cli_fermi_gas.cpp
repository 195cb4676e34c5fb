// qe_tables with --nuclear rfg: the options reach the Fermi gas, the header
// states it, the subcommands agree with each other, bad values are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Cli.h"
#include "CliRun.h"
#include "qekit/model/Rfg.h"

namespace qe_tables {
namespace {

const std::vector<std::string> dipole_muon{"--preset", "original", "--nuclear", "rfg",    "--gep",
                                           "dipole",   "--gmp",    "dipole",    "--gmn",  "dipole",
                                           "--lepton", "mu",       "--ga",      "-1.2723"};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// --pf, --eb and --kappa reach the gas: the table is the gas of exactly these
// parameters, and the header says so.
TEST(CliFermiGas, ParametersReachTheGasAndTheHeader) {
    const CliRun r =
        run_cli(with(dipole_muon, {"--pf", "0.25", "--eb", "0.025", "--kappa", "1.02", "--ma", "1.2", "sigma", "--emin",
                                   "0.4", "--emax", "1.6", "--points", "3", "--grid", "linear"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("relativistic Fermi gas (Smith-Moniz), p_F 0.25 GeV, E_B 0.025 GeV, kappa 1.02"),
              std::string::npos)
        << r.out;
    const Elastic nucleon("one", "dipole", "zero", "dipole", "dipole", 1.2, -1.2723, 0.1056583755, 1.0);
    rfg::Parameters p;
    p.p_F = 0.25;
    p.E_B = 0.025;
    p.kappa = 1.02;
    const rfg::FermiGas gas(nucleon, p);
    const auto rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) EXPECT_NEAR(row[1] / gas.sigma(-1, row[0], 1e-9).value, 1.0, 2e-6) << row[0];
}

// The dsigma tables integrate to the sigma table: over true Q2 (its grid
// spans the whole support) and over Q2_QE (its grid misses the thin tail
// where E_QE diverges, 1.3e-3 of sigma at 0.8 GeV).
TEST(CliFermiGas, DifferentialTablesIntegrateToSigma) {
    const CliRun s =
        run_cli(with(dipole_muon, {"--kappa", "1.007", "sigma", "--emin", "0.8", "--emax", "0.8", "--points", "1"}));
    ASSERT_EQ(s.status, 0) << s.err;
    const double sigma = rows_of(s.out).at(0).at(1);
    for (const char* variable : {"Q2", "Q2QE"}) {
        const CliRun d = run_cli(with(
            dipole_muon, {"--kappa", "1.007", "dsigma", "--energy", "0.8", "--points", "801", "--variable", variable}));
        ASSERT_EQ(d.status, 0) << d.err;
        const auto rows = rows_of(d.out);
        double integral = 0.0;  // trapezoid rule
        for (std::size_t i = 1; i < rows.size(); ++i)
            integral += 0.5 * (rows[i][1] + rows[i - 1][1]) * (rows[i][0] - rows[i - 1][0]);
        EXPECT_NEAR(integral / sigma, 1.0, 3e-3) << variable;
    }
}

// The MiniBooNE m_A fit in Q2_QE with the normalisation pulled.  The reference
// calculation of the same model (rfg_reference_output.txt) finds, with dipole
// vector form factors and kappa = 1.007, m_A = 1.414 -0.054 +0.057 GeV,
// chi2 = 5.14 for 16 degrees of freedom and lambda = 1.076; its coupling
// G_F^2 |V_ud|^2 is 1/1.0268 of the model's, which lowers the fitted
// normalisation by that factor and leaves the shape (and m_A) alone.
TEST(CliFermiGas, MiniBooNEFitMatchesReference) {
    const CliRun r = run_cli(with(dipole_muon, {"--kappa", "1.007", "fit", "miniboone2010", "--free", "m_A"}));
    ASSERT_EQ(r.status, 0) << r.err;
    auto number_after = [&](const std::string& key) {
        const std::size_t at = r.out.find(key);
        EXPECT_NE(at, std::string::npos) << key;
        return at == std::string::npos ? std::nan("") : std::strtod(r.out.c_str() + at + key.size(), nullptr);
    };
    EXPECT_NEAR(number_after("fit: m_A = "), 1.414, 0.005);
    EXPECT_NEAR(number_after("fit: chi2 "), 5.14, 0.3);
    EXPECT_NEAR(number_after("bins, normalisation "), 1.076 / 1.0268, 0.01);
    EXPECT_NE(r.out.find("ndf 16"), std::string::npos);
}

TEST(CliFermiGas, UsageErrorsAreOneLineWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    for (const Case& c :
         {Case{{"--pf", "0.2", "sigma"}, "--pf applies to --nuclear rfg only"},
          Case{{"--nuclear", "one", "--kappa", "1.01", "dsigma"}, "--kappa applies to --nuclear rfg"},
          Case{{"dsigma", "--variable", "Q2QE"}, "--variable Q2QE needs --nuclear rfg"},
          Case{{"dsigma", "--variable", "nu"}, "--variable"}, Case{{"--nuclear", "rfg", "--pf", "0", "sigma"}, "--pf"},
          Case{{"--nuclear", "rfg", "--eb", "-0.01", "sigma"}, "--eb"},
          // Below 1 MeV rounding spoils the gas (it gave sigma = 0 at 1e-8 and
          // nan at 1e-6, and the fit did not end): refused, with the floor.
          Case{{"--nuclear", "rfg", "--pf", "1e-8", "--eb", "0", "sigma"}, "--pf: 1e-8 is below 0.001 GeV"},
          Case{{"--nuclear", "rfg", "--pf", "0.000999", "dsigma"}, "--pf: 0.000999 is below 0.001 GeV"},
          Case{{"--nuclear", "rfg", "--pf", "1e-9", "fit", "miniboone2010"}, "--pf: 1e-9 is below 0.001 GeV"},
          Case{{"--nuclear", "rfg", "--kappa", "3", "sigma"}, "--kappa"},
          // The gas's parameters are fitted with the gas only, from a start
          // inside their ranges.
          Case{{"fit", "miniboone2010", "--free", "m_A,kappa"}, "--free kappa: a parameter of the Fermi gas"},
          Case{{"--nuclear", "one", "fit", "miniboone2010", "--free", "E_B"},
               "--free E_B: a parameter of the Fermi gas"},
          Case{{"--nuclear", "rfg", "--kappa", "1.3", "fit", "miniboone2010", "--free", "kappa"},
               "--kappa 1.3: the fit starts kappa inside its range 0.9 to 1.2"},
          Case{{"--nuclear", "rfg", "--pf", "0.1", "fit", "miniboone2010", "--free", "p_F"},
               "--pf 0.1: the fit starts p_F inside its range 0.15 to 0.3 GeV"},
          Case{{"--nuclear", "rfg", "--eb", "0.2", "fit", "miniboone2010", "--free", "E_B"},
               "--eb 0.2: the fit starts E_B inside its range 0 to 0.1 GeV"},
          Case{{"--nuclear", "rfg", "sigma", "--method", "midpoint"}, "--nuclear rfg integrates"},
          // The local gas's Fermi momenta are its density's; the target and
          // the enhancement belong to the gases.
          Case{{"--nuclear", "lfg", "--pf", "0.25", "sigma"},
               "--pf: the local Fermi gas takes its Fermi momenta from the density of its target"},
          Case{{"--nuclear", "lfg", "fit", "miniboone2010", "--free", "m_A,p_F"},
               "--free p_F: a parameter of the Fermi gas"},
          Case{{"--tem-a", "5", "sigma"}, "--tem-a applies to --nuclear rfg only"},
          Case{{"--nuclear", "rfg", "--target", "C13", "sigma"}, "--target: 'C13' is not a target nucleus"},
          Case{{"--nuclear", "rfg", "fit", "miniboone2010", "--free", "m_A,tem_B"},
               "--free tem_B: a parameter of the transverse enhancement; give --tem"},
          Case{{"--nuclear", "rfg", "sigma", "--emax", "1000"}, "verified up to 100 GeV"},
          Case{{"--nuclear", "rfg", "--lepton", "mu", "dsigma", "--energy", "0.1"},
               "below the threshold of the Fermi gas"}}) {
        const CliRun r = run_cli(c.args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << joined << "-> " << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << joined;
    }
}

// Q2_QE is reconstructed with the charged lepton of the model (its mass in
// MiniBooNE's formula): the header names that lepton, and claims the muon
// only when it is the muon.
TEST(CliFermiGas, ReconstructedQ2HeaderNamesTheLepton) {
    struct Case {
        std::vector<std::string> lepton;
        std::string says;
    };
    for (const Case& c : {Case{{}, "Q2QE: Q2 reconstructed from a massless lepton"},
                          Case{{"--lepton", "e"}, "Q2QE: Q2 reconstructed from the electron"},
                          Case{{"--ml", "0.2"}, "Q2QE: Q2 reconstructed from a lepton of mass 0.2 GeV"},
                          Case{{"--lepton", "mu"}, "Q2QE: Q2 reconstructed from the muon as MiniBooNE does"}}) {
        const CliRun r = run_cli(with(with({"--preset", "original", "--nuclear", "rfg"}, c.lepton),
                                      {"dsigma", "--energy", "1", "--points", "2", "--variable", "Q2QE"}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("# " + c.says), std::string::npos) << r.out;
        if (c.lepton.size() < 2 || c.lepton[1] != "mu") {
            EXPECT_EQ(r.out.find("the muon as"), std::string::npos);
        }
    }
}

// The m_A fit of the neutrino cells: the table has a row per cell with its
// edges, and the chi2 of the header is the one recomputed from the rows,
// sum ((data - fit)/error)^2 + ((lambda - 1)/0.107)^2 (the fit column is the
// prediction times lambda), over 137 - 1 degrees of freedom.
TEST(CliFermiGas, CellFitRowsGiveTheHeadersChi2) {
    const CliRun r = run_cli({"--nuclear", "rfg", "--kappa", "1.007", "fit", "miniboone2010_2d"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto number_after = [&](const std::string& key) {
        const std::size_t at = r.out.find(key);
        EXPECT_NE(at, std::string::npos) << key;
        return at == std::string::npos ? std::nan("") : std::strtod(r.out.c_str() + at + key.size(), nullptr);
    };
    const double lambda = number_after("bins, normalisation ");
    const double chi2 = number_after("fit: chi2 ");
    EXPECT_NE(r.out.find("ndf 136"), std::string::npos);
    std::istringstream in(r.out);
    std::string line;
    double sum = 0.0;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        double set = 0, c_lo = 0, c_hi = 0, t_lo = 0, t_hi = 0, data = 0, error = 0, fit = 0;
        ASSERT_TRUE(row >> set >> c_lo >> c_hi >> t_lo >> t_hi >> data >> error >> fit) << line;
        EXPECT_EQ(set, 1.0);
        EXPECT_NEAR(c_hi - c_lo, 0.1, 1e-9);
        EXPECT_NEAR(t_hi - t_lo, 0.1, 1e-9);
        sum += (data - fit) * (data - fit) / (error * error);
        ++rows;
    }
    EXPECT_EQ(rows, 137);
    sum += (lambda - 1.0) * (lambda - 1.0) / (0.107 * 0.107);
    EXPECT_NEAR(chi2, sum, 1e-4 * sum);
}

// The plot of a fit of the cells: a frame per row of cos(theta_mu) (20 for
// the neutrino table, the last 0.9 to 1), the model at the fit and at m_A =
// 1.03 GeV.  Written as SVG when gnuplot is installed; without it the
// command still succeeds and says it cannot draw.
TEST(CliFermiGas, CellFitPlotHasARowOfCellsPerFrame) {
    const std::string svg = ::testing::TempDir() + "qe_tables_cells.svg";
    std::remove(svg.c_str());
    const CliRun r = run_cli(
        {"--nuclear", "rfg", "--kappa", "1.007", "fit", "miniboone2013_2d", "--errors", "hessian", "--plot", svg});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(svg);
    if (!in) GTEST_SKIP() << "no plot drawn: " << r.err;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // gnuplot's SVG keeps each curve's legend, subscripts flattened, in a <title>.
    EXPECT_NE(text.find("<title>mA = 1.03 GeV"), std::string::npos);
    std::size_t frames = 0;
    for (std::size_t at = text.find("cos θ"); at != std::string::npos; at = text.find("cos θ", at + 1)) ++frames;
    EXPECT_GE(frames, 10u);  // a row of cells per frame, its title and axis label naming cos θ_μ
    std::remove(svg.c_str());
}

// The map of the cells in the plot of a cell fit: one box per row of the
// printed table (no other cell filled), centred on the cell, its colour value
// the ratio data/fit of that row (the fit column is lambda x prediction),
// on a colour range centred on 1 that holds every ratio within 1 +- 0.5.
TEST(CliFermiGas, CellFitPlotMapsDataOverFitPerCell) {
    const std::string capture = ::testing::TempDir() + "qe_tables_cell_map.gp";
    const std::string fake = ::testing::TempDir() + "qe_tables_cell_map.sh";
    {
        // A stand-in for gnuplot: keeps the script and writes a small file
        // where the script sets its output.
        std::ofstream out(fake);
        out << "#!/bin/sh\ntee '" << capture << "'"
            << R"( | sed -n "s/^set output [\"']\(.*\)[\"']$/\1/p" | while IFS= read -r f; do echo plot > "$f"; done)"
            << '\n';
    }
    chmod(fake.c_str(), 0755);
    std::remove(capture.c_str());
    Environment env;
    env.gnuplot = fake;
    const CliRun r = run_cli({"--nuclear", "rfg", "--kappa", "1.007", "fit", "miniboone2010_2d", "--errors", "hessian",
                              "--plot", ::testing::TempDir() + "qe_tables_cell_map.png"},
                             env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(capture);
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Table rows keyed by the cell's lower corner (cos_lo, T_lo): data/fit.
    std::map<std::pair<long, long>, double> expected;
    const auto key = [](double cos_lo, double t_lo) {
        return std::make_pair(std::lround(cos_lo * 1000.0), std::lround(t_lo * 1000.0));
    };
    for (const std::vector<double>& row : rows_of(r.out)) {
        ASSERT_EQ(row.size(), 8u);
        expected[key(row[1], row[3])] = row[5] / row[7];
    }
    ASSERT_EQ(expected.size(), 137u);

    const std::string head = "plot '-' using 1:2:3:4:5 with boxxyerror";
    const std::size_t at = script.find(head);
    ASSERT_NE(at, std::string::npos) << "no map of the cells in the script";
    const std::size_t range_at = script.rfind("set cbrange [", at);
    ASSERT_NE(range_at, std::string::npos);
    double c_lo = 0.0, c_hi = 0.0;
    ASSERT_EQ(std::sscanf(script.c_str() + range_at, "set cbrange [%lf:%lf]", &c_lo, &c_hi), 2);
    EXPECT_NEAR(0.5 * (c_lo + c_hi), 1.0, 1e-9);  // white is agreement
    EXPECT_NE(script.rfind("set cblabel", at), std::string::npos);

    std::istringstream block(script.substr(script.find('\n', at) + 1));
    std::size_t cells = 0;
    for (std::string line; std::getline(block, line) && line != "e";) {
        double x = 0, y = 0, dx = 0, dy = 0, ratio = 0;
        std::istringstream fields(line);
        ASSERT_TRUE(fields >> x >> y >> dx >> dy >> ratio) << line;
        EXPECT_NEAR(dx, 0.05, 1e-9);  // 0.1 GeV in T_mu
        EXPECT_NEAR(dy, 0.05, 1e-9);  // 0.1 in cos(theta_mu)
        const auto cell = expected.find(key(y - dy, x - dx));
        ASSERT_NE(cell, expected.end()) << "a cell not in the table: " << line;
        // The fit column holds 10 significant digits, the data the
        // published ones exactly.
        EXPECT_NEAR(ratio, cell->second, 1e-8 * cell->second) << line;
        // Within a factor 1 +- 0.5 a ratio has a colour of its own; beyond,
        // the palette's ends.
        if (std::abs(ratio - 1.0) <= 0.5) {
            EXPECT_GE(ratio, c_lo);
            EXPECT_LE(ratio, c_hi);
        }
        ++cells;
    }
    EXPECT_EQ(cells, expected.size());  // unmeasured cells left blank, every measured one drawn
    std::remove(capture.c_str());
}

}  // namespace
}  // namespace qe_tables
