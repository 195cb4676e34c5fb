// The ratio data reader: the example files against an independent parse of
// their text, and the refusal of bad blocks by file and line.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

}  // namespace
}  // namespace confront
