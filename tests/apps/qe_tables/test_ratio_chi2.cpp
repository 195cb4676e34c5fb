// qe_tables ratio --chi2 against closed forms: the dipole parametrization
// gives mu_p G_E^p/G_M^p = 1 at every Q2, so its chi2 is sum ((y - 1)/err)^2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRun.h"

namespace qe_tables {
namespace {

TEST(RatioChi2, DipoleColumnIsTheClosedForm) {
    // Names of this process alone: tests of several builds may run at once.
    const std::string stem = ::testing::TempDir() + "ratio_chi2_" + std::to_string(getpid());
    const std::string data = stem + ".dat", list = stem + ".txt";
    std::ofstream(data) << "Test data!\nDATA!muGEp/GMp!First\n 2\n0.5 0.9 0.1\n1.0 0.8 0.05\n"
                           "DATA!GEn!Not a proton ratio\n 1\n1.0 0.05 0.01\n"
                           "DATA!muGEp/GMp!Second\n 1\n2.0 1.1 0.2\n";
    std::ofstream(list) << "Second\n";  // the chi2 covers every experiment, not only those listed
    const std::vector<std::string> args{"qe_tables", "ratio", "--chi2", "--data", data, "--plot-list", list};
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    ASSERT_EQ(run(static_cast<int>(argv.size()), argv.data(), out, err, Environment{}), 0) << err.str();
    // Rows: experiment number, then dipole, Zorv_CS, Zorv_CS_HallA, Olsson.
    std::vector<std::vector<double>> rows;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<double> row;
        for (double x; fields >> x;) row.push_back(x);
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u);
    // First: (0.1/0.1)^2 + (0.2/0.05)^2 = 17 over 2 points; second: (0.1/0.2)^2 = 0.25; all: 17.25 / 3.
    const double expected[3][2] = {{1, 8.5}, {2, 0.25}, {0, 5.75}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k][0], expected[k][0]);
        EXPECT_NEAR(rows[k][1], expected[k][1], 1e-12);
    }
    EXPECT_NE(out.str().find("experiment 1: First, 2 points"), std::string::npos);
    std::remove(data.c_str());
    std::remove(list.c_str());
}

CliRun run_words(std::vector<std::string> args) {
    args.insert(args.begin(), "qe_tables");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = run(static_cast<int>(argv.size()), argv.data(), out, err, Environment{});
    return {status, out.str(), err.str()};
}

// An experiment without points has no chi2/ndf: not 0, which reads as a
// perfect fit.  The command refuses it by file and line (the table builder,
// handed one, writes NaN: tests/confront).
TEST(RatioChi2, ExperimentWithoutPointsHasNoChi2) {
    const std::string stem = ::testing::TempDir() + "ratio_chi2_empty_" + std::to_string(getpid());
    const std::string data = stem + ".dat", list = stem + ".txt";
    std::ofstream(data) << "DATA!muGEp/GMp!First\n 1\n0.5 0.9 0.1\nDATA!muGEp/GMp!Empty\n 0\n";
    std::ofstream(list) << "First\n";
    const CliRun r = run_words({"ratio", "--chi2", "--data", data, "--plot-list", list});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qe_tables: " + data + ":5: experiment 'Empty' has no points: chi2/ndf needs at least one\n");
}

// chi2/ndf takes every measured point: the options of the curves' grid are
// refused with it rather than ignored.
TEST(RatioChi2, GridOptionsAreRefused) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--q2min", "1"}, std::vector<std::string>{"--q2max", "2"},
          std::vector<std::string>{"--points", "5"}, std::vector<std::string>{"--grid", "log"}}) {
        std::vector<std::string> args{"ratio", "--chi2"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = run_words(args);
        EXPECT_EQ(r.status, 2) << extra.front();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "qe_tables: " + extra.front() +
                             " does not apply to ratio --chi2, which compares every measured point (see qe_tables "
                             "--help)\n");
    }
}

}  // namespace
}  // namespace qe_tables
