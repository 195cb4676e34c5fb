// Runs the built testkit program on small inputs and checks its report line
// by line.  Expected numbers are closed forms evaluated here and printed the
// way the report prints them (six significant digits).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Report {
    std::vector<std::string> lines;
    std::string error;
    int status;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Report run_testkit(const std::string& input) {
    const std::string dir = ::testing::TempDir();
    // One set of files per process: ctest -j runs the cases as parallel processes.
    const std::string stem = dir + "testkit_" + std::to_string(getpid()) + "_";
    const std::string in = stem + "in.txt", out = stem + "out.txt", err = stem + "err.txt";
    std::ofstream(in) << input;
    const std::string command = std::string("'") + TESTKIT_PATH + "' < '" + in + "' > '" + out + "' 2> '" + err + "'";
    const int raw = std::system(command.c_str());
    Report run{{}, slurp(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    std::istringstream text(slurp(out));
    for (std::string line; std::getline(text, line);) run.lines.push_back(line);
    return run;
}

std::string g6(double x) {
    std::ostringstream s;
    s << x;
    return s.str();
}

const double M2 = 0.939 * 0.939;  // GeV^2

// Closed forms of the driver's configuration at a point.
double dipole(double q2) { return 1.0 / std::pow(1.0 - q2 / (0.84 * 0.84), 2); }
double F_A(double q2) { return -1.23 / std::pow(1.0 - q2 / (1.05 * 1.05), 2); }
double F_P(double q2) { return 2.0 * M2 * F_A(q2) / (0.13957018 * 0.13957018 - q2); }
double SinghD(double q2) { return 1.0 - 0.588918 * std::exp(-17.2306 * std::pow(-q2, 0.749157)); }
double q2_max(double e_nu) { return -4.0 * 0.939 * e_nu * e_nu / (0.939 + 2.0 * e_nu); }

// The report has 18 lines in a fixed order; check the labels of all and the
// values that have a closed form.
void expect_report(const Report& run, double e_nu, double q2) {
    ASSERT_EQ(run.lines.size(), 18u);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> labels = {" neutrino energy, q**2",
                                             " form factors GEP GEN GMP GMN ",
                                             "dipole= ",
                                             "G_E_p= ",
                                             "G_E_n= ",
                                             "G_M_p= ",
                                             "G_M_n= ",
                                             "F_A= ",
                                             "F_P= ",
                                             "A= ",
                                             "B= ",
                                             "C= ",
                                             " SinghD = ",
                                             " FermiGasGatto = ",
                                             " dsigma/dq2 = ",
                                             "q2_min = ",
                                             " sigma = ",
                                             " sigma = "};
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(run.lines[i].substr(0, labels[i].size()), labels[i]) << "line " << i + 1;
    EXPECT_EQ(run.lines[0], labels[0]);
    EXPECT_EQ(run.lines[1], labels[1]);
    EXPECT_EQ(run.lines[2], "dipole= " + g6(dipole(q2)));
    EXPECT_EQ(run.lines[4], "G_E_n= 0");
    EXPECT_EQ(run.lines[7], "F_A= " + g6(F_A(q2)));
    EXPECT_EQ(run.lines[8], "F_P= " + g6(F_P(q2)));
    EXPECT_EQ(run.lines[12], " SinghD = " + g6(SinghD(q2)));
    // The forward limit is zero up to a rounding residue.
    const std::string limits = run.lines[15];
    const std::size_t comma = limits.find(", q2_max = ");
    ASSERT_NE(comma, std::string::npos);
    EXPECT_NEAR(std::stod(limits.substr(9, comma - 9)), 0.0, 1e-15);
    EXPECT_EQ(limits.substr(comma), ", q2_max = " + g6(q2_max(e_nu)));
    // Both integrals are positive numbers that agree to the tolerance of the
    // refinement.
    const double sigma = std::stod(run.lines[16].substr(9)), sigma_old = std::stod(run.lines[17].substr(9));
    EXPECT_GT(sigma, 0.0);
    EXPECT_NEAR(sigma, sigma_old, 2e-3 * sigma_old);
}

// A report that could not be written (standard output on /dev/full, where
// every write fails) ends with status 2, not the 1 of a complete report, and
// says so in one line on standard error.
TEST(TestKit, AnUnwritableStandardOutputEndsWithStatus2) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string stem = ::testing::TempDir() + "testkit_full_" + std::to_string(getpid()) + "_";
    const std::string in = stem + "in.txt", err = stem + "err.txt";
    std::ofstream(in) << "1.0 -0.1\n";
    const std::string command = std::string("'") + TESTKIT_PATH + "' < '" + in + "' > /dev/full 2> '" + err + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_EQ(slurp(err), "testkit: cannot write the report to standard output\n");
}

TEST(TestKit, InputTable) {
    struct Case {
        const char* input;
        double e_nu, q2;
        bool warns;
    };
    const Case cases[] = {
        {"", 0.111602416, -0.010034, false},      {"  \n\t ", 0.111602416, -0.010034, false},
        {"1.5", 1.5, -0.010034, false},           {"1.5\n", 1.5, -0.010034, false},
        {"0.6 -0.2", 0.6, -0.2, false},           {"  0.6\n\n -0.2\n", 0.6, -0.2, false},
        {"6e-1 -2E-1 ignored", 0.6, -0.2, false}, {"abc 0.6 -0.2", 0.111602416, -0.010034, true},
        {"0.6 x", 0.6, -0.010034, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("input \"") + c.input + "\"");
        const Report run = run_testkit(c.input);
        expect_report(run, c.e_nu, c.q2);
        EXPECT_EQ(!run.error.empty(), c.warns) << run.error;
    }
    // Standard output does not depend on how the numbers are laid out, and a
    // non-number is only a warning on standard error.
    EXPECT_EQ(run_testkit("0.6 -0.2").lines, run_testkit("0.6\n-0.2\n").lines);
    EXPECT_EQ(run_testkit("").lines, run_testkit("not-a-number").lines);
    EXPECT_EQ(run_testkit("not-a-number").error,
              "testkit: the neutrino energy on standard input is not a number; keeping e_nu = 0.111602416 and q2 = "
              "-0.010034\n");
}

// Energies where two successive trapezoid stages agree to 0.1% while both lie
// about 18% below the integral: the report's sigma must still agree with the
// 20000-interval midpoint sum on the line after it (expect_report).
TEST(TestKit, SigmaAtEnergiesOfFalseConvergence) {
    for (const char* input : {"5.179474679", "1.756395481 -0.3", "2.929094388 -1"}) {
        SCOPED_TRACE(input);
        std::istringstream numbers(input);
        double e_nu = 0.0, q2 = -0.010034;
        numbers >> e_nu >> q2;
        expect_report(run_testkit(input), e_nu, q2);
    }
}

// At q2 = 0 every form factor is at its static value.
TEST(TestKit, ZeroTransfer) {
    const Report run = run_testkit("0.5 0");
    expect_report(run, 0.5, 0.0);
    EXPECT_EQ(run.lines[2], "dipole= 1");
    EXPECT_EQ(run.lines[3], "G_E_p= 1");
    EXPECT_EQ(run.lines[5], "G_M_p= 2.794");
    EXPECT_EQ(run.lines[6], "G_M_n= -1.914");
    EXPECT_EQ(run.lines[9], "A= 0");
    EXPECT_EQ(run.lines[10], "B= 0");
    EXPECT_EQ(run.lines[11], "C= " + g6(0.25 * (1.0 + 1.23 * 1.23)));
    EXPECT_EQ(run.lines[13], " FermiGasGatto = 0.333333");
}

// At or below threshold (zero energy for a massless lepton) every kinematic
// value is the marker 1e-15.
TEST(TestKit, BelowThreshold) {
    const Report run = run_testkit("0 -0.1");
    ASSERT_EQ(run.lines.size(), 18u);
    EXPECT_EQ(run.lines[14], " dsigma/dq2 = 1e-15");
    EXPECT_EQ(run.lines[15], "q2_min = 1e-15, q2_max = 1e-15");
    EXPECT_EQ(run.lines[16], " sigma = 1e-15");
    EXPECT_EQ(run.lines[17], " sigma = 1e-15");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
