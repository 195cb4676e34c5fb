// The progress line of long work: the reporter on a fake clock, and whole
// runs with standard error forced to be a terminal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "ProgressLine.h"

namespace qe_tables {
namespace {

// The remaining time of a stage, by hand: at_count (total - done)/done less
// the time spent since the count was reached, never below zero.
TEST(ProgressLine, EstimateOfTheTimeLeft) {
    struct Case {
        double at_count, now;
        long done, total;
        double left;
    };
    for (const Case& c : {Case{10.0, 10.0, 5, 20, 30.0},  // 2 s a unit, 15 to go
                          Case{10.0, 13.0, 5, 20, 27.0},  // 3 s of the sixth unit spent already
                          Case{10.0, 50.0, 5, 20, 0.0},   // slower than the pace so far: no negative time
                          Case{14.0, 14.0, 12, 41, 14.0 * 29.0 / 12.0}, Case{3.0, 3.0, 41, 41, 0.0}})
        EXPECT_DOUBLE_EQ(seconds_left(c.at_count, c.now, c.done, c.total), c.left)
            << c.at_count << ' ' << c.now << ' ' << c.done << '/' << c.total;
    EXPECT_LT(seconds_left(5.0, 5.0, 0, 41), 0.0);  // nothing done: unknown
}

TEST(ProgressLine, DurationsReadAsSecondsMinutesHours) {
    const std::vector<std::pair<double, std::string>> cases{
        {0.4, "0 s"},          {14.4, "14 s"},          {59.6, "1 min 00 s"},
        {125.0, "2 min 05 s"}, {3599.4, "59 min 59 s"}, {3725.0, "1 h 02 min"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(duration_text(seconds), text) << seconds;
}

// Nothing before 2 s, then one line rewritten in place at most every 0.25 s,
// padded over a longer one, blanked at the end.
TEST(ProgressLine, SilentThenRateLimitedThenCleared) {
    double now = 100.0;
    std::ostringstream terminal;
    {
        ProgressLine line(terminal, "fit", [&now]() { return now; });
        line.report("range scan", 0, 41);
        now = 101.9;
        line.report("range scan", 11, 41);
        EXPECT_EQ(terminal.str(), "");  // within the first 2 s: silent
        now = 114.0;
        line.report("range scan", 12, 41);
        // The stage began at 100 s and reached 12 at 114 s: 29 more at 14/12 s each.
        const std::string first = "\rfit: range scan 12/41, 14 s elapsed, about 34 s left";
        EXPECT_EQ(terminal.str(), first);
        now = 114.2;
        line.report("range scan", 12, 41);
        EXPECT_EQ(terminal.str(), first);  // 0.2 s later: not rewritten
        now = 114.3;
        line.report("range scan", 12, 41);
        const std::string second = "\rfit: range scan 12/41, 14 s elapsed, about 34 s left";  // 0.3 s of the 13th spent
        EXPECT_EQ(terminal.str(), first + second);
        // A new stage is timed from its start: nothing done yet, no estimate;
        // the shorter line is padded over the longer one.
        now = 120.0;
        line.report("Hessian", 0, 8);
        const std::string third = "\rfit: Hessian 0/8, 20 s elapsed";
        EXPECT_EQ(terminal.str(), first + second + third + std::string(second.size() - third.size(), ' '));
        now = 124.0;
        line.report("Hessian", 2, 8);
        const std::string fourth = "\rfit: Hessian 2/8, 24 s elapsed, about 12 s left";
        EXPECT_EQ(terminal.str().substr(terminal.str().size() - fourth.size()), fourth);
        terminal.str("");
        line.clear();
        EXPECT_EQ(terminal.str(), "\r" + std::string(fourth.size() - 1, ' ') + "\r");
        terminal.str("");
        line.clear();  // nothing shown: nothing written
        EXPECT_EQ(terminal.str(), "");
        now = 130.0;
        // Shown again after a clear, without waiting; a stage first seen
        // part done has no pace yet.
        line.report("profile m_A", 1, 2);
        const std::string fifth = "\rfit: profile m_A 1/2, 30 s elapsed";
        EXPECT_EQ(terminal.str(), fifth);
        terminal.str("");
    }
    // Destroyed with a line shown: blanked.
    EXPECT_EQ(terminal.str(), "\r" + std::string(34, ' ') + "\r");
}

// Work that ends within the delay writes nothing, not even a blank.
TEST(ProgressLine, ShortWorkWritesNothing) {
    double now = 0.0;
    std::ostringstream terminal;
    {
        ProgressLine line(terminal, "sigma", [&now]() { return now; });
        for (long k = 0; k <= 50; ++k) {
            now = 0.03 * static_cast<double>(k);
            line.report("energies", k, 50);
        }
    }
    EXPECT_EQ(terminal.str(), "");
}

// The lines written to a terminal between carriage returns, blanks dropped.
std::vector<std::string> progress_lines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string piece; std::getline(in, piece, '\r');) {
        const std::size_t end = piece.find_last_not_of(' ');
        if (end != std::string::npos) lines.push_back(piece.substr(0, end + 1));
    }
    return lines;
}

// With standard error a terminal (forced, and no delay) a table and a fit
// show their progress on err and leave standard output and the status as
// they are without; --quiet and a non-terminal show none.
TEST(ProgressLine, RunsShowProgressOnATerminalOnly) {
    const std::vector<std::string> model{"--lepton", "mu", "--gep", "Ye2018", "--ma", "1.026"};
    struct Case {
        std::vector<std::string> args;
        std::string first;  // the start of the first progress line
    };
    const std::vector<Case> cases{
        {{"--nuclear", "one", "sigma", "--points", "8", "--threads", "2"}, "sigma: energies 0/8, 0 s elapsed"},
        {{"--nuclear", "one", "fit", "anl1982"}, "fit: range scan 0/41, 0 s elapsed"},
        {{"--nuclear", "rfg", "d2sigma", "--tmu", "0.1:1:3", "--cos", "0.5,0.8", "--threads", "2"},
         "d2sigma: points 0/6, 0 s elapsed"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = model;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun plain = run_cli(args);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err, "");
        Environment terminal;
        terminal.terminal = true;
        terminal.progress_delay = 0.0;
        const CliRun shown = run_cli(args, terminal);
        EXPECT_EQ(shown.status, plain.status);
        EXPECT_EQ(shown.out, plain.out);
        const std::vector<std::string> lines = progress_lines(shown.err);
        ASSERT_FALSE(lines.empty()) << shown.err;
        EXPECT_EQ(lines.front(), c.first);
        // One line rewritten in place, blanked at the end: no newline.
        EXPECT_EQ(shown.err.find('\n'), std::string::npos);
        EXPECT_EQ(shown.err.back(), '\r');
        EXPECT_EQ(shown.err.substr(shown.err.rfind('\r', shown.err.size() - 2)).find_first_not_of(" \r"),
                  std::string::npos);
        std::vector<std::string> quiet_args = args;
        quiet_args.insert(quiet_args.begin(), "--quiet");
        const CliRun quiet = run_cli(quiet_args, terminal);
        EXPECT_EQ(quiet.status, plain.status);
        EXPECT_EQ(quiet.out, plain.out);
        EXPECT_EQ(quiet.err, "");
    }
}

}  // namespace
}  // namespace qe_tables
