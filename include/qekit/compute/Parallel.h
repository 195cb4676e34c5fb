// Parallel.h: independent jobs spread over threads, with an optional
// progress line.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <ostream>
#include <string>

namespace compute {

// A progress line "label: done/total" on a terminal stream, written only
// once the work has run longer than delay; rewritten in place with '\r' and
// cleared at the end.  A null stream makes it silent.
class Progress {
public:
    Progress(std::ostream* terminal, std::string label, std::chrono::milliseconds delay = std::chrono::seconds(1));
    void update(long done, long total);
    void finish();
    bool active() const { return terminal_ != nullptr; }

private:
    std::ostream* terminal_;
    std::string label_;
    std::chrono::milliseconds delay_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
};

// Standard error when it is a terminal, else null.
std::ostream* progress_terminal();

// Number of threads for "0 = every core".
int default_threads();

// A request to stop early, looked for by parallel_for between jobs on the
// thread that made this object (the check decides how often it really
// looks, e.g. for a pending signal).  While it lives, parallel_for called
// from that thread asks it after each job of the calling thread; once it
// says true no further job starts, the running ones finish and parallel_for
// throws Stopped.  Checks nest: the innermost is asked.
class StopCheck {
public:
    explicit StopCheck(std::function<bool()> check);
    ~StopCheck();
    StopCheck(const StopCheck&) = delete;
    StopCheck& operator=(const StopCheck&) = delete;
    bool requested() const { return check_(); }

private:
    std::function<bool()> check_;
    StopCheck* outer_;
};

// What parallel_for throws after a StopCheck asked it to stop.
struct Stopped : std::exception {
    const char* what() const noexcept override { return "stopped before every job ran"; }
};

// Runs job(worker, index) for every index in [0, count) on `threads` threads
// (at least one, at most count).  Indices are handed out one at a time, so
// slow and fast jobs balance; worker is the thread's number in [0, threads),
// so a job can use per-thread state.  The calling thread reports progress.
void parallel_for(long count, int threads, const std::function<void(int worker, long index)>& job,
                  Progress* progress = nullptr);

}  // namespace compute
