// qe_tables fit: refused command lines, the per-dataset model defaults and
// their override, and the JSON result.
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

// Each refused command line must end with status 2 and exactly one line on standard error. The
// message is matched as a substring, so text around it, such as a program prefix, may change
// without breaking the test.
TEST(FitCommand, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"fit"}, "datasets is required"},
        {{"fit", "anl"}, "'anl' is not a dataset; the datasets are anl1982, bnl1981, miniboone2010, minerva2023"},
        {{"fit", "anl1982", "--free", "m_A,g_A"}, "--free: 'g_A' is not a parameter; the parameters are m_A, norm"},
        {{"fit", "anl1982", "--free", "m_A,m_A"}, "--free names m_A twice"},
        {{"fit", "anl1982", "--free", "m_A,norm"}, "norm is not a parameter of shape-only data"},
        {{"fit", "minerva2023", "--antineutrino"}, "each dataset fixes its beam"},
        {{"fit", "anl1982", "--ma", "1,1.1"}, "--ma takes several values only for sigma and dsigma"},
    };
    for (const Case& c : cases) {
        const CliRun r = run_cli(c.args);
        // The last word of the command line labels a failing row, for example "m_A,m_A" for the
        // repeated parameter.
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The first newline must also be the last character, so a second line fails. Empty output
        // would pass here, since npos equals size() - 1 for size 0, but the search above has
        // already failed by then.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// Deuterium gets the deuterium correction and hydrogen a free proton unless
// --nuclear says otherwise; the header says which.
TEST(FitCommand, DatasetDefaultsAndTheirOverride) {
    // Both datasets go through one run, so each must get its own default rather than share the
    // first one's.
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

TEST(FitCommand, JsonHoldsTheParametersAndTheChi2) {
    // A name of this process alone: tests of several builds may run at once.
    const std::string file = ::testing::TempDir() + "fit_result_" + std::to_string(getpid()) + ".json";
    // This dataset accepts a free norm, whereas anl1982 is shape-only and refuses it.
    const CliRun r = run_cli({"fit", "minerva2023", "--free", "m_A,norm", "--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    // Only ndf is pinned to a number; the fitted values are left open. The comma after 13 stops a
    // value such as 130 from matching.
    for (const char* key : {"\"parameters\": {", "\"m_A\": {\"value\": ", "\"norm\": {\"value\": ", "\"error\": ",
                            "\"chi2\": ", "\"ndf\": 13,", "\"p_value\": "})
        EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
    std::remove(file.c_str());
}

}  // namespace
}  // namespace qe_tables
