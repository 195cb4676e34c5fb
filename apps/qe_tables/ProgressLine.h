// ProgressLine.h: the progress line of qe_tables on a terminal: long work
// says what it is doing on standard error, a single line rewritten in place.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "qekit/compute/Progress.h"

namespace qe_tables {

// Seconds on a clock that never goes back; tests give a fake one.
using Clock = std::function<double()>;
double steady_seconds();

// The time a stage still needs, s, at its pace so far: `at_count` seconds
// into the stage it reached `done` units of `total`, and it is `now`
// seconds into it; the units left take at_count/done each, less the time
// already spent on the next one: at_count (total - done)/done - (now -
// at_count), at least 0.  Negative (unknown) while nothing is done; 0 when
// all is.
double seconds_left(double at_count, double now, long done, long total);

// A duration for a reader, rounded to the second: "14 s", "2 min 05 s",
// "1 h 03 min".
std::string duration_text(double seconds);

// "LABEL: STAGE k/n, 14 s elapsed, about 35 s left" on `terminal`: nothing
// until `delay` seconds after construction, then the line rewritten in place
// ('\r', padded over a longer one before) at most every `interval`
// seconds; clear() blanks it.  "elapsed" counts from construction, "left"
// is the current stage's estimate (seconds_left over the units done since
// the stage was first seen, or seen again at a lower count), left out while
// unknown.
class ProgressLine : public compute::Progress {
public:
    static constexpr double default_delay = 2.0;  // s: work shorter than this shows nothing
    static constexpr double interval = 0.25;      // s: at most four rewrites a second

    ProgressLine(std::ostream& terminal, std::string label, Clock clock = steady_seconds, double delay = default_delay);
    ~ProgressLine() override { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void report(const std::string& stage, long done, long total) override;
    // Blanks the line when one is shown, so that the next output starts on
    // a clean line; later reports show it again.
    void clear();

private:
    std::ostream& terminal_;
    std::string label_;
    Clock clock_;
    double delay_;
    double start_;
    std::mutex mutex_;
    std::string stage_;
    long stage_done_ = -1;
    double stage_start_ = 0.0;
    long stage_base_ = 0;      // the count the stage was first seen at
    double count_time_ = 0.0;  // when stage_done_ was reached
    bool written_ = false;     // a line has been written since the last clear
    double last_write_ = 0.0;
    std::size_t width_ = 0;  // characters of the line shown; 0: none
};

}  // namespace qe_tables
