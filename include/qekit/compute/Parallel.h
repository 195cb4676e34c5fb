// Parallel.h: independent jobs spread over threads, with optional progress
// reports.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "qekit/compute/Progress.h"

namespace compute {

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
// so a job can use per-thread state.  With a progress receiver the jobs run
// on threads of their own and the calling thread reports (stage, jobs
// finished, count) to it at the start, after every finished job (at most
// every 100 ms otherwise) and at the end; without one, the calling thread is
// worker 0.  A job that throws stops the hand-out (the running jobs finish)
// and, once every thread has joined, the exception of the lowest index that
// threw is thrown again here, the same on any number of threads.
void parallel_for(long count, int threads, const std::function<void(int worker, long index)>& job,
                  Progress* progress = nullptr, const std::string& stage = "points");

}  // namespace compute
