// The data folder of qe_tables: QEKIT_DATA_DIR replaces the shipped data, so
// a folder that does not exist, or that lacks a file, is an error rather than
// a silent return to the shipped files; a dataset read from such a folder is
// checked like the shipped one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRun.h"

namespace qe_tables {
namespace {

// QEKIT_DATA_DIR set for the life of the object, then restored.
class DataDir {
public:
    explicit DataDir(const std::string& folder) {
        if (const char* old = std::getenv("QEKIT_DATA_DIR")) saved_ = old, had_ = true;
        setenv("QEKIT_DATA_DIR", folder.c_str(), 1);
    }
    ~DataDir() {
        if (had_)
            setenv("QEKIT_DATA_DIR", saved_.c_str(), 1);
        else
            unsetenv("QEKIT_DATA_DIR");
    }
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

int shell(const std::string& command) { return std::system(command.c_str()) == 0 ? 0 : 1; }

std::string fresh_folder(const std::string& name) {
    const std::string folder = ::testing::TempDir() + name + "_" + std::to_string(getpid());
    EXPECT_EQ(shell("rm -rf " + folder + " && mkdir -p " + folder), 0);
    return folder;
}

TEST(DataDir, OverrideThatIsNoFolderOrLacksTheFileIsStatusOne) {
    const std::string typo = ::testing::TempDir() + "qekit_no_such_folder/typo";
    const std::string empty = fresh_folder("qekit_empty_data");
    struct Case {
        std::string folder;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases{
        {typo,
         {"fit", "anl1982"},
         "qe_tables: cannot find dataset anl1982: QEKIT_DATA_DIR names " + typo + ", which is not a folder\n"},
        {typo,
         {"ratio"},
         "qe_tables: cannot find the default --data file: QEKIT_DATA_DIR names " + typo + ", which is not a folder\n"},
        {empty,
         {"fit", "anl1982"},
         "qe_tables: cannot find dataset anl1982: 'data/neutrino/anl1982/anl1982_d2_ccqe_q2_events.txt' is not in "
         "QEKIT_DATA_DIR " +
             empty + " (it replaces the shipped data: copy the file there, or unset QEKIT_DATA_DIR)\n"},
        // Set but empty names no folder: not a silent return to the shipped data.
        {"",
         {"fit", "anl1982"},
         "qe_tables: cannot find dataset anl1982: QEKIT_DATA_DIR is set but empty (set it to the folder that "
         "replaces the shipped data, or unset it)\n"},
        {"",
         {"ratio"},
         "qe_tables: cannot find the default --data file: QEKIT_DATA_DIR is set but empty (set it to the folder "
         "that replaces the shipped data, or unset it)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.args.front());
        DataDir override(c.folder);
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

// A covariance that is symmetric with a positive diagonal but not positive
// definite (all elements 1: rank one) is a fault of that file: status 1 and
// its whole path, not a usage error naming only its base name.
TEST(DataDir, CovarianceNotPositiveDefiniteIsAFaultOfItsFile) {
    const std::string root = fresh_folder("qekit_bad_covariance");
    const std::string folder = root + "/data/neutrino/minerva2023";
    ASSERT_EQ(shell("mkdir -p " + folder + " && cp " + std::string(QEKIT_SOURCE_DIR) + "/data/neutrino/minerva2023/* " +
                    folder),
              0);
    const std::string covariance = folder + "/minerva2023_numubar_h_cov.txt";
    {
        std::ofstream out(covariance);
        for (int i = 0; i < 15; ++i) {
            for (int j = 0; j < 15; ++j) out << (j ? " " : "") << 1;
            out << '\n';
        }
    }
    DataDir override(root);
    const CliRun r = run_cli({"fit", "minerva2023"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qe_tables: " + covariance +
                         ": the covariance is not positive definite (it has no Cholesky factor): it cannot weigh the "
                         "bins\n");
}

// A value that overflows with its unit factor (cm^2/GeV^2 times 1e38) is
// refused at its line while the files are read: no fit runs, and no inf
// reaches the table, the JSON or the plot.
TEST(DataDir, ValueThatOverflowsWithItsUnitIsRefusedAtItsLine) {
    const std::string root = fresh_folder("qekit_overflow");
    const std::string folder = root + "/data/neutrino/miniboone2010";
    const std::string file = folder + "/miniboone2010_numu_ccqe_dsigma_dq2.txt";
    ASSERT_EQ(shell("mkdir -p " + folder + " && cp " + std::string(QEKIT_SOURCE_DIR) +
                    "/data/neutrino/miniboone2010/* " + folder),
              0);
    // Line 34 is the first bin, 0 to 0.05 GeV^2.
    ASSERT_EQ(shell("sed -i '34s/7.681E-39/1e308/' " + file + " && grep -q '^0.0 *0.05 *1e308' " + file), 0);
    DataDir override(root);
    const CliRun r = run_cli({"fit", "miniboone2010", "--q2max", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qe_tables: " + file + ":34: value 1e+308 times the unit factor 1e+38 overflows\n");
}

// Combinations of datasets a fit refuses are refused before any dataset is
// read or any prediction set up (a table of cells takes seconds): with a data
// folder that holds none of the files, the refusal still comes, as a usage
// error, and not the missing file of the first dataset.
TEST(DataDir, FitRefusesItsCombinationsBeforeReadingAnyData) {
    const std::string empty = fresh_folder("qekit_no_data_at_all");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--nuclear", "rfg", "fit", "miniboone2010_2d", "anl1982", "--free", "m_A"},
         "fit: anl1982 and miniboone2010_2d cannot be fitted together: one is a table in T_mu and cos(theta_mu), the "
         "other is binned in Q2"},
        {{"--nuclear", "rfg", "fit", "miniboone2013_2d", "miniboone2010", "--free", "m_A,kappa"},
         "fit: miniboone2010 and miniboone2013_2d cannot be fitted together"},
        {{"fit", "anl1982", "miniboone2010_2d"},
         "fit: miniboone2010_2d is a table in T_mu and cos(theta_mu) on carbon"},
        {{"--nuclear", "rfg", "fit", "miniboone2010", "minerva2023"},
         "--nuclear rfg: the Fermi gas is compared in MiniBooNE's reconstructed Q2_QE"},
        {{"fit", "anl1982", "minerva2023", "--free", "m_A,kappa"},
         "--free kappa: a parameter of the Fermi gas (--nuclear rfg); anl1982 is fitted with nuclear correction"},
        {{"--nuclear", "rfg", "fit", "miniboone2010_2d", "lattice2026", "miniboone2010_2d"},
         "fit: miniboone2010_2d is named twice"},
        {{"--axial", "zexp", "--nuclear", "rfg", "fit", "miniboone2010", "--free", "a1"},
         "--free: the z-expansion coefficients are fitted with the free nucleon only (miniboone2010 takes --nuclear "
         "rfg)"},
    };
    DataDir override(empty);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("qe_tables: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// An absurd event count (1e300 in a bin of some hundred events) is refused
// at its line while the files are read, before a Poisson likelihood of it
// fails to find its Delta chi2 = 1 crossings.
TEST(DataDir, AbsurdEventCountIsRefusedAtItsLine) {
    const std::string root = fresh_folder("qekit_absurd_count");
    const std::string folder = root + "/data/neutrino/anl1982";
    const std::string file = folder + "/anl1982_d2_ccqe_q2_events.txt";
    ASSERT_EQ(
        shell("mkdir -p " + folder + " && cp " + std::string(QEKIT_SOURCE_DIR) + "/data/neutrino/anl1982/* " + folder),
        0);
    // Line 39 is the second bin, 0.125 to 0.175 GeV^2, 199 events.
    ASSERT_EQ(shell("sed -i '39s/199/1e300/' " + file + " && grep -q '^0.125 *0.175 *1e300' " + file), 0);
    DataDir override(root);
    const CliRun r = run_cli({"fit", "anl1982", "--nuclear", "one", "--gep", "Ye2018", "--lepton", "mu"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qe_tables: " + file +
                         ":39: event count 1e+300 is above 1e+12, beyond any bin's count (the Poisson likelihood "
                         "needs counts far below 2^53)\n");
}

}  // namespace
}  // namespace qe_tables
