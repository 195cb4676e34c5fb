// qe_tables with the target, the local gas and a spectral function: a
// spectral function's file made from the global gas reproduces the gas to the
// grid's accuracy; a malformed file and the rules between the options are
// refused with one line naming the option (and the file's line).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "qekit/model/SpectralFunction.h"

namespace qe_tables {
namespace {

std::vector<double> sigma_column(const std::string& out) {
    std::vector<double> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        double e = 0.0, s = 0.0;
        std::istringstream(line) >> e >> s;
        values.push_back(s);
    }
    return values;
}

std::string temporary(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/qekit_cli_nuclei_" + name;
}

// S = 3/(4 pi p_F^3) theta(p_F - p) delta(E - E_B) on a grid of 2 MeV in p
// (nucleus::global_gas_grid) is carbon's global gas: sigma to the grid's
// smearing of the Fermi surface (measured 1.5e-6 at 2 MeV, 1e-3 at 8 MeV),
// for neutrinos and antineutrinos, with the nucleus named in the header.
TEST(CliNuclei, SpectralFunctionOfTheGlobalGasIsTheGas) {
    const std::string path = temporary("gas.grid");
    {
        std::ofstream out(path);
        nucleus::global_gas_grid(220.0, 34.0, 6.0, 80, 400, 300.0, 800.0).write(out);
    }
    for (const char* nu : {"", "--antineutrino"}) {
        std::vector<std::string> common{"--lepton", "mu", "sigma", "--emin", "0.3", "--emax", "3", "--points", "5"};
        if (*nu) common.insert(common.begin(), nu);
        std::vector<std::string> sf{"--nuclear", "sf", "--sf", path}, rfg{"--nuclear", "rfg"};
        sf.insert(sf.end(), common.begin(), common.end());
        rfg.insert(rfg.end(), common.begin(), common.end());
        const CliRun a = run_cli(sf), b = run_cli(rfg);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_NE(a.out.find("hole spectral function of " + path + " (80 x 400 grid"), std::string::npos) << a.out;
        const std::vector<double> x = sigma_column(a.out), y = sigma_column(b.out);
        ASSERT_EQ(x.size(), 5u);
        ASSERT_EQ(y.size(), 5u);
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-5 * y[i]) << nu << " " << i;
    }
    std::remove(path.c_str());
}

TEST(CliNuclei, UsageErrorsAreOneLineWithStatusTwo) {
    const std::string bad = temporary("bad.grid");
    {
        std::ofstream out(bad);
        out << "2 2\n0 0\n10 10\n2.5\n2.5 1 7.5 x\n";
    }
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    for (const Case& c :
         {Case{{"--nuclear", "sf", "--sf", bad, "sigma"},
               "--sf " + bad + ":5: expected S of pair 2 of 2 in block 1 (MeV^-4), found 'x', not a number"},
          Case{{"--nuclear", "sf", "--sf", temporary("missing.grid"), "sigma"}, "cannot be opened"},
          Case{{"--nuclear", "sf", "sigma"}, "--sf: the spectral function needs its grid file"},
          Case{{"--sf", bad, "sigma"}, "--sf: a spectral function's file needs the nuclear model sf"},
          Case{{"--nuclear", "lfg", "--target", "H2O", "--per", "nucleus", "sigma"},
               "--per: a compound H2O is no nucleus"},
          Case{{"--nuclear", "rfg", "--target", "CH2", "fit", "miniboone2010_2d"},
               "--target CH2: miniboone2010_2d is fitted per target nucleon of its nucleus"}}) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << c.expected;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err << "\nexpected: " << c.expected;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    std::remove(bad.c_str());
}

}  // namespace
}  // namespace qe_tables
