// The dataqe_test program, run in a temporary folder: its output in order,
// the stops on bad or missing files, and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error, so a missing file and an empty
// one look the same to the callers.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// How an input file is laid in the run folder.
enum class Kind { Text, Missing, Directory };
// The text counts only for Kind::Text; Lay ignores it for the other two kinds.
struct Input {
    Kind kind;
    std::string text;
};
Input Text(std::string text) { return {Kind::Text, std::move(text)}; }
const Input kMissing{Kind::Missing, ""};
const Input kDirectory{Kind::Directory, ""};

// What out holds depends on the runner: standard output from Run, standard error from
// RunToFullDevice. A status of -1 means the shell started by std::system did not exit normally.
struct RunResult {
    std::string out;
    int status;
};

// Each test gets its own new folder, and the program runs inside it because the inputs are laid
// there under fixed names. Run and RunToFullDevice differ in where standard output goes and in
// which stream they return.
class Driver : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dataqe-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of
        // pattern, which afterwards holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failed removal through ec instead of throwing
        // out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Kind::Missing leaves the folder as it is: a file laid by an earlier run in the same test
    // stays until the test removes it. Text replaces the content of such a file.
    void Lay(const char* name, const Input& input) const {
        if (input.kind == Kind::Text) std::ofstream(dir_ / name, std::ios::binary) << input.text;
        if (input.kind == Kind::Directory) fs::create_directory(dir_ / name);
    }

    RunResult Run(const Input& data, const Input& plot) const {
        Lay("ratio_p.dat", data);
        Lay("ratio_p_plot.txt", plot);
        // The cd comes first, so the relative redirections open their files in the run folder.
        // Input from /dev/null gives the program an immediate end of file instead of a wait on the
        // terminal.
        const std::string command =
            "cd '" + dir_.string() + "' && '" DATAQE_TEST_EXE "' > stdout.txt 2> stderr.txt < /dev/null";
        const int rc = std::system(command.c_str());
        // Checked here for every run, so even the cases that stop with status 1 must put their
        // message on standard output.
        EXPECT_EQ(Slurp(dir_ / "stderr.txt"), "");
        return {Slurp(dir_ / "stdout.txt"), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
    }

    // A run whose standard output is /dev/full, where every write fails
    // (ENOSPC); out is what it wrote to standard error.
    RunResult RunToFullDevice(const Input& data, const Input& plot) const {
        Lay("ratio_p.dat", data);
        Lay("ratio_p_plot.txt", plot);
        const std::string command =
            "cd '" + dir_.string() + "' && '" DATAQE_TEST_EXE "' > /dev/full 2> stderr.txt < /dev/null";
        const int rc = std::system(command.c_str());
        return {Slurp(dir_ / "stderr.txt"), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
    }

    fs::path dir_;
};

struct DriverCase {
    const char* name;
    Input data;
    Input plot;
    std::string out;
    int status;
};
void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

// One entry per line: PlotLines(2) gives "Exp 0" and "Exp 1". The cases use 50 and 51 to stand on
// both sides of the limit.
std::string PlotLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "Exp " + std::to_string(i) + "\n";
    return text;
}

std::vector<DriverCase> DriverCases() {
    const std::string oneBlock = "DATA!muGEp/GMp!A\n 1\n1 2 3\n";
    // The echo comes after the data file is read and before the plot list, so failures of the plot
    // list have it in front of their message and failures of the data file do not.
    const std::string echo = " Number of Experiments=1\n Exp # =0 exp = A\n x y yer = 1 2 3\n";
    return {
        {"NoProtonRatioBlock", Text("DATA!GEn!A\n 1\n1 2 3\n"), Text("X\nY\n"),
         " Number of Experiments=0\n numExp = 0\n numExpPlot = 2\n", 0},
        {"EmptyPlotList", Text(oneBlock), Text(""), echo + " numExp = 1\n numExpPlot = 0\n", 0},
        {"FiftyPlotEntries", Text(oneBlock), Text(PlotLines(50)), echo + " numExp = 1\n numExpPlot = 50\n", 0},
        {"MessagesThenEchoThenCounts", Text(oneBlock + "A note!\n"), Text("A\n"),
         " input_word seems wrong, input_word = A note\n" + echo + " numExp = 1\n numExpPlot = 1\n", 0},
        {"FiftyOnePlotEntriesStopAfterTheEcho", Text(oneBlock), Text(PlotLines(51)),
         echo + " Too Many Experiments to Plot = 51\n", 1},
        {"MissingDataFile", kMissing, Text("A\n"), " Cannot open ratio_p.dat\n", 1},
        {"MissingPlotList", Text(oneBlock), kMissing, echo + " Cannot open ratio_p_plot.txt\n", 1},
        {"DataFileNotANumber", Text(oneBlock + "DATA!muGEp/GMp!B\n 2\n1 2 3\n4 five 6\n"), Text("A\n"),
         " Cannot read ratio_p.dat, line 7: expected the measured value of point 2 of 2\n", 1},
        {"DataFileCutShort", Text(oneBlock + "DATA!GEn!B\n 2\n1 2 3\n"), Text("A\n"),
         " Cannot read ratio_p.dat, line 6: expected x of point 2 of 2 before the end of the file\n", 1},
        {"DataFileIsADirectory", kDirectory, Text("A\n"),
         " Cannot read ratio_p.dat, line 1: expected a keyword (read error)\n", 1},
        {"PlotListIsADirectory", Text(oneBlock), kDirectory,
         echo + " Cannot read ratio_p_plot.txt, line 1: read error\n", 1},
    };
}

// The parameter interface is added to Driver, which already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class DriverRun : public Driver, public testing::WithParamInterface<DriverCase> {};

TEST_P(DriverRun, WritesExactlyThisAndEndsWithThisStatus) {
    const DriverCase& c = GetParam();
    const RunResult r = Run(c.data, c.plot);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Driver, DriverRun, testing::ValuesIn(DriverCases()),
                         [](const testing::TestParamInfo<DriverCase>& info) { return info.param.name; });

// Output that could not be written is not a normal run: status 2 and one
// line on standard error, where a normal run writes nothing.  A run that
// stops on a bad file keeps its status 1.
TEST_F(Driver, AnUnwritableStandardOutputEndsWithStatus2) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const Input data = Text("DATA!muGEp/GMp!A\n 1\n1 2 3\n");
    const RunResult complete = RunToFullDevice(data, Text("A\n"));
    EXPECT_EQ(complete.status, 2);
    EXPECT_EQ(complete.out, "dataqe_test: cannot write to standard output\n");
    // The first run laid this file and kMissing lays nothing, so without the removal the second
    // run would still find a plot list.
    fs::remove(dir_ / "ratio_p_plot.txt");
    const RunResult stopped = RunToFullDevice(data, kMissing);
    EXPECT_EQ(stopped.status, 1);
}

// The example files: the expected echo is derived from the data file by a
// plain line-by-line reading of its regular layout (a "DATA!" line, a count
// line, one line per point), not from the program.
TEST_F(Driver, ExampleFilesEchoEveryProtonPointAndSkipTheOthers) {
    const fs::path examples = QEKIT_EXAMPLES_DIR;
    const std::string dataText = Slurp(examples / "ratio_p.dat");
    const std::string plotText = Slurp(examples / "ratio_p_plot.txt");

    std::vector<std::string> lines;
    std::istringstream all(dataText);
    for (std::string line; std::getline(all, line);) lines.push_back(line);

    std::ostringstream echo;
    std::vector<std::string> skipped;
    int kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("DATA!", 0) != 0) continue;
        // For "DATA!muGEp/GMp!A" the rest is "muGEp/GMp!A", the label "muGEp/GMp" and the name
        // "A". Only the first bang of the rest splits, so later ones stay in the name.
        const std::string rest = lines[i].substr(5);
        const std::string label = rest.substr(0, rest.find('!'));
        const std::string name = rest.substr(rest.find('!') + 1);
        const int count = std::stoi(lines.at(i + 1));
        if (label != "muGEp/GMp") {
            skipped.push_back(name);
            continue;
        }
        // The number advances only for kept blocks, so skipped ones leave no gap in the expected
        // numbering.
        echo << " Exp # =" << kept++ << " exp = " << name << "\n";
        for (int j = 0; j < count; ++j) {
            std::istringstream point(lines.at(i + 2 + j));
            double x, y, e;
            ASSERT_TRUE(point >> x >> y >> e) << lines.at(i + 2 + j);
            echo << " x y yer = " << x << " " << y << " " << e << "\n";
        }
    }
    // The fixed counts keep the derivation honest: if it matched no block, the expected echo would
    // be empty and the check on skipped names would test nothing.
    ASSERT_EQ(kept, 8);
    ASSERT_EQ(skipped.size(), 2u);
    const int entries = static_cast<int>(std::count(plotText.begin(), plotText.end(), '\n'));
    ASSERT_EQ(entries, 4);

    const RunResult r = Run(Text(dataText), Text(plotText));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " Number of Experiments=8\n" + echo.str() + " numExp = 8\n numExpPlot = 4\n");
    for (const std::string& name : skipped) EXPECT_EQ(r.out.find(name), std::string::npos) << name;
}

}  // namespace
