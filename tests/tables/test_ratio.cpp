// The ratio table: model curves against the dedicated parametrization
// functions, and the measurement columns against the example files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Bbba05.h"
#include "Cli.h"
#include "CliRun.h"
#include "Config.h"
#include "Grid.h"
#include "Kelly.h"
#include "NucleonConstants.h"
#include "RatioData.h"
#include "Tables.h"

namespace qe_tables {
namespace {

const std::string examples = QEKIT_EXAMPLES_DIR;

// Proton-ratio blocks of a ratio data file, parsed here independently of
// DataQE: "DATA!muGEp/GMp!<name>" lines, then the count, then the triples.
std::map<std::string, Measurement> parse_blocks(const std::string& file) {
    std::map<std::string, Measurement> blocks;
    std::ifstream in(file);
    const std::string key = "DATA!muGEp/GMp!";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        Measurement m;
        m.experiment = line.substr(key.size());
        int n = 0;
        in >> n;
        for (int i = 0; i < n; ++i) {
            double x, y, e;
            in >> x >> y >> e;
            m.x.push_back(x);
            m.y.push_back(y);
            m.err.push_back(e);
        }
        blocks.emplace(m.experiment, m);
    }
    return blocks;
}

std::vector<std::string> lines_of(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(RatioData, ExampleExperimentsMatchTheFile) {
    const RatioData data = read_ratio_data(examples + "/ratio_p.dat", examples + "/ratio_p_plot.txt");
    ASSERT_EQ(data.error, "");
    EXPECT_TRUE(data.not_found.empty());
    const auto blocks = parse_blocks(examples + "/ratio_p.dat");
    EXPECT_EQ(data.blocks, static_cast<int>(blocks.size()));
    const std::vector<std::string> names = lines_of(examples + "/ratio_p_plot.txt");
    ASSERT_EQ(data.experiments.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Measurement& got = data.experiments[i];
        EXPECT_EQ(got.experiment, names[i]);
        const Measurement& want = blocks.at(names[i]);
        EXPECT_EQ(got.x, want.x) << names[i];
        EXPECT_EQ(got.y, want.y) << names[i];
        EXPECT_EQ(got.err, want.err) << names[i];
    }
}

TEST(RatioTable, CurvesAreEachParametrizationsRatio) {
    const Table table = build_ratio_table(make_grid(0.0, 9.0, 10, Spacing::linear), {}, "");
    ASSERT_EQ(table.columns.size(), 7u);
    const Elastic model = ModelConfig{}.make_elastic();
    for (const std::vector<double>& row : table.rows) {
        const double q2 = -row[0];
        // Dipole and Olsson give G_E^p and G_M^p the same shape: the ratio
        // is exactly 1 (up to rounding).
        EXPECT_NEAR(row[1], 1.0, 1e-14);
        EXPECT_NEAR(row[4], 1.0, 1e-14);
        EXPECT_NEAR(row[2], (1.0 + qekit::mu_p) * model.G_E_p_Zorv_CS(q2) / model.G_M_p_Zorv_CS(q2), 1e-14);
        EXPECT_NEAR(row[3], (1.0 + qekit::mu_p) * model.G_E_p_Zorv_CS_HallA(q2) / model.G_M_p_Zorv_CS_HallA(q2), 1e-14);
        // BBBA05 and Kelly: G_M^p normalised to the PDG 2024 mu_p, so their
        // ratio starts at exactly 1.
        const double Q2 = row[0];
        EXPECT_NEAR(row[5], qekit::proton_moment * qekit::bbba05::G_E_p(Q2) / qekit::bbba05::G_M_p(Q2), 1e-14);
        EXPECT_NEAR(row[6], qekit::proton_moment * qekit::kelly::G_E_p(Q2) / qekit::kelly::G_M_p(Q2), 1e-14);
    }
    EXPECT_NEAR(table.rows.front()[5], 1.0, 1e-15);
    EXPECT_NEAR(table.rows.front()[6], 1.0, 1e-15);
    EXPECT_EQ(table.rows.front()[2], 1.0);
}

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

// DataQE stores a block as it reads it, unchecked; the reader refuses a
// negative point count (it would make a vector of -1 points) and an error
// that is not above 0, naming the file and the line.  The line numbers are
// counted here by hand from the texts: a comment item, a block of another
// quantity, points spread over lines.
TEST(RatioData, BadBlocksAreNamedWithFileAndLine) {
    const std::string head =
        "A comment!\n"                     // 1
        "DATA!GEn!Neutron\n 1\n1 0.1 0\n"  // 2-4: another quantity, its zero error is not ours
        "DATA!muGEp/GMp!Exp A\n"           // 5
        " 2\n"                             // 6
        "0.5 0.9\n0.02\n";                 // 7-8: point 1
    struct Case {
        const char* name;
        std::string tail;
        std::string problem;  // after "FILE:"
    };
    const Case cases[] = {
        {"negative_count", "1.0 0.8 0.03\nDATA!muGEp/GMp!Exp B\n -1\n",
         "11: experiment 'Exp B' has a negative point count, -1"},
        {"zero_error", "1.0 0.8 0\n",
         "9: experiment 'Exp A', point 2: the error 0 is not positive (a measurement "
         "needs an uncertainty above 0)"},
        {"negative_error", "1.0 0.8\n\n-0.03\n",
         "11: experiment 'Exp A', point 2: the error -0.03 is not positive "
         "(a measurement needs an uncertainty above 0)"},
    };
    const std::string list = write_file("ratio_bad_plot.txt", "Exp A\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = write_file(std::string("ratio_bad_") + c.name + ".dat", head + c.tail);
        const RatioData read = read_ratio_data(data, list);
        EXPECT_EQ(read.error, data + ":" + c.problem);
        // Through the command line, for the curves and for chi2: status 1,
        // the same line, nothing on standard output.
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

// A UTF-8 byte-order mark before the first keyword: the block is read, not
// lost in an unknown first keyword.
TEST(RatioData, ByteOrderMarkIsSkipped) {
    const std::string data = write_file("ratio_bom.dat",
                                        "\xEF\xBB\xBF"
                                        "DATA!muGEp/GMp!Exp A\n 2\n0.5 0.9 0.02\n1.0 0.8 0.03\n");
    const RatioData read = read_ratio_data(data, write_file("ratio_bom_plot.txt", "Exp A\n"));
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.experiments.size(), 1u);
    EXPECT_EQ(read.experiments[0].x, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(read.experiments[0].err, (std::vector<double>{0.02, 0.03}));
}

}  // namespace
}  // namespace qe_tables
