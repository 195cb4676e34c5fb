// Plot list reader: one entry a line, kept exactly as read; the count, the
// too-many-entries error and the echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

// Checks how a DataQE object reads, stores, counts and echoes its plot list. The table-driven test
// feeds each text through ReadPlot, then compares status, count, stored entries and the echo of
// WriteExperPlotFile. The single tests cover state that outlives one read, the cut of long entries
// and a failing stream. Lines builds input text and Names the matching entries, both numbered from
// 0, so the two stay in step. Each test makes its own store because the count carries over from
// read to read.
std::string Lines(int n, bool lastEnded = true) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "Exp " + std::to_string(i) + (i + 1 < n || lastEnded ? "\n" : "");
    return text;
}

std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("Exp " + std::to_string(i));
    return names;
}

// When the list overflows, entries and count part: 70 ended lines give 50 entries but a count of
// 70.
struct PlotCase {
    const char* name;
    std::string text;
    std::vector<std::string> entries;  // the stored entries, in order
    int count;                         // entries counted, stored or not
    std::string error;                 // empty when the read is ok
};
// GoogleTest finds this by argument-dependent lookup and shows the case name on failure instead of
// the bytes of the struct.
void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlotCase> PlotCases() {
    std::vector<std::string> fifty = Names(50);
    return {
        {"EmptyFile", "", {}, 0, ""},
        {"TwoLines", "A\nB\n", {"A", "B"}, 2, ""},
        {"LastLineWithoutNewlineIsNoEntry", "A\nB", {"A"}, 1, ""},
        {"SingleUnendedLine", "A", {}, 0, ""},
        {"EmptyLinesAreEntries", "A\n\nB\n\n", {"A", "", "B", ""}, 4, ""},
        {"BlanksAreKept", " A \n\tB  x \n", {" A ", "\tB  x "}, 2, ""},
        {"FiftyLines", Lines(50), fifty, 50, ""},
        {"FiftyOneLinesLastUnended", Lines(51, false), fifty, 50, ""},
        {"FiftyOneLines", Lines(51), fifty, 51, " Too Many Experiments to Plot = 51"},
        {"SeventyLines", Lines(70), fifty, 70, " Too Many Experiments to Plot = 70"},
    };
}

class PlotTest : public testing::TestWithParam<PlotCase> {};

TEST_P(PlotTest, StoresCountsAndEchoesEntries) {
    const PlotCase& c = GetParam();
    auto data = NewStore();
    const ReadResult r = ReadPlot(*data, c.text);
    EXPECT_EQ(r.status.ok, c.error.empty());
    EXPECT_EQ(r.status.message, c.error);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(data->return_numExpPlot(), c.count);
    std::string echo;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        // The getter yields a C string; having std::string on the other side makes this compare
        // text, not pointers.
        EXPECT_EQ(data->return_experPlot(static_cast<int>(i)), c.entries[i]);
        echo += c.entries[i] + "\n";
    }
    CoutCapture capture;
    data->WriteExperPlotFile();
    EXPECT_EQ(capture.str(), echo);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(PlotList, PlotTest, testing::ValuesIn(PlotCases()),
                         [](const testing::TestParamInfo<PlotCase>& info) { return info.param.name; });

TEST(PlotList, NewObjectEchoesNothing) {
    auto data = NewStore();
    CoutCapture capture;
    data->WriteExperPlotFile();
    EXPECT_EQ(capture.str(), "");
}

TEST(PlotList, CountIsNotResetBetweenReads) {
    auto data = NewStore();
    EXPECT_TRUE(ReadPlot(*data, Lines(30)).status.ok);
    // The second read appends: X lands at index 30 and "Exp 0" at 31, so the last slot, 49, holds
    // "Exp 18". The count still runs on to 30 + 30 = 60.
    const ReadResult second = ReadPlot(*data, "X\n" + Lines(29));
    EXPECT_EQ(second.status.message, " Too Many Experiments to Plot = 60");
    EXPECT_EQ(data->return_numExpPlot(), 60);
    EXPECT_STREQ(data->return_experPlot(29), "Exp 29");
    EXPECT_STREQ(data->return_experPlot(30), "X");
    EXPECT_STREQ(data->return_experPlot(49), "Exp 18");
}

TEST(PlotList, LongEntriesAreCutTo99CharactersWithOneWarning) {
    // 99 is the longest entry kept whole, 100 the shortest that is cut.
    for (const int length : {99, 100, 400}) {
        SCOPED_TRACE(length);
        const std::string entry(length, 'p');
        const std::string kept = entry.substr(0, 99);
        auto data = NewStore();
        const ReadResult r = ReadPlot(*data, "first\n" + entry + "\nlast\n");
        EXPECT_TRUE(r.status.ok);
        EXPECT_EQ(r.out,
                  length > 99 ? " Plot entry longer than 99 characters, truncated to: " + kept + "\n" : std::string());
        // A count of 3 shows that the cut-off tail is dropped, not read as a further entry; "last"
        // must follow at index 2.
        ASSERT_EQ(data->return_numExpPlot(), 3);
        EXPECT_EQ(std::string(data->return_experPlot(1)), kept);
        EXPECT_STREQ(data->return_experPlot(2), "last");
    }
}

TEST(PlotList, DeviceErrorStopsTheReader) {
    FailingBuf buf("A\nB\nC");
    std::istream in(&buf);
    auto data = NewStore();
    const DataQE::ReadStatus status = data->ReadExperPlotStream(in, "plot.txt");
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.message, " Cannot read plot.txt, line 3: read error");
    EXPECT_EQ(data->return_numExpPlot(), 2);
}

}  // namespace
