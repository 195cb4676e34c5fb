// qe_tables d2sigma: the table is the gas's d2sigma/dQ2 domega times the
// Jacobian 2 E p_mu at the (Q2, omega) of each (T, cos theta), computed here
// from the muon's four-momentum; a flux file is averaged as stated (against
// a midpoint sum over its bins); the header names every column with its
// unit; bad input is one line and the right status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRun.h"
#include "qekit/model/Rfg.h"

namespace qe_tables {
namespace {

constexpr double m_mu = 0.1056583755;  // GeV, PDG 2024

const std::vector<std::string> dipole_gas{"--preset", "original", "--nuclear", "rfg",    "--gep", "dipole",
                                          "--gmp",    "dipole",   "--gmn",     "dipole", "--ga",  "-1.2723"};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// d2sigma/dT dcos from the existing gas at the muon's (Q2, omega).
double expected_d2sigma(const rfg::FermiGas& gas, double E, double T, double c, int isign) {
    const double E_mu = T + m_mu, p = std::sqrt(E_mu * E_mu - m_mu * m_mu);
    const double s = std::sqrt(1.0 - c * c);
    const double q0 = E - E_mu, qx = -p * s, qz = E - p * c;
    const double Q2 = qx * qx + qz * qz - q0 * q0;
    return 2.0 * E * p * gas.d2sigma_dQ2domega(Q2, q0, isign, E);
}

TEST(CliD2sigma, GridIsTheGasTimesTheJacobian) {
    // The muon is the lepton unless another is named.
    const CliRun r =
        run_cli(with(dipole_gas, {"d2sigma", "--enu", "0.9", "--tmu", "0.25:0.7:4", "--cos", "-0.2,0.6,0.93"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# column 1: T [GeV]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# column 3: d2sigma[cos=0.6] [1e-38 cm^2/GeV]"), std::string::npos) << r.out;
    const Elastic nucleon("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.2723, m_mu, 1.0);
    const rfg::FermiGas gas(nucleon);
    const std::vector<std::vector<double>> rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 4u);
    const double cos_list[] = {-0.2, 0.6, 0.93};
    int positive = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_NEAR(rows[i][0], 0.25 + 0.15 * i, 1e-12);
        for (int j = 0; j < 3; ++j) {
            const double e = expected_d2sigma(gas, 0.9, rows[i][0], cos_list[j], -1);
            EXPECT_NEAR(rows[i][j + 1], e, 1e-8 * e) << i << " " << j;
            positive += e > 0.0;
        }
    }
    EXPECT_GE(positive, 5);  // the quasi-elastic peak crosses each angle's column
}

// A flux file of content per bin: <X> = sum_b content_b / width_b int_b X dE
// / sum_b content_b, here as a fine midpoint sum.
TEST(CliD2sigma, FluxFileIsAveragedAsStated) {
    const std::string path = ::testing::TempDir() + "d2sigma_flux.txt";
    {
        std::ofstream f(path);
        f << "# E_low E_high content\n0.6 0.8 2.0\n0.8 1.0 5.0\n1.0 1.4 1.0\n1.4 3.5 7.0\n";
    }
    const CliRun r = run_cli(with(dipole_gas, {"--antineutrino", "d2sigma", "--flux", path, "--emax", "2.0", "--tmu",
                                               "0.35", "--cos", "0.85", "--rtol", "1e-8"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const Elastic nucleon("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.2723, m_mu, 1.0);
    const rfg::FermiGas gas(nucleon);
    const double edges[] = {0.6, 0.8, 1.0, 1.4, 2.0};
    const double density[] = {2.0 / 0.2, 5.0 / 0.2, 1.0 / 0.4, 7.0 / 2.1};  // the last bin cut at --emax
    double num = 0.0, den = 0.0;
    for (int b = 0; b < 4; ++b) {
        const int n = 40000;
        const double h = (edges[b + 1] - edges[b]) / n;
        for (int k = 0; k < n; ++k)
            num += density[b] * h * expected_d2sigma(gas, edges[b] + (k + 0.5) * h, 0.35, 0.85, +1);
        den += density[b] * (edges[b + 1] - edges[b]);
    }
    const std::vector<std::vector<double>> rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_GT(num, 0.0);
    EXPECT_NEAR(rows[0][1], num / den, 2e-5 * num / den);
    EXPECT_NE(r.out.find("flux file " + path), std::string::npos) << r.out;
    std::remove(path.c_str());
}

TEST(CliD2sigma, ProjectionsHaveTheirUnits) {
    const CliRun t = run_cli({"d2sigma", "--projection", "T", "--enu", "1", "--tmu", "0.2:0.6:3"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("# column 2: dsigma_dT [1e-38 cm^2/GeV]"), std::string::npos) << t.out;
    const CliRun c = run_cli({"d2sigma", "--projection", "cos", "--enu", "1", "--cos", "-1:1:5"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find("# column 2: dsigma_dcos [1e-38 cm^2]"), std::string::npos) << c.out;
    EXPECT_EQ(rows_of(c.out).size(), 5u);
}

// The title says which target the numbers are for: the free nucleon only
// without a nuclear correction; with one (SinghD: deuterium) it is named,
// and the values are the free nucleon's times that correction.
TEST(CliD2sigma, TitleNamesTheNuclearCorrection) {
    const std::vector<std::string> table{"d2sigma", "--projection", "T", "--enu", "1", "--tmu", "0.85"};
    const CliRun free_nucleon = run_cli(with({"--nuclear", "one"}, table));
    const CliRun deuterium = run_cli(with({"--nuclear", "SinghD"}, table));
    ASSERT_EQ(free_nucleon.status, 0) << free_nucleon.err;
    ASSERT_EQ(deuterium.status, 0) << deuterium.err;
    EXPECT_NE(free_nucleon.out.find("of the muon on a free nucleon at E = 1 GeV"), std::string::npos)
        << free_nucleon.out;
    EXPECT_EQ(deuterium.out.find("free nucleon"), std::string::npos) << deuterium.out;
    EXPECT_NE(deuterium.out.find("times the SinghD nuclear correction"), std::string::npos) << deuterium.out;
    // Pauli suppression of the deuteron: below the free value at low Q2
    // (T = 0.85 GeV: omega = 0.044 GeV, Q2 = 2 M omega = 0.08 GeV^2).
    EXPECT_LT(rows_of(deuterium.out).at(0).at(1), rows_of(free_nucleon.out).at(0).at(1));
}

struct Refused {
    std::vector<std::string> args;
    int status;
    const char* message;
};

TEST(CliD2sigma, BadInputIsOneLine) {
    const std::vector<Refused> cases{
        {{"d2sigma", "--enu", "1"}, 2, "delta function in T"},
        {{"--nuclear", "rfg", "d2sigma", "--tmu", "1:0:5"}, 2, "--tmu: TO must be above FROM"},
        {{"--nuclear", "rfg", "d2sigma", "--tmu", "0:1"}, 2, "--tmu: '0:1' must be FROM:TO:N"},
        {{"--nuclear", "rfg", "d2sigma", "--cos", "0.5,1.5"}, 2, "--cos: 1.5 is out of range"},
        {{"--nuclear", "rfg", "d2sigma", "--cos", "0.5,,0.6"}, 2, "--cos: empty value"},
        {{"--nuclear", "rfg", "d2sigma", "--cos", "x"}, 2, "--cos: 'x' is not a number"},
        {{"--nuclear", "rfg", "d2sigma", "--emax", "2"}, 2, "--emax needs --flux"},
        {{"--nuclear", "rfg", "d2sigma", "--flux-form", "points"}, 2, "--flux-form needs --flux"},
        {{"--nuclear", "rfg", "d2sigma", "--projection", "T", "--cos", "0.5"}, 2, "--cos does not apply"},
        {{"--nuclear", "rfg", "d2sigma", "--enu", "1", "--flux", "miniboone2010"}, 2, "excludes"},
        {{"--nuclear", "rfg", "d2sigma", "--enu", "0.1"}, 2, "not above the threshold"},
        {{"--nuclear", "rfg", "d2sigma", "--flux", "/nonexistent/flux.txt"}, 1, "/nonexistent/flux.txt"},
        {{"--nuclear", "rfg", "d2sigma", "--flux", "miniboone2010", "--flux-form", "points"}, 2, "states its own"},
        // Empty lists: no table of no rows with status 0.
        {{"--nuclear", "rfg", "d2sigma", "--tmu", ""}, 2, "--tmu: the list is empty"},
        {{"--nuclear", "rfg", "d2sigma", "--cos", ""}, 2, "--cos: the list is empty"},
        {{"d2sigma", "--projection", "T", "--tmu", ""}, 2, "--tmu: the list is empty"},
        {{"d2sigma", "--projection", "cos", "--cos", ""}, 2, "--cos: the list is empty"},
        {{"--nuclear", "rfg", "d2sigma", "--tmu", "0.1,,0.2"}, 2, "--tmu: empty value in '0.1,,0.2'"},
        {{"--nuclear", "rfg", "d2sigma", "--tmu", ",0.2"}, 2, "--tmu: empty value"},
        // Each axis is within its 100000 values, their product is not: refused
        // before anything is allocated (it used to end in std::bad_alloc).
        {{"--nuclear", "rfg", "d2sigma", "--tmu", "0:3:100000", "--cos", "-1:1:100000"},
         2,
         "--tmu 100000 x --cos 100000 = 1e+10 values: a table holds at most 1000000 values"},
        {{"--nuclear", "rfg", "d2sigma", "--tmu", "0:3:1001", "--cos", "-1:1:1000"}, 2, "= 1001000 values"},
        // A dataset's flux belongs to its beam: the reaction must be that beam's.
        {{"--nuclear", "rfg", "d2sigma", "--flux", "miniboone2013_2d"},
         2,
         "--flux miniboone2013_2d: the dataset's beam is muon antineutrinos: give --antineutrino"},
        {{"--antineutrino", "d2sigma", "--projection", "T", "--flux", "miniboone2010"},
         2,
         "--flux miniboone2010: the dataset's beam is muon neutrinos: leave out --antineutrino"},
        {{"--nuclear", "rfg", "d2sigma", "--flux", "lattice2026"}, 2, "--flux lattice2026: the dataset has no flux"},
        // The value as typed, not rounded to 100 as if it were the limit itself.
        {{"--nuclear", "rfg", "d2sigma", "--flux", "miniboone2010", "--emax", "100.0001"},
         2,
         "--emax 100.0001 GeV: --nuclear rfg is verified up to 100 GeV"},
        {{"--nuclear", "rfg", "d2sigma", "--enu", "100.00000001"}, 2, "--enu 100.00000001 GeV: --nuclear rfg"},
        // Options of d2sigma given before it: named as its own.
        {{"--enu", "2", "d2sigma"}, 2, "--enu is an option of d2sigma: put it after d2sigma"},
        {{"--nuclear", "rfg", "--tmu", "0.5", "d2sigma"}, 2, "--tmu is an option of d2sigma: put it after d2sigma"},
    };
    for (const Refused& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

}  // namespace
}  // namespace qe_tables

namespace qe_tables {
namespace {

// The gas's dsigma/dcos of the forward muon above 10 GeV: the value at
// cos 1 is the limit of its neighbours (dsigma/dcos is analytic in cos up to
// 1; quadratic extrapolation from 1 - h, 1 - 2h, 1 - 3h, h = 1e-10), printed
// with exit status 0 and nothing on standard error.
TEST(CliD2sigma, ForwardMuonAboveTenGeVIsTheLimitFromInside) {
    for (const char* e : {"10", "30"}) {
        const CliRun r = run_cli(
            with(dipole_gas, {"--lepton", "mu", "--ma", "1.05", "--gen", "zero", "d2sigma", "--projection", "cos",
                              "--cos", "1,0.9999999999,0.9999999998,0.9999999997", "--enu", e, "--rtol", "1e-8"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto rows = rows_of(r.out);
        ASSERT_EQ(rows.size(), 4u) << r.out;
        const double limit = 3 * rows[1][1] - 3 * rows[2][1] + rows[3][1];
        EXPECT_NEAR(rows[0][1], limit, 1e-7 * limit) << e;
    }
}

}  // namespace
}  // namespace qe_tables
