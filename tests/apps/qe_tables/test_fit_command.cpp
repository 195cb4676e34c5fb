// qe_tables fit: refused command lines, the per-dataset model defaults and
// their override, and the JSON result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRun.h"

namespace qe_tables {
namespace {

// run_cli, failing the whole test program when it has not returned within
// a minute (these command lines used to run forever).
CliRun run_within_a_minute(const std::vector<std::string>& args) {
    auto done = std::async(std::launch::async, [&] { return run_cli(args); });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "qe_tables %s did not end within a minute\n", args.back().c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    return done.get();
}

TEST(FitCommand, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"fit"}, "datasets is required"},
        {{"fit", "anl"},
         "'anl' is not a dataset; the datasets are anl1982, bnl1981, fnal1983, miniboone2010, minerva2023, "
         "miniboone2010_2d, miniboone2013_2d"},
        // The double-differential cells take the Fermi gas, the whole table,
        // and no dataset binned in Q2 beside them.
        {{"fit", "miniboone2013_2d"},
         "fit: miniboone2013_2d is a table in T_mu and cos(theta_mu) on carbon, which the fit predicts with the "
         "Fermi gas only: give --nuclear rfg"},
        {{"--nuclear", "rfg", "fit", "miniboone2010_2d", "--q2max", "1"},
         "--q2min/--q2max do not apply to miniboone2010_2d: a table in T_mu and cos(theta_mu) has no Q2 bins to "
         "select"},
        {{"--nuclear", "rfg", "fit", "miniboone2010", "miniboone2010_2d"},
         "fit: miniboone2010_2d and miniboone2010 cannot be fitted together"},
        {{"fit", "anl1982", "--free", "m_A,g_A"}, "--free: 'g_A' is not a parameter; the parameters are m_A, norm"},
        {{"fit", "anl1982", "--free", "m_A,m_A"}, "--free names m_A twice"},
        {{"fit", "anl1982", "--free", "m_A,norm"}, "norm is not a parameter of shape-only data"},
        {{"fit", "minerva2023", "--antineutrino"}, "each dataset fixes its beam"},
        {{"fit", "anl1982", "--ma", "1,1.1"}, "--ma takes several values only for sigma and dsigma"},
        // Nothing to fit, or the same data twice.
        {{"--axial", "zexp_hydrogen", "--ga", "-1.2723", "fit", "minerva2023"}, "fit: the chi2 does not depend on m_A"},
        {{"--ga", "0", "fit", "anl1982"}, "--ga: 0 leaves F_A/g_A and r_A^2 undefined"},
        {{"--nuclear", "rfg", "--pf", "1e-9", "fit", "miniboone2010"}, "--pf: 1e-9 is below 0.001 GeV"},
        {{"fit", "anl1982", "--q2min", "0.475", "--q2max", "0.525"}, "fit: ndf = -1 (1 bin of anl1982"},
        {{"fit", "anl1982", "anl1982"}, "fit: anl1982 is named twice"},
        {{"fit", "miniboone2010", "--free", "norm"}, "norm is not a free parameter of miniboone2010"},
        {{"--ma", "0.1", "fit", "anl1982"}, "--ma 0.1: the fit starts m_A inside its range 0.2 to 5 GeV"},
        // The beam fixes the charged lepton.
        {{"--lepton", "tau", "fit", "anl1982"}, "--lepton tau: anl1982 is a muon-neutrino beam"},
        {{"--lepton", "e", "fit", "minerva2023"}, "--lepton e: minerva2023 is a muon-antineutrino beam"},
        {{"--ml", "100", "fit", "miniboone2010"}, "--ml 100: miniboone2010 is a muon-neutrino beam"},
        // The JSON target, checked before the fit.
        {{"fit", "anl1982", "--json", ""}, "--json: the file name is empty"},
        {{"fit", "anl1982", "--json", "/nonexistent-folder/fit.json"},
         "--json /nonexistent-folder/fit.json: no folder"},
    };
    for (const Case& c : cases) {
        const CliRun r = run_within_a_minute(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// Deuterium gets the deuterium correction and hydrogen a free proton unless
// --nuclear says otherwise; the header says which.
TEST(FitCommand, DatasetDefaultsAndTheirOverride) {
    const CliRun defaults = run_cli({"fit", "anl1982", "minerva2023"});
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    EXPECT_NE(defaults.out.find("anl1982: target neutron in deuterium, nuclear correction SinghD (dataset default)"),
              std::string::npos);
    EXPECT_NE(defaults.out.find("minerva2023: target free proton (hydrogen), nuclear correction one (dataset default)"),
              std::string::npos);
    const CliRun own = run_cli({"fit", "anl1982", "--nuclear", "one"});
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.out.find("nuclear correction one (--nuclear)"), std::string::npos);
}

TEST(FitCommand, TheHeaderNamesAZExpansionInsteadOfTheUnusedMass) {
    const CliRun r = run_within_a_minute({"--axial", "zexp_hydrogen", "fit", "minerva2023", "--free", "norm"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# minerva2023: axial F_A zexp_hydrogen (MINERvA 2023; m_A unused)"), std::string::npos)
        << r.out;
    const CliRun dipole = run_within_a_minute({"fit", "minerva2023"});
    ASSERT_EQ(dipole.status, 0) << dipole.err;
    EXPECT_EQ(dipole.out.find("# minerva2023: axial F_A"), std::string::npos);
}

TEST(FitCommand, TheHeaderCarriesTheDatasetsWarnings) {
    // FNAL's header warns about its lowest and last bins, which stay in the
    // fit: a reader of the result must see why its chi2 is what it is.
    const CliRun r = run_within_a_minute({"fit", "fnal1983"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("# fnal1983: note: the lowest bin (0.05-0.15 GeV^2)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("# fnal1983: note: the last bin (2.95-3.00 GeV^2"), std::string::npos) << r.out;
}

TEST(FitCommand, JsonHoldsTheParametersAndTheChi2) {
    // A name of this process alone: tests of several builds may run at once.
    const std::string file = ::testing::TempDir() + "fit_result_" + std::to_string(getpid()) + ".json";
    const CliRun r = run_cli({"fit", "minerva2023", "--free", "m_A,norm", "--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    for (const char* key : {"\"parameters\": {", "\"m_A\": {\"value\": ", "\"norm\": {\"value\": ", "\"error\": ",
                            "\"chi2\": ", "\"ndf\": 13,", "\"p_value\": "})
        EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
    std::remove(file.c_str());
}

// A start at the edge of the range (the minimiser stops there at once) still
// ends in the minimum inside, the one of the default start; the start does
// not matter.
TEST(FitCommand, StartAtTheRangeEdge) {
    const CliRun edge = run_within_a_minute({"--ma", "5", "fit", "anl1982"});
    const CliRun usual = run_within_a_minute({"fit", "anl1982"});
    ASSERT_EQ(edge.status, 0) << edge.err;
    ASSERT_EQ(usual.status, 0) << usual.err;
    const auto line = [](const std::string& out) { return out.substr(out.find("# fit: m_A = "), 40); };
    EXPECT_EQ(line(edge.out), line(usual.out));
}

// The result comes with the rows in a CSV file too, as leading comments;
// the Fermi gas's header does not claim zero evaluations.
TEST(FitCommand, ResultInCsvAndHonestCounts) {
    const CliRun csv = run_cli({"--csv", "fit", "minerva2023"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("# qe_tables fit: m_A from minerva2023\n", 0), 0u) << csv.out;
    EXPECT_NE(csv.out.find("\n# fit: m_A = "), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\n# fit: chi2 "), std::string::npos) << csv.out;
    const CliRun gas = run_within_a_minute({"--nuclear", "rfg", "fit", "miniboone2010"});
    ASSERT_EQ(gas.status, 0) << gas.err;
    EXPECT_EQ(gas.out.find(" 0 dsigma/dQ2 evaluations"), std::string::npos);
    EXPECT_NE(gas.out.find("does not count its dsigma/dQ2 evaluations"), std::string::npos);
}

}  // namespace
}  // namespace qe_tables
