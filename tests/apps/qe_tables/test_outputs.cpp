// Recorded outputs of qe_tables: one command of every subcommand, every kind
// of fit (m_A, norm, z-expansion coefficients with and without a prior, the
// lattice's form-factor points, a Fermi-gas parameter, tables of cells),
// JSON files, gnuplot scripts and refusals, each with its standard output,
// standard error and exit status as recorded in outputs/.  A change of the
// code's structure leaves them byte for byte; a change of a result is made
// on purpose and recorded anew:
//     QEKIT_RECORD_OUTPUTS=1 build/dev/bin/qe_tables_tests --gtest_filter='Outputs*'
// In a command, @JSON@ is a JSON file the command writes, @PLOT@ a plot whose
// gnuplot script is kept, and @AXIAL@ the recorded JSON of the z-expansion fit
// (line 19).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"

namespace qe_tables {
namespace {

const std::string outputs_dir = std::string(QEKIT_SOURCE_DIR) + "/tests/apps/qe_tables/outputs/";

std::vector<std::string> command_lines() {
    std::vector<std::string> lines;
    std::ifstream in(outputs_dir + "commands.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A gnuplot that keeps its script and writes a stand-in image where the
// script sets its output.
std::string fake_gnuplot(const std::string& dir) {
    const std::string path = dir + "/gnuplot";
    std::ofstream s(path);
    s << "#!/bin/sh\ncat > '" << dir << "/script.gp'\n"
      << "out=$(sed -n \"s/^set output ['\\\"]\\(.*\\)['\\\"]$/\\1/p\" '" << dir << "/script.gp' | head -n 1)\n"
      << "[ -n \"$out\" ] && echo image > \"$out\"\nexit 0\n";
    s.close();
    chmod(path.c_str(), 0755);
    return path;
}

class Outputs : public testing::TestWithParam<int> {};

TEST_P(Outputs, AsRecorded) {
    const int n = GetParam();
    const std::string line = command_lines().at(static_cast<std::size_t>(n - 1));
    char dir_template[] = "/tmp/qekit_outputs_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    char stem[16];
    std::snprintf(stem, sizeof stem, "%02d", n);
    const std::string json = dir + "/fit.json", plot = dir + "/plot.svg";

    std::vector<std::string> args;
    std::istringstream words(line);
    for (std::string w; words >> w;) {
        w = replace_all(w, "@JSON@", json);
        w = replace_all(w, "@PLOT@", plot);
        w = replace_all(w, "@AXIAL@", outputs_dir + "19.json");
        args.push_back(w);
    }
    Environment env;
    env.gnuplot = fake_gnuplot(dir);
    env.data_file = std::string(QEKIT_EXAMPLES_DIR) + "/ratio_p.dat";
    env.plot_list = std::string(QEKIT_EXAMPLES_DIR) + "/ratio_p_plot.txt";
    const CliRun r = run_cli(args, env);

    // Paths that differ between checkouts and runs.
    const auto portable = [&](std::string text) {
        text = replace_all(text, dir, "@TMP@");
        return replace_all(text, QEKIT_SOURCE_DIR, "@SOURCE@");
    };
    std::string got = "## qe_tables " + line + "\n" + portable(r.out) + "## stderr\n" + portable(r.err) + "## exit " +
                      std::to_string(r.status) + "\n";
    if (line.find("@PLOT@") != std::string::npos) {
        // The image's temporary name beside the plot ends in 6 random characters.
        std::string script = portable(read_file(dir + "/script.gp"));
        const std::string image = "@TMP@/.plot.svg.";
        for (std::size_t at = script.find(image); at != std::string::npos; at = script.find(image, at + 1))
            script.replace(at + image.size(), 6, "XXXXXX");
        got += "## plot\n" + script;
    }
    const std::string got_json = line.find("@JSON@") != std::string::npos ? portable(read_file(json)) : "";
    std::system(("rm -rf '" + dir + "'").c_str());

    if (std::getenv("QEKIT_RECORD_OUTPUTS")) {
        std::ofstream(outputs_dir + stem + ".txt", std::ios::binary) << got;
        if (!got_json.empty()) {
            std::ofstream(outputs_dir + stem + ".json", std::ios::binary) << got_json;
        }
        GTEST_SKIP() << "recorded " << stem;
    }
    EXPECT_EQ(got, read_file(outputs_dir + stem + ".txt")) << "qe_tables " << line;
    if (!got_json.empty()) {
        EXPECT_EQ(got_json, read_file(outputs_dir + stem + ".json")) << "qe_tables " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Outputs, testing::Range(1, static_cast<int>(command_lines().size()) + 1),
                         [](const testing::TestParamInfo<int>& info) { return "line" + std::to_string(info.param); });

}  // namespace
}  // namespace qe_tables
