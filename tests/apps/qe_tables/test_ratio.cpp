// qe_tables ratio: the CSV against the example files, the reader's messages
// on standard error, and unreadable or refused files as one line with
// status 1.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRun.h"
#include "Engine.h"
#include "support/RatioFile.h"

namespace qe_tables {
namespace {

const std::string examples = QEKIT_EXAMPLES_DIR;

using test_support::lines_of;
using test_support::parse_blocks;

CliRun run_with_examples(std::vector<std::string> args) {
    Environment env;
    env.data_file = examples + "/ratio_p.dat";
    env.plot_list = examples + "/ratio_p_plot.txt";
    return run_cli(std::move(args), env);
}

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

TEST(RatioCli, CsvHoldsCurvesAndEveryMeasuredPoint) {
    const CliRun r = run_with_examples({"ratio", "--csv", "--points", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "source,Q2 [GeV^2],value,error");
    std::map<std::string, int> rows;
    while (std::getline(in, line)) {
        const std::string source =
            line[0] == '"' ? line.substr(1, line.find('"', 1) - 1) : line.substr(0, line.find(','));
        ++rows[source];
    }
    for (const std::string& p : gep_names().names) EXPECT_EQ(rows[p], 3) << p;
    const auto blocks = parse_blocks(examples + "/ratio_p.dat");
    for (const std::string& name : lines_of(examples + "/ratio_p_plot.txt"))
        EXPECT_EQ(rows[name], static_cast<int>(blocks.at(name).x.size())) << name;
}

TEST(RatioCli, ReaderMessagesAndMissingEntriesGoToStandardError) {
    // A comment item between two blocks makes DataQE write a message; an
    // entry of the plot list names no block.
    const std::string data = write_file("ratio_msg.dat",
                                        "DATA!muGEp/GMp!Lab A\n 2\n0.5 0.9 0.05\n1.0 0.8 0.06\n"
                                        "a comment!\nDATA!muGEp/GMp!Lab B\n 1\n2.0 0.7 0.1\n");
    const std::string list = write_file("ratio_msg_plot.txt", "Lab B\nLab C\n");
    const CliRun r = run_with_examples({"ratio", "--points", "2", "--data", data, "--plot-list", list});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("# qe_tables ratio", 0), 0u);
    EXPECT_EQ(r.out.find("input_word"), std::string::npos);
    EXPECT_NE(r.out.find("# experiment: Lab B\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Lab A"), std::string::npos);
    EXPECT_NE(r.err.find("names 'Lab C'"), std::string::npos) << r.err;
}

TEST(RatioCli, UnreadableFilesAreOneLineStatusOne) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ratio", "--data", "/nonexistent/ratio.dat"},
          std::vector<std::string>{"ratio", "--plot-list", "/nonexistent/plot.txt"},
          std::vector<std::string>{"ratio", "--data", write_file("bad.dat", "DATA!muGEp/GMp!X\n 2\n0.5 zz 1\n")}}) {
        const CliRun r = run_with_examples(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// A block the reader refuses (a negative point count, an error not above 0)
// ends ratio and ratio --chi2 with the reader's one line, file and line
// counted here by hand from the texts, and status 1.
TEST(RatioCli, BadBlocksAreOneLineStatusOneForCurvesAndChi2) {
    const std::string list = write_file("ratio_bad_plot.txt", "Exp A\n");
    for (const test_support::BadBlock& c : test_support::bad_ratio_blocks()) {
        SCOPED_TRACE(c.name);
        const std::string data = write_file(std::string("ratio_bad_") + c.name + ".dat", c.text);
        // For the curves and for chi2: status 1, the reader's line,
        // nothing on standard output.
        for (const bool chi2 : {false, true}) {
            std::vector<std::string> args{"ratio", "--data", data, "--plot-list", list};
            if (chi2) args.push_back("--chi2");
            const CliRun r = run_with_examples(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "qe_tables: " + data + ":" + c.problem + "\n");
        }
    }
}

}  // namespace
}  // namespace qe_tables
