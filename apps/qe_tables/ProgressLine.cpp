/*
 * Turns progress counts into one terminal line rewritten in place, with elapsed time and an
 * estimate of the time left. Each report first updates the pace of the current stage, then decides
 * whether to write. One mutex covers reporting and clearing, so calls from several threads do not
 * mix their output or state.
 */
#include "ProgressLine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace qe_tables {

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// For example, 2 of 6 units reached at 10 s and asked at 12 s gives 10 * 4 / 2 - 2 = 18 s.
double seconds_left(double at_count, double now, long done, long total) {
    if (done <= 0 || total <= 0) return -1.0;
    if (done >= total) return 0.0;
    const double left = at_count * static_cast<double>(total - done) / static_cast<double>(done) - (now - at_count);
    return std::max(0.0, left);
}

std::string duration_text(double seconds) {
    // Rounding comes before the choice of unit, so 59.6 gives "1 min 00 s" and not "60 s".
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s < 60)
        std::snprintf(text, sizeof text, "%ld s", s);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, (s % 3600) / 60);
    return text;
}

// start_ is read through clock_, which works because clock_ is declared before it. The stream is
// held by reference and must outlive this object, whose destructor may still write to it.
ProgressLine::ProgressLine(std::ostream& terminal, std::string label, Clock clock, double delay)
    : terminal_(terminal), label_(std::move(label)), clock_(std::move(clock)), delay_(delay), start_(clock_()) {}

void ProgressLine::report(const std::string& stage, long done, long total) {
    std::lock_guard<std::mutex> lock(mutex_);
    const double now = clock_();
    // A new stage, or the same one begun again: its pace is measured anew.
    if (stage != stage_ || done < stage_done_) {
        stage_ = stage;
        stage_start_ = now;
        stage_base_ = done;
        // -1 differs from a count of 0 or more, so the test below also stamps the time of the
        // stage's first count.
        stage_done_ = -1;
    }
    if (done != stage_done_) {
        stage_done_ = done;
        count_time_ = now;
    }
    // Both early returns come after the bookkeeping, so counts that arrive while nothing is
    // written still set the pace.
    if (now - start_ < delay_) return;
    if (written_ && now - last_write_ < interval) return;
    std::string line = label_ + ": " + stage + " " + std::to_string(done) + "/" + std::to_string(total) + ", " +
                       duration_text(now - start_) + " elapsed";
    // Paced by the units done since the stage was first seen.
    const double left =
        seconds_left(count_time_ - stage_start_, now - stage_start_, done - stage_base_, total - stage_base_);
    if (left >= 0.0) line += ", about " + duration_text(left) + " left";
    // Taken before padding: the stored width is that of the text alone, so blanks do not pile up
    // from one line to the next.
    const std::size_t width = line.size();
    if (width < width_) line.append(width_ - width, ' ');
    terminal_ << '\r' << line << std::flush;
    width_ = width;
    written_ = true;
    last_write_ = now;
}

void ProgressLine::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (written_) terminal_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    // The stage's pace and the start time are kept, and the next report is not held back by the
    // interval.
    written_ = false;
    width_ = 0;
}

}  // namespace qe_tables
