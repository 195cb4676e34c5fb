// Progress.h: how a long computation tells what it is doing.  The libraries
// report to this interface and never write to a terminal themselves; a face
// (qe_tables' progress line) decides whether and how to show it.
#pragma once

#include <string>

namespace compute {

// Receives "stage: done of total" from a computation.  A computation takes
// it as an optional pointer: null means no reporting at all.  report() is
// called from one thread at a time (parallel_for reports from its calling
// thread only), possibly often and with unchanged numbers: a receiver limits
// its own rate.
class Progress {
public:
    virtual ~Progress() = default;
    // stage: what is being done, e.g. "energies" or "range scan"; done of
    // total units of it (total > 0; done may be 0).
    virtual void report(const std::string& stage, long done, long total) = 0;
};

}  // namespace compute
