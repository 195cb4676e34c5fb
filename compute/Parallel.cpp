#include "qekit/compute/Parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace compute {

int default_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

namespace {
thread_local StopCheck* innermost_stop_check = nullptr;
}

// Checks nest: each remembers the one it replaces and the destructor puts it back, so they must be
// destroyed in reverse order of creation, as scopes do.
StopCheck::StopCheck(std::function<bool()> check) : check_(std::move(check)), outer_(innermost_stop_check) {
    innermost_stop_check = this;
}

StopCheck::~StopCheck() { innermost_stop_check = outer_; }

void parallel_for(long count, int threads, const std::function<void(int, long)>& job, Progress* progress,
                  const std::string& stage) {
    if (count <= 0) return;
    const int n_threads = static_cast<int>(std::max(1L, std::min<long>(threads, count)));
    const bool report = progress != nullptr;
    const StopCheck* const stop_check = innermost_stop_check;  // the calling thread's
    std::atomic<bool> stop{false};
    std::atomic<long> next{0};
    long done = 0;
    std::mutex mutex;
    std::condition_variable finished_one;
    // The exception of the lowest index that threw: every lower index was
    // handed out before it and runs to its end, so it is the same on any
    // number of threads.
    std::exception_ptr failure;
    long failed_at = count;
    auto worker = [&](int id) {
        const bool caller = !report && id == 0;  // worker 0 is the calling thread
        for (long i = next++; i < count && !stop; i = next++) {
            try {
                job(id, i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (i < failed_at) {
                    failed_at = i;
                    failure = std::current_exception();
                }
                stop = true;  // no new job; the running ones finish
            }
            if (caller && stop_check && stop_check->requested()) stop = true;
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            finished_one.notify_one();
        }
    };
    // With a progress receiver every worker gets a thread of its own and
    // this thread reports; without one, this thread is worker 0.
    std::vector<std::thread> pool;
    if (report) progress->report(stage, 0, count);
    for (int id = report ? 0 : 1; id < n_threads; ++id) pool.emplace_back(worker, id);
    if (report) {
        // The receiver is called without the lock, so that a slow one does
        // not hold up the workers.
        std::unique_lock<std::mutex> lock(mutex);
        while (done < count && !stop) {
            const long reported = done;
            lock.unlock();
            progress->report(stage, reported, count);
            if (stop_check && stop_check->requested()) stop = true;
            lock.lock();
            if (done == reported && !stop) finished_one.wait_for(lock, std::chrono::milliseconds(100));
        }
        const long finished = done;
        lock.unlock();
        progress->report(stage, finished, count);
    } else {
        worker(0);
    }
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    if (stop) throw Stopped();
}

}  // namespace compute
