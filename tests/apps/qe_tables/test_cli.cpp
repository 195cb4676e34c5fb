// The command line: options, validation, exit statuses, and the tables it
// writes against the model.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRun.h"
#include "Plot.h"
#include "qekit/compute/Config.h"

namespace qe_tables {
namespace {

struct UsageCase {
    std::vector<std::string> args;
    std::string expected;  // part of the message
};

TEST(Cli, UsageErrorsAreOneLineWithStatusTwo) {
    const std::vector<UsageCase> cases{
        {{}, "subcommand is required"},
        {{"tables"}, "tables"},
        {{"sigma", "--bogus"}, "--bogus"},
        {{"--gep", "Dipole", "sigma"}, "valid names: dipole, Zorv_CS, Zorv_CS_HallA, Olsson"},
        {{"sigma", "--gen", "Olsson"}, "valid names: zero, Krutov, Galster, Zorv"},
        {{"--gmn", "Galster", "ff"}, "valid names: dipole, Zorv, Kubon, Olsson"},
        {{"--nuclear", "none", "dsigma"}, "valid names: one, SinghD, Gatto"},
        {{"--gmp", "HallA", "ff"}, "--gmp"},
        {{"--lepton", "muon", "sigma"}, "--lepton"},
        {{"--lepton", "mu", "--ml", "0.1", "sigma"}, "excludes"},
        {{"--ma", "0", "sigma"}, "must be above 0"},
        {{"--ma", "abc", "sigma"}, "'abc' is not a number"},
        {{"sigma", "--emax", "0x10"}, "'0x10' is not a number"},  // decimal only, as in the data files
        {{"ff", "--q2max", "0x1p1"}, "'0x1p1' is not a number"},
        {{"--ma", "0.9,1.2", "ff"}, "only for sigma and dsigma"},
        {{"--ga", "nan", "ff"}, "not a finite number"},
        {{"--ml", "-0.1", "sigma"}, "--ml"},
        {{"sigma", "--emin", "10", "--emax", "1"}, "--emax must be above --emin"},
        {{"sigma", "--grid", "linear", "--emin", "0", "--points", "3"}, ""},  // valid: see below
        {{"sigma", "--grid", "log", "--emin", "0"}, "a log grid needs --emin above 0"},
        {{"sigma", "--method", "simpson"}, "--method"},
        {{"sigma", "--points", "0"}, "--points"},
        {{"sigma", "--threads", "-1"}, "--threads"},
        {{"dsigma", "--lepton", "tau", "--energy", "3"}, "not above the threshold"},
        {{"dsigma", "--points", "1"}, "--points"},
        {{"ff", "--q2min", "2", "--q2max", "1"}, "--q2max must be above --q2min"},
        {{"ff", "--plot", "out.pdf"}, ".png or .svg"},
        // Values the model cannot evaluate without overflow: refused up front,
        // never a table of nan.
        {{"dsigma", "--energy", "1e308"}, "--energy: 1e308 GeV is out of range: it must be from 1e-06 to 1e+06 GeV"},
        {{"--gp", "1e308", "dsigma"}, "--gp: 1e308 is out of range: it must lie between -100 and 100"},
        {{"--ga", "-1e200", "sigma"}, "--ga"},
        {{"ff", "--q2max", "1e308"}, "--q2max: 1e308 is out of range"},
        {{"sigma", "--emin", "1e-155", "--emax", "1e-155", "--method", "midpoint"},
         "--emin: 1e-155 GeV is out of range"},
        {{"--ma", "1e300", "sigma"}, "--ma"},
        // Messages that name what is wrong.
        {{"--ml", "15", "sigma"},
         "the threshold 134.8083067 GeV (lepton mass 15 GeV) lies above --emax 100 GeV (the default)"},
        {{"frobnicate"}, "'frobnicate' is not a subcommand; the subcommands are sigma, dsigma, ff, ratio"},
        {{"sigma", "--energy", "2"}, "--energy is an option of dsigma, not of sigma"},
        {{"--energy", "2", "sigma"}, "--energy is an option of dsigma, not of sigma"},
        {{"ff", "--bogus"}, "unknown option --bogus"},
        {{"--ma", "1,,2", "sigma"}, "--ma: empty value in '1,,2'"},
        {{"--ma", "1,", "sigma"}, "--ma: empty value"},
        {{"--plot", "", "sigma"}, "--plot needs a file name"},
        {{"--ma", "0.9", "ratio"}, "--ma does not apply to ratio"},
        {{"ratio", "--lepton", "mu"}, "--lepton does not apply to ratio"},
        {{"sigma", "--rtol", "1e-12"}, "at least 1e-08"},
        // An option of the subcommand given before it is named as its own,
        // also when another subcommand has an option of that name.
        {{"--emax", "5", "sigma"}, "--emax is an option of sigma: put it after sigma"},
        {{"--energy", "2", "dsigma"}, "--energy is an option of dsigma: put it after dsigma"},
        {{"--free", "m_A", "fit", "anl1982"}, "--free is an option of fit: put it after fit"},
        // A limit's message prints the value as given, not rounded onto the limit.
        {{"--nuclear", "rfg", "sigma", "--emax", "100.0001"},
         "--emax 100.0001 GeV: --nuclear rfg is verified up to 100 GeV"},
        {{"--nuclear", "rfg", "dsigma", "--energy", "100.00000001"},
         "--energy 100.00000001 GeV: --nuclear rfg is verified up to 100 GeV"},
    };
    for (const UsageCase& c : cases) {
        const CliRun r = run_cli(c.args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        if (c.expected.empty()) {
            EXPECT_EQ(r.status, 0) << joined << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << joined << "-> " << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << joined << "-> not one line: " << r.err;
    }
}

TEST(Cli, HelpGoesToStandardOutputWithStatusZero) {
    const CliRun top = run_cli({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const std::string word : {"sigma", "dsigma", "ff", "--nuclear", "--antineutrino", "--csv", "--plot"})
        EXPECT_NE(top.out.find(word), std::string::npos) << word;
    const CliRun sub = run_cli({"sigma", "--help"});
    EXPECT_EQ(sub.status, 0);
    EXPECT_NE(sub.out.find("--rtol"), std::string::npos);
    EXPECT_EQ(sub.err, "");
}

TEST(Cli, ModelOptionsBeforeOrAfterTheSubcommandAgree) {
    const std::vector<std::string> model{"--preset", "original", "--nuclear",     "Gatto",         "--gep", "Zorv_CS",
                                         "--gen",    "Galster",  "--gmp",         "Zorv_CS_HallA", "--gmn", "Kubon",
                                         "--ma",     "1.2",      "--ga",          "-1.27",         "--gp",  "0.5",
                                         "--lepton", "mu",       "--antineutrino"};
    std::vector<std::string> before = model, after{"dsigma", "--energy", "1.5", "--points", "5"};
    before.insert(before.end(), after.begin(), after.end());
    after.insert(after.end(), model.begin(), model.end());
    const CliRun a = run_cli(before), b = run_cli(after);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    // And the table is the model built with exactly those fields.
    Elastic elastic("Gatto", "Zorv_CS", "Galster", "Zorv_CS_HallA", "Kubon", 1.2, -1.27, muon_mass, 0.5);
    for (const std::vector<double>& row : rows_of(a.out))
        EXPECT_NEAR(row[1], elastic.dsigma_dq2(-row[0], +1, 1.5), 1e-7 * std::abs(row[1]));  // Q2 printed to 10 digits
    EXPECT_NE(a.out.find("# model: preset original, nuclear Gatto, G_E^p Zorv_CS, G_E^n Galster, G_M^p Zorv_CS_HallA, "
                         "G_M^n Kubon, m_A 1.2 GeV, g_A -1.27, g_P factor 0.5"),
              std::string::npos)
        << a.out;
    EXPECT_NE(a.out.find("antineutrino (isign +1), lepton mu (m_l 0.1056583755 GeV)"), std::string::npos);
}

TEST(Cli, SigmaTableAllMethodsAgainstTheModel) {
    const CliRun r =
        run_cli({"--preset", "original", "sigma", "--method", "all", "--emin", "0.5", "--emax", "8", "--points", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# column 4: sigma_adaptive [1e-38 cm^2]"), std::string::npos);
    Elastic model = ModelConfig{}.make_elastic();
    const auto rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 3u);
    const double energies[] = {0.5, 2.0, 8.0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_NEAR(rows[i][0], energies[i], 1e-12);
        const double e = rows[i][0];
        EXPECT_NEAR(rows[i][1], model.sigma(-1, e), 1e-9 * rows[i][1]);
        EXPECT_NEAR(rows[i][2], model.sigma_old(-1, e), 1e-9 * rows[i][2]);
        EXPECT_NEAR(rows[i][3], model.sigma_old(-1, e), 1e-3 * rows[i][3]);
    }
}

TEST(Cli, SigmaDefaultGridStartsAtTheThresholdWhenAboveTenthGeV) {
    const CliRun r = run_cli({"--lepton", "tau", "sigma", "--points", "2", "--csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string header, first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header, "E [GeV],sigma_adaptive [1e-38 cm^2]");
    const double threshold = tau_mass + tau_mass * tau_mass / (2.0 * qekit::m_P);
    EXPECT_NEAR(std::stod(first.substr(0, first.find(','))), threshold, 1e-9);
    EXPECT_EQ(first.substr(first.find(',') + 1), "0");
}

TEST(Cli, FormFactorTableCsv) {
    const CliRun r = run_cli(
        {"--preset", "original", "ff", "--csv", "--q2min", "0.5", "--q2max", "2", "--points", "4", "--grid", "log"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Q2 [GeV^2],G_E_p,G_E_n,G_M_p,G_M_n,F_1_V,xiF_2_V,F_A,F_P,muGEp_over_GMp");
    const Elastic model = ModelConfig{}.make_elastic();
    int n = 0;
    while (std::getline(in, line)) {
        std::vector<double> v;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) v.push_back(std::stod(f));
        ASSERT_EQ(v.size(), 10u);
        EXPECT_NEAR(v[0], 0.5 * std::pow(4.0, n / 3.0), 1e-9);
        EXPECT_NEAR(v[1], model.G_E_p(-v[0]), 1e-9 * v[1]);
        EXPECT_NEAR(v[8], model.F_P(-v[0]), 1e-9 * std::abs(v[8]));
        ++n;
    }
    EXPECT_EQ(n, 4);
}

TEST(Cli, MissingGnuplotIsOneLineStatusOne) {
    Environment env;
    env.gnuplot = "/nonexistent/gnuplot";
    const CliRun r = run_cli({"ff", "--points", "3", "--plot", "ff.png"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qe_tables: cannot draw ff.png: /nonexistent/gnuplot not found (Debian package gnuplot-nox)\n");
}

// Every model option reaches the form-factor table: F_A and F_P against
// their closed forms, F_A = g_A/(1 + Q2/m_A^2)^2 and the pion pole
// F_P = 2 M^2 F_A/(m_pi^2 + Q2) times the factor, M = 0.939 GeV and
// m_pi = 0.13957018 GeV as in the model.
TEST(Cli, FormFactorTableFollowsTheAxialOptions) {
    struct Axial {
        double m_A, g_A, g_P;
    };
    for (const Axial a : {Axial{0.9, -1.23, 1.0}, Axial{1.35, -1.27, 0.5}, Axial{1.05, -1.23, 1.0}}) {
        std::ostringstream ma, ga, gp;
        ma << a.m_A;
        ga << a.g_A;
        gp << a.g_P;
        const CliRun r = run_cli({"--ma", ma.str(), "--ga", ga.str(), "--gp", gp.str(), "ff", "--q2min", "0.25",
                                  "--q2max", "4", "--points", "3"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("m_A " + ma.str() + " GeV, g_A " + ga.str()), std::string::npos) << r.out;
        const auto rows = rows_of(r.out);
        ASSERT_EQ(rows.size(), 3u);
        for (const std::vector<double>& row : rows) {
            const double Q2 = row[0];
            const double base = 1.0 + Q2 / (a.m_A * a.m_A);
            const double F_A = a.g_A / (base * base);
            const double F_P = a.g_P * 2.0 * 0.939 * 0.939 * F_A / (0.13957018 * 0.13957018 + Q2);
            EXPECT_NEAR(row[7], F_A, 1e-9 * std::abs(F_A)) << "Q2 " << Q2;
            EXPECT_NEAR(row[8], F_P, 1e-9 * std::abs(F_P)) << "Q2 " << Q2;
        }
    }
}

// The model's fixed rules far outside their range: the trapezoid stops
// short of convergence at 1e5 GeV, the 20000-interval midpoint sum is off by
// orders of magnitude.  Neither value may reach the table; the adaptive
// integral beside them stays, and the run fails naming energy and method.
TEST(Cli, FixedRulesBeyondTheirAccuracyAreMarkedNan) {
    const CliRun r = run_cli(
        {"--preset", "original", "sigma", "--method", "all", "--emin", "1e5", "--emax", "1e6", "--points", "2"});
    EXPECT_EQ(r.status, 1);
    const auto rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 2u);
    for (const std::vector<double>& row : rows) {
        EXPECT_TRUE(std::isnan(row[1])) << row[1];
        EXPECT_TRUE(std::isnan(row[2])) << row[2];
        // sigma tends to a constant at high energy (the form factors cut Q2
        // off at about 1 GeV^2): about 0.92e-38 cm^2 for this model.
        EXPECT_NEAR(row[3], 0.92, 0.01);
    }
    for (const std::string line : {"trapezoid sigma at E = 100000 GeV did not converge",
                                   "midpoint sigma at E = 1000000 GeV is off by 1 (relative)"})
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;

    // Where they hold their accuracy, the same table passes.
    const CliRun ok = run_cli({"sigma", "--method", "all", "--emin", "1", "--emax", "30", "--points", "3"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
}

// Enough digits for the tolerance: at the smallest rtol, 10 significant
// digits (rounding 5e-10) keep the printed value within rtol; an rtol below
// what the integration meets is refused.
TEST(Cli, PrintedDigitsFollowTheTolerance) {
    const CliRun r = run_cli({"sigma", "--rtol", "1e-8", "--emin", "1", "--emax", "1", "--points", "1", "--csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string value = r.out.substr(r.out.rfind(',') + 1);
    const std::string mantissa = value.substr(0, value.find_first_of("e\n"));
    EXPECT_GE(mantissa.size(), 11u) << value;  // "0.123456789x": ten digits and the point
}

// The installed program: exit statuses seen by a shell, nothing but the
// table on standard output.
int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Program, ExitStatusesAndStreams) {
    const std::string program = QE_TABLES_PATH;
    const std::string out = ::testing::TempDir() + "qe_tables_out.txt";
    const std::string err = ::testing::TempDir() + "qe_tables_err.txt";
    const std::string redirect = " >" + out + " 2>" + err;
    EXPECT_EQ(shell(program + " --gep foo sigma" + redirect), 2);
    EXPECT_EQ(slurp(out), "");
    const std::string message = slurp(err);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

    EXPECT_EQ(shell(program + " --help" + redirect), 0);
    EXPECT_NE(slurp(out).find("Usage"), std::string::npos);

    // No gnuplot on PATH: a message, status 1, no crash.
    EXPECT_EQ(shell("PATH=/nonexistent " + program + " ff --plot x.svg" + redirect), 1);
    EXPECT_NE(slurp(err).find("gnuplot not found"), std::string::npos);

    EXPECT_EQ(shell(program + " sigma --points 3 --emax 10 --method all" + redirect), 0);
    EXPECT_EQ(slurp(err), "");
    EXPECT_EQ(rows_of(slurp(out)).size(), 3u);
}

// A plot that fails (gnuplot exits non-zero): one line naming the file and
// gnuplot's last line, status 1, and nothing on standard output, so that no
// table passes for the result of a run that failed; the target keeps no
// partial file.  The table's own plot and the fit's alike.
TEST(Cli, FailedPlotLeavesStandardOutputEmpty) {
    const std::string failing = ::testing::TempDir() + "qe_tables_failing_gnuplot.sh";
    {
        std::ofstream script(failing);
        script << "#!/bin/sh\ncat >/dev/null\necho 'line 3: unknown terminal' >&2\nexit 1\n";
    }
    ASSERT_EQ(shell("chmod +x " + failing), 0);
    Environment env;
    env.gnuplot = failing;
    const std::string target = ::testing::TempDir() + "qe_tables_failed_plot.svg";
    const std::vector<std::vector<std::string>> cases{
        {"sigma", "--points", "4"},
        {"--csv", "ff", "--points", "3"},
        {"--nuclear", "rfg", "d2sigma", "--tmu", "0.2:0.6:3", "--cos", "0.8"},
        {"fit", "anl1982", "--errors", "hessian", "--rtol", "1e-4"},
    };
    for (std::vector<std::string> args : cases) {
        SCOPED_TRACE(args.front());
        std::remove(target.c_str());
        args.push_back("--plot");
        args.push_back(target);
        const CliRun r = run_cli(args, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("qe_tables: cannot draw " + target + ": gnuplot failed with exit status 1", 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find("unknown terminal"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::ifstream(target).good());
    }
}

// Standard output that takes nothing (a full disk): every write fails.
class FullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// A table, a help text or a version that does not reach standard output
// fails the run with one line naming standard output: status 1, never 0.
TEST(Cli, WriteErrorOnStandardOutputIsStatusOne) {
    const std::vector<std::vector<std::string>> cases{
        {"ff", "--points", "3"},
        {"sigma", "--points", "2", "--emax", "2"},
        {"--csv", "dsigma", "--points", "3"},
        {"--help"},
        {"--version"},
    };
    for (std::vector<std::string> args : cases) {
        SCOPED_TRACE(args.front());
        args.insert(args.begin(), "qe_tables");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        FullBuffer full;
        std::ostream out(&full);
        std::ostringstream err;
        EXPECT_EQ(run(static_cast<int>(argv.size()), argv.data(), out, err, Environment{}), 1);
        const std::string message = err.str();
        EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
        EXPECT_NE(message.find("to standard output"), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

// The same through the program and the C library's buffer: /dev/full takes
// no byte (ENOSPC), the table of sigma and of a fit must not pass as written.
TEST(Program, FullDiskIsStatusOne) {
    const std::string program = QE_TABLES_PATH;
    const std::string err = ::testing::TempDir() + "qe_tables_full_err.txt";
    for (const std::string command : {" sigma", " ff --points 3", " fit anl1982 --rtol 1e-4"}) {
        EXPECT_EQ(shell(program + command + " >/dev/full 2>" + err), 1) << command;
        const std::string message = slurp(err);
        EXPECT_NE(message.find("qe_tables: cannot write the table to standard output"), std::string::npos)
            << command << ": " << message;
    }
}

// Why a new file cannot be made in /proc, as this process sees it.
int proc_error() {
    errno = 0;
    std::string probe = "/proc/.qe_tables_test_probe.XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd >= 0) {
        close(fd);
        std::remove(probe.c_str());
        return 0;
    }
    return errno;
}

// The --plot target is checked before anything is computed: an empty name,
// an unknown extension (usage, status 2), a folder that does not exist or a
// target that is a folder (status 1); standard output stays empty, even for
// a fit of seconds.
TEST(Cli, PlotTargetIsCheckedBeforeComputing) {
    const std::string folder = ::testing::TempDir() + "qe_tables_plot_folder.png";
    ASSERT_EQ(shell("mkdir -p " + folder), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"sigma", "--plot", ""}, 2, "qe_tables: --plot needs a file name (see qe_tables --help)\n"},
        {{"ff", "--plot", "x.pdf"}, 2, "qe_tables: --plot: 'x.pdf' must end in .png or .svg (see qe_tables --help)\n"},
        {{"sigma", "--plot", "/nonexistent/x.png"},
         1,
         "qe_tables: cannot draw /nonexistent/x.png: the folder /nonexistent does not exist\n"},
        {{"ratio", "--plot", "/nonexistent/sub/r.svg"},
         1,
         "qe_tables: cannot draw /nonexistent/sub/r.svg: the folder /nonexistent/sub does not exist\n"},
        {{"fit", "anl1982", "--plot", "/nonexistent/fit.png"},
         1,
         "qe_tables: cannot draw /nonexistent/fit.png: the folder /nonexistent does not exist\n"},
        {{"dsigma", "--plot", folder}, 1, "qe_tables: cannot draw " + folder + ": it is a folder\n"},
        // A folder that takes no new file whatever its permission bits say
        // (root passes access() in /proc too): tried, not judged.
        {{"sigma", "--plot", "/proc/x.png"},
         1,
         "qe_tables: cannot draw /proc/x.png: cannot create a file in the folder /proc: " +
             std::string(std::strerror(proc_error())) + "\n"},
    };
    Environment env;
    env.gnuplot = "/bin/true";  // found: only the target can fail
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " --plot " + c.args.back());
        const CliRun r = run_cli(c.args, env);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// sigma --points 1 computes at --emin alone: an --emax other than --emin
// would be dropped unseen, and a plot of one energy is an empty frame; both
// are usage errors.  ratio and ff --points 1 likewise at --q2min.
TEST(Cli, OnePointIsNotSilentlyShortened) {
    Environment env;
    env.gnuplot = "/bin/true";
    const std::vector<std::vector<std::string>> cases{
        {"sigma", "--points", "1", "--emax", "5"},
        {"sigma", "--points", "1", "--emin", "2", "--emax", "5"},
        {"sigma", "--points", "1", "--plot", "s.png"},
        {"ratio", "--points", "1", "--plot", "r.png"},
        {"ratio", "--points", "1", "--q2max", "2"},
        {"ff", "--points", "1", "--plot", "f.png"},
        {"ff", "--points", "1", "--q2min", "0.5", "--q2max", "3"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const CliRun r = run_cli(args, env);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // One energy without --emax, or with --emax equal to --emin, is a table
    // of one row at --emin.
    for (const auto& args : {std::vector<std::string>{"sigma", "--points", "1", "--emin", "2"},
                             std::vector<std::string>{"sigma", "--points", "1", "--emin", "2", "--emax", "2"}}) {
        const CliRun one = run_cli(args);
        ASSERT_EQ(one.status, 0) << one.err;
        const auto rows = rows_of(one.out);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], 2.0);
    }
}

// The model line names every axial mass of --ma, not only the first.
TEST(Cli, ModelLineNamesEveryAxialMass) {
    for (const std::string command : {"sigma", "dsigma"}) {
        const CliRun r = run_cli({command, "--ma", "0.9,1.2", "--points", "2"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::size_t at = r.out.find("# model: ");
        ASSERT_NE(at, std::string::npos);
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(line.find("m_A 0.9, 1.2 GeV"), std::string::npos) << line;
    }
}

// A z expansion with the default g_A: the run goes on with -1.23 (as before),
// and says that its coefficients were fitted with g_A = -1.2723 (Meyer et al.
// 2016; MINERvA 2023).  No warning with --ga given or the dipole.
// The default preset completes a published z expansion with the g_A its fit
// assumed: F_A(0) = g_A (the sum rules and a_0 hold for it), the 2016 and
// 2023 fits' -1.2723 and the 2025-2026 fits' -1.2754.  --preset original
// keeps its g_A = -1.23 and warns once.
TEST(Cli, ZExpansionPresetTakesTheAxialCouplingOfItsFit) {
    const std::pair<const char*, double> presets[] = {{"zexp_deuterium", -1.2723},
                                                      {"zexp_hydrogen", -1.2723},
                                                      {"zexp_lattice2026", -1.2754},
                                                      {"zexp_hydrogen2025", -1.2754}};
    for (const auto& [axial, g_A] : presets) {
        const CliRun r = run_cli({"ff", "--axial", axial, "--q2min", "0", "--q2max", "1", "--points", "2"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << axial;
        EXPECT_NEAR(rows_of(r.out).at(0).at(7), g_A, 1e-9) << axial;
    }
    const CliRun warned = run_cli({"--preset", "original", "ff", "--axial", "zexp_hydrogen", "--points", "2"});
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.err.find("warning"), std::string::npos) << warned.err;
    EXPECT_NE(warned.err.find("--ga -1.2723"), std::string::npos) << warned.err;
    EXPECT_EQ(std::count(warned.err.begin(), warned.err.end(), '\n'), 1) << warned.err;
    EXPECT_EQ(
        run_cli({"--preset", "original", "ff", "--axial", "zexp_hydrogen", "--ga", "-1.2723", "--points", "2"}).err,
        "");
    EXPECT_EQ(run_cli({"ff", "--points", "2"}).err, "");
}

// A table is at most 10^6 values (rows times computed columns): beyond, a
// usage error before any is computed or allocated, the limit stated in the
// help and in the message.  Each of its factors alone is within its range.
TEST(Cli, TablesBeyondAMillionValuesAreRefused) {
    const auto masses = [](int n) {
        std::string text = "1";
        for (int i = 1; i < n; ++i) text += ",1." + std::to_string(i);
        return text;
    };
    const std::vector<UsageCase> cases{
        {{"--ma", masses(20), "sigma", "--points", "100000"},
         "--points 100000 x 20 masses of --ma x 1 method = 2e+06 values: a table holds at most 1000000 values"},
        {{"--ma", masses(4), "sigma", "--points", "100000", "--method", "all", "--emin", "1"},
         "--points 100000 x 4 masses of --ma x 3 methods = 1200000 values"},
        {{"--ma", masses(11), "dsigma", "--points", "100000"},
         "--points 100000 x 11 masses of --ma = 1100000 values: a table holds at most 1000000 values"},
        {{"--nuclear", "rfg", "--ma", masses(11), "dsigma", "--points", "100000"}, "= 1100000 values"},
    };
    for (const UsageCase& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << c.expected;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (const std::string command : {"sigma", "dsigma", "d2sigma"})
        EXPECT_NE(run_cli({command, "--help"}).out.find("at most 1000000 values"), std::string::npos) << command;
}

// g_A > 0 is legal but against this code's convention (g_A = F_A(0) < 0):
// one warning line, and the table it warns of.  With g_A -> -g_A only the
// vector-axial interference term B(Q2) of Llewellyn Smith's dsigma/dQ2
// changes sign (A and C are even in F_A, F_P follows F_A), and that term is
// the one the antineutrino flips too: a neutrino at +g_A is an antineutrino
// at -g_A, value for value.
TEST(Cli, PositiveAxialCouplingIsWarnedOf) {
    const std::vector<std::string> model{"--nuclear", "one", "--lepton", "mu", "--gep", "Olsson", "--ma", "1.05"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = model;
        args.insert(args.end(), extra.begin(), extra.end());
        for (const std::string word : {"dsigma", "--energy", "1", "--points", "7"}) args.push_back(word);
        return run_cli(args);
    };
    const CliRun positive = with({"--ga", "+1.2723"});
    ASSERT_EQ(positive.status, 0) << positive.err;
    EXPECT_EQ(positive.err,
              "qe_tables: warning: --ga 1.2723 is positive: this code's convention is g_A = F_A(0) < 0 (-1.2723); a "
              "positive g_A flips the vector-axial interference term, so that a neutrino scatters as an antineutrino "
              "would\n");
    const CliRun anti = with({"--ga", "-1.2723", "--antineutrino"});
    ASSERT_EQ(anti.status, 0) << anti.err;
    EXPECT_EQ(anti.err, "");
    const auto p = rows_of(positive.out), a = rows_of(anti.out);
    ASSERT_EQ(p.size(), 7u);
    ASSERT_EQ(a.size(), p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(a[i][0], p[i][0], 1e-12 * p[i][0]);
        EXPECT_NEAR(a[i][1], p[i][1], 1e-9 * std::abs(p[i][1])) << "Q2 = " << p[i][0];
    }
    // The sign given by the convention: no warning, and another table.
    const CliRun negative = with({"--ga", "-1.2723"});
    EXPECT_EQ(negative.err, "");
    EXPECT_NE(rows_of(negative.out).at(3).at(1), p.at(3).at(1));
    // The fit takes the same model and says the same.
    const CliRun fit = run_cli({"--ga", "1.27", "fit", "anl1982", "--errors", "hessian", "--rtol", "1e-4"});
    EXPECT_EQ(fit.status, 0) << fit.err;
    EXPECT_EQ(fit.err.rfind("qe_tables: warning: --ga 1.27 is positive", 0), 0u) << fit.err;
}

}  // namespace
}  // namespace qe_tables
