// The ratio data reader: the example files against an independent parse of
// their text, and the refusal of bad blocks by file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qekit/confront/RatioData.h"
#include "support/RatioFile.h"

namespace confront {
namespace {

using compute::Measurement;

const std::string examples = QEKIT_EXAMPLES_DIR;

using test_support::lines_of;
using test_support::parse_blocks;

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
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

// DataQE stores a block as it reads it, unchecked; the reader refuses a
// negative point count (it would make a vector of -1 points) and an error
// that is not above 0, naming the file and the line.  The line numbers are
// counted here by hand from the texts: a comment item, a block of another
// quantity, points spread over lines.
TEST(RatioData, BadBlocksAreNamedWithFileAndLine) {
    const std::string list = write_file("ratio_bad_plot.txt", "Exp A\n");
    for (const test_support::BadBlock& c : test_support::bad_ratio_blocks()) {
        SCOPED_TRACE(c.name);
        const std::string data = write_file(std::string("ratio_bad_") + c.name + ".dat", c.text);
        const RatioData read = read_ratio_data(data, list);
        EXPECT_EQ(read.error, data + ":" + c.problem);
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

// CRLF line ends (a file saved on Windows): the example files with "\r\n"
// read as the files themselves, without a message of DataQE on standard
// output (it would take each "\r" into the next keyword), and a bad block
// is still named by its line.
TEST(RatioData, CrlfLineEndsReadAsTheFile) {
    const auto crlf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string text, line;
        while (std::getline(in, line)) text += line + "\r\n";
        return text;
    };
    const std::string data = write_file("ratio_crlf.dat", crlf(examples + "/ratio_p.dat"));
    const std::string list = write_file("ratio_crlf_plot.txt", crlf(examples + "/ratio_p_plot.txt"));
    std::ostringstream out;
    std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
    const RatioData read = read_ratio_data(data, list);
    std::cout.rdbuf(saved);
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(read.not_found.empty());
    const auto blocks = parse_blocks(examples + "/ratio_p.dat");
    EXPECT_EQ(read.blocks, static_cast<int>(blocks.size()));
    const std::vector<std::string> names = lines_of(examples + "/ratio_p_plot.txt");
    ASSERT_EQ(read.experiments.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read.experiments[i].experiment, names[i]);
        EXPECT_EQ(read.experiments[i].x, blocks.at(names[i]).x) << names[i];
        EXPECT_EQ(read.experiments[i].err, blocks.at(names[i]).err) << names[i];
    }
    // The error of the second point, on line 4, is not positive.
    const std::string bad =
        write_file("ratio_crlf_bad.dat", "DATA!muGEp/GMp!Exp A\r\n 2\r\n0.5 0.9 0.02\r\n1.0 0.8 0\r\n");
    EXPECT_EQ(read_ratio_data(bad, list).error,
              bad +
                  ":4: experiment 'Exp A', point 2: the error 0 is not positive (a measurement needs an uncertainty "
                  "above 0)");
}

// A folder given as either file opens as a stream on Linux and throws at the
// first read: refused by name, not an uncaught exception.
TEST(RatioData, FoldersAreRefusedByName) {
    const std::string folder = ::testing::TempDir() + "ratio_folder.dat";
    std::filesystem::create_directories(folder);
    const std::string list = write_file("ratio_folder_plot.txt", "Exp A\n");
    const std::string data = write_file("ratio_folder_data.dat", "DATA!muGEp/GMp!Exp A\n 1\n0.5 0.9 0.02\n");
    EXPECT_EQ(read_ratio_data(folder, list).error, "cannot read the ratio data file " + folder + ": it is a directory");
    EXPECT_EQ(read_ratio_data(data, folder).error, "cannot read the plot list " + folder + ": it is a directory");
}

}  // namespace
}  // namespace confront
