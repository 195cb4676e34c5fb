// Ratio data file reader: how it consumes the file, what it stores and echoes,
// the limits of the store, and the errors that stop it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace {

const char kPrefix[] = " input_word seems wrong, input_word = ";

// ---------------------------------------------------------------------------
// Consumption of the file: every case is read by a reader for "muGEp/GMp";
// `messages` is what reading writes, `echo` what WriteFile writes afterwards.
struct ParseCase {
    const char* name;
    std::string text;
    std::string messages;
    std::string echo;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

std::vector<ParseCase> ParseCases() {
    const std::string P = kPrefix;
    return {
        {"EmptyFile", "", "", " Number of Experiments=0\n"},
        {"OtherLabelsOnly", "DATA!muGEn/GMn!A\n 1\n1 2 3\nDATA!GEn!B\n 1\n4 5 6\n", "", " Number of Experiments=0\n"},
        {"LabelsMatchOnlyExactly",
         "DATA!muGEp/GMp !Trailing\n 1\n1 1 1\nDATA!MUGEP/GMP!Capitals\n 1\n2 2 2\n"
         "DATA! muGEp/GMp!Leading\n 1\n3 3 3\nDATA!muGEp/GMp!Exact\n 1\n4 4 4\n",
         "", " Number of Experiments=1\n Exp # =0 exp = Exact\n x y yer = 4 4 4\n"},
        {"ZeroCountIsAnExperimentWithoutPoints", "DATA!muGEp/GMp!Empty\n 0\nDATA!muGEp/GMp!One\n 1\n1 2 3\n", "",
         " Number of Experiments=2\n Exp # =0 exp = Empty\n Exp # =1 exp = One\n x y yer = 1 2 3\n"},
        {"NegativeCountReadsNoPoint", "DATA!muGEp/GMp!Neg\n -2\nDATA!muGEp/GMp!One\n 1\n1 2 3\n", "",
         " Number of Experiments=2\n Exp # =0 exp = Neg\n Exp # =1 exp = One\n x y yer = 1 2 3\n"},
        {"NameRunsToTheEndOfItsLineBangsIncluded", "DATA!muGEp/GMp!Smith! et al. (2005)!\n 1\n0.5 0.9 0.01\n", "",
         " Number of Experiments=1\n Exp # =0 exp = Smith! et al. (2005)!\n x y yer = 0.5 0.9 0.01\n"},
        {"LastValueWithoutLineEnd", "DATA!muGEp/GMp!A\n 2\n1 2 3\n4 5 6", "",
         " Number of Experiments=1\n Exp # =0 exp = A\n x y yer = 1 2 3\n x y yer = 4 5 6\n"},
        {"TextAfterTheLastBangIsIgnored", "DATA!muGEp/GMp!A\n 1\n1 2 3\nclosing words, no bang\n", "",
         " Number of Experiments=1\n Exp # =0 exp = A\n x y yer = 1 2 3\n"},
        {"KeywordAtTheVeryEnd", "DATA!muGEp/GMp!A\n 1\n1 2 3\nend!", P + "end\n",
         " Number of Experiments=1\n Exp # =0 exp = A\n x y yer = 1 2 3\n"},
        // The opening comment (two lines, one item) passes in silence; the same
        // kind of item between blocks is reported and skipped.
        {"CommentFirstIsSilentLaterIsReported",
         "Header text\nover two lines!\nDATA!muGEp/GMp!A\n 1\n1 2 3\nA note!\nDATA!muGEp/GMp!B\n 1\n4 5 6\n",
         P + "A note\n",
         " Number of Experiments=2\n Exp # =0 exp = A\n x y yer = 1 2 3\n Exp # =1 exp = B\n"
         " x y yer = 4 5 6\n"},
        // The blank after "3" is the dropped character, so the next keyword is
        // "\nDATA"; then 'm' is dropped and "uGEp/GMp" is a keyword; then 'B' is
        // dropped and the rest runs to the end of the file without a '!'.
        {"BlankAfterLastValueHidesTheNextBlock", "DATA!muGEp/GMp!A\n 1\n1 2 3 \nDATA!muGEp/GMp!B\n 1\n4 5 6\n",
         P + "\nDATA\n" + P + "uGEp/GMp\n", " Number of Experiments=1\n Exp # =0 exp = A\n x y yer = 1 2 3\n"},
        // "12" in the first column: the '1' is dropped, two points are read.
        {"CountInFirstColumnLosesItsFirstDigit", "DATA!muGEp/GMp!A\n12\n1 2 3\n4 5 6\nDATA!muGEp/GMp!B\n 1\n7 8 9\n",
         "",
         " Number of Experiments=2\n Exp # =0 exp = A\n x y yer = 1 2 3\n x y yer = 4 5 6\n"
         " Exp # =1 exp = B\n x y yer = 7 8 9\n"},
        // Free spacing, exponents, and the default output form: 6 significant
        // digits, trailing zeros dropped, exponent form for large values.
        {"FreeLayoutAndDefaultNumberForm",
         "DATA!muGEp/GMp!A\n 3\n1.5e-1\t2E0\n\n 3.25e+1 -4 5\n6\n0.123456789 1234567 2.50\n", "",
         " Number of Experiments=1\n Exp # =0 exp = A\n x y yer = 0.15 2 32.5\n x y yer = -4 5 6\n"
         " x y yer = 0.123457 1.23457e+06 2.5\n"},
    };
}

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, StoresAndEchoesWhatTheFileHolds) {
    const ParseCase& c = GetParam();
    auto data = NewStore();
    const ReadResult r = ReadData(*data, c.text);
    EXPECT_TRUE(r.status.ok) << r.status.message;
    EXPECT_EQ(r.out, c.messages);
    EXPECT_EQ(Echo(*data), c.echo);
}

INSTANTIATE_TEST_SUITE_P(DataFile, ParseTest, testing::ValuesIn(ParseCases()),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(DataFile, AccessorsAndLookupByName) {
    auto data = NewStore();
    const ReadResult r = ReadData(*data,
                                  "DATA!muGEp/GMp!Dup\n 1\n1 2 3\n"
                                  "DATA!GEn!Other\n 1\n9 9 9\n"
                                  "DATA!muGEp/GMp!Second\n 2\n0.25 0.5 0.125\n-1 -2 -3\n"
                                  "DATA!muGEp/GMp!Dup\n 1\n4 5 6\n");
    ASSERT_TRUE(r.status.ok) << r.status.message;
    EXPECT_STREQ(data->return_formFactor(), "muGEp/GMp");
    ASSERT_EQ(data->return_numExp(), 3);
    EXPECT_STREQ(data->return_exper(1), "Second");
    EXPECT_EQ(data->return_numData(1), 2);
    const double want[2][3] = {{0.25, 0.5, 0.125}, {-1, -2, -3}};
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(data->return_xdat(1)[j], want[j][0]);
        EXPECT_EQ(data->return_ydat(1)[j], want[j][1]);
        EXPECT_EQ(data->return_yerr(1)[j], want[j][2]);
    }
    EXPECT_EQ(data->iExperNum("Dup"), 0);  // the lower of two indices
    EXPECT_EQ(data->iExperNum("Second"), 1);
    EXPECT_EQ(data->iExperNum("Other"), -1);  // only in a block of another label
    EXPECT_EQ(data->iExperNum("dup"), -1);    // case counts
    EXPECT_EQ(data->iExperNum("Du"), -1);     // whole names only
    EXPECT_EQ(data->iExperNum(""), -1);
}

TEST(DataFile, ReadingAgainAppendsAndStartsWithASilentKeyword) {
    auto data = NewStore();
    const std::string file = "Comment!\nDATA!muGEp/GMp!A\n 1\n1 2 3\n";
    EXPECT_TRUE(ReadData(*data, file).status.ok);
    const ReadResult second = ReadData(*data, file);
    EXPECT_TRUE(second.status.ok);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(data->return_numExp(), 2);
    EXPECT_STREQ(data->return_exper(1), "A");
}

TEST(DataFile, ConstructorCutsLongTextsTo99Characters) {
    const std::string longLabel(150, 'L');
    DataQE data(longLabel.c_str(), std::string(120, 'd').c_str(), "plot.txt");
    EXPECT_EQ(std::string(data.return_formFactor()), longLabel.substr(0, 99));
    EXPECT_EQ(data.return_numExp(), 0);
    EXPECT_EQ(data.return_numExpPlot(), 0);
}

// ---------------------------------------------------------------------------
// Limits of the store.

TEST(DataFileLimits, LongNamesAreCutTo99CharactersWithOneWarning) {
    for (const int length : {98, 99, 100, 300}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const std::string kept = name.substr(0, 99);
        auto data = NewStore();
        // The other-label block's long name is not stored, so not reported.
        const ReadResult r = ReadData(*data, "DATA!GEn!" + name + "\n 1\n1 1 1\nDATA!muGEp/GMp!" + name +
                                                 "\n 1\n1 2 3\nDATA!muGEp/GMp!Next\n 1\n4 5 6\n");
        ASSERT_TRUE(r.status.ok) << r.status.message;
        EXPECT_EQ(r.out, length > 99 ? " Experiment name longer than 99 characters, truncated to: " + kept + "\n"
                                     : std::string());
        ASSERT_EQ(data->return_numExp(), 2);
        EXPECT_EQ(std::string(data->return_exper(0)), kept);
        EXPECT_EQ(data->iExperNum(kept.c_str()), 0);
        EXPECT_STREQ(data->return_exper(1), "Next");
    }
}

TEST(DataFileLimits, PointsBeyondFiftyAreReadButNotStored) {
    for (const int count : {49, 50, 51, 75}) {
        SCOPED_TRACE(count);
        std::string text = "DATA!muGEp/GMp!Big\n " + std::to_string(count) + "\n";
        for (int j = 0; j < count; ++j)
            text += std::to_string(j) + " " + std::to_string(j + 1000) + " " + std::to_string(-j) + "\n";
        text += "DATA!muGEp/GMp!After\n 1\n7 8 9\n";
        auto data = NewStore();
        const ReadResult r = ReadData(*data, text);
        ASSERT_TRUE(r.status.ok) << r.status.message;
        const int kept = count < 50 ? count : 50;
        EXPECT_EQ(r.out, count > 50
                             ? " Experiment Big has " + std::to_string(count) + " points: only the first 50 are kept\n"
                             : std::string());
        ASSERT_EQ(data->return_numExp(), 2);
        EXPECT_EQ(data->return_numData(0), kept);
        for (int j = 0; j < kept; ++j) {
            EXPECT_EQ(data->return_xdat(0)[j], j);
            EXPECT_EQ(data->return_ydat(0)[j], j + 1000);
            EXPECT_EQ(data->return_yerr(0)[j], -j);
        }
        // Every point was consumed: the next block was found and read whole.
        EXPECT_STREQ(data->return_exper(1), "After");
        EXPECT_EQ(data->return_xdat(1)[0], 7);
        // The echo writes as many point lines as the recorded count.
        const std::string echo = Echo(*data);
        std::size_t lines = 0;
        for (std::size_t p = echo.find(" x y yer = "); p != std::string::npos; p = echo.find(" x y yer = ", p + 1))
            ++lines;
        EXPECT_EQ(lines, static_cast<std::size_t>(kept + 1));
    }
}

TEST(DataFileLimits, ExperimentsBeyondFiftyAreDroppedWithOneWarningPerFile) {
    std::string text;
    for (int i = 0; i < 53; ++i) {
        text += "DATA!muGEp/GMp!E" + std::to_string(i) + "\n 1\n" + std::to_string(i) + " 1 1\n";
        text += "DATA!GEn!N" + std::to_string(i) + "\n 1\n0 0 0\n";
    }
    auto data = NewStore();
    const std::string warning = " More than 50 experiments of muGEp/GMp in ratio.dat: only the first 50 are kept\n";
    const ReadResult r = ReadData(*data, text + "Note!\n");
    ASSERT_TRUE(r.status.ok) << r.status.message;
    EXPECT_EQ(r.out, warning + kPrefix + "Note\n");  // the file is still read to its end
    ASSERT_EQ(data->return_numExp(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(data->return_exper(i), "E" + std::to_string(i));
        EXPECT_EQ(data->return_xdat(i)[0], i);
    }
    EXPECT_EQ(data->iExperNum("E50"), -1);
    // A second file reports its own overflow once more.
    EXPECT_EQ(ReadData(*data, "DATA!muGEp/GMp!X\n 1\n1 2 3\n").out, warning);
    EXPECT_EQ(data->return_numExp(), 50);
}

// ---------------------------------------------------------------------------
// Failed reads stop the reader with the file name, the line and what was
// expected; the complete blocks read before stay stored.
struct ErrorCase {
    const char* name;
    std::string text;
    std::string message;
    int numExp;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

std::vector<ErrorCase> ErrorCases() {
    const std::string C = " Cannot read ratio.dat, line ";
    const std::string eof = " before the end of the file";
    return {
        {"CountNotANumber", "DATA!muGEp/GMp!A\n x\n1 2 3\n", C + "2: expected the point count", 0},
        {"CountTooLarge", "DATA!muGEp/GMp!A\n 99999999999\n", C + "2: expected the point count", 0},
        {"ValueNotANumberAfterAGoodBlock", "DATA!muGEp/GMp!A\n 1\n1 2 3\nDATA!muGEp/GMp!B\n 2\n1 2 3\n4 abc 6\n",
         C + "7: expected the measured value of point 2 of 2", 1},
        {"ValueNotANumberInABlockOfAnotherLabel", "DATA!GEn!B\n 1\n1 2 x3\n",
         C + "3: expected the error of point 1 of 1", 0},
        {"TooFewValues", "DATA!muGEp/GMp!A\n 2\n1 2 3\n4 5\n", C + "4: expected the error of point 2 of 2" + eof, 0},
        {"TooFewValuesNoLineEnd", "DATA!muGEp/GMp!A\n 1\n\n1 2", C + "4: expected the error of point 1 of 1" + eof, 0},
        {"EndRightAfterData", "Comment!\nDATA!", C + "2: expected the quantity label" + eof, 0},
        {"LabelWithoutBang", "DATA!muGEp/GMp", C + "1: expected the quantity label" + eof, 0},
        {"NameAtTheEnd", "DATA!muGEp/GMp!A", C + "1: expected the point count" + eof, 0},
        {"CountMissing", "DATA!muGEp/GMp!A\n 1\n1 2 3\nDATA!muGEp/GMp!B\n", C + "4: expected the point count" + eof, 1},
    };
}

class ErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, StopsWithFileLineAndWhatWasExpected) {
    const ErrorCase& c = GetParam();
    auto data = NewStore();
    const ReadResult r = ReadData(*data, c.text);
    EXPECT_FALSE(r.status.ok);
    EXPECT_EQ(r.status.message, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(data->return_numExp(), c.numExp);
}

INSTANTIATE_TEST_SUITE_P(DataFile, ErrorTest, testing::ValuesIn(ErrorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(DataFileErrors, DeviceErrorStopsTheReader) {
    FailingBuf buf("DATA!muGEp/GMp!A\n 1\n1 2 3\nDA");
    std::istream in(&buf);
    auto data = NewStore();
    CoutCapture capture;
    const DataQE::ReadStatus status = data->ReadStream(in, "ratio.dat");
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.message, " Cannot read ratio.dat, line 4: expected a keyword (read error)");
    EXPECT_EQ(data->return_numExp(), 1);
}

// ---------------------------------------------------------------------------
// No input makes the reader hang or write outside the store: every cut of a
// realistic file and many mutated copies of it end with a status, within the
// limits of the store (the sanitizer build checks the memory accesses).
TEST(DataFileRobustness, EveryCutAndMutationEnds) {
    std::string base = "Ratio data!\n";
    for (int i = 0; i < 3; ++i)
        base += "DATA!muGEp/GMp!Exp " + std::to_string(i) + "! et al.\n 2\n0.5 0.9 1e-2\n1.5 0.8 0.02\n";
    base += "DATA!GEn!Other\n 1\n1 2 3\n";

    const auto check = [](const std::string& text) {
        auto data = NewStore();
        const ReadResult r = ReadData(*data, text);
        EXPECT_TRUE(r.status.ok || (r.status.message.rfind(" Cannot read ratio.dat, line ", 0) == 0 &&
                                    r.status.message.find('\n') == std::string::npos))
            << r.status.message;
        ASSERT_LE(data->return_numExp(), DataQE::MAX_NUM_EXPER);
        for (int i = 0; i < data->return_numExp(); ++i) ASSERT_LE(data->return_numData(i), DataQE::MAX_DATA_SIZE);
        Echo(*data);
    };
    for (std::size_t n = 0; n <= base.size(); ++n) check(base.substr(0, n));

    std::mt19937 rng(12345);
    const char alphabet[] = "DATA!muGEp/GMp \n\t0123456789.-+eE!x\0";
    for (int round = 0; round < 2000; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = rng() % text.size();
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
                case 0:
                    text[pos] = c;
                    break;
                case 1:
                    text.insert(pos, 1, c);
                    break;
                default:
                    text.erase(pos, 1);
                    break;
            }
        }
        check(text);
    }
}

}  // namespace
