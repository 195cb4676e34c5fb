// Arrays.h: numpy arguments of the vectorised methods, broadcast by numpy's
// rules, checked element by element, and the loops over them.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "qekit/compute/Parallel.h"

namespace qekit_python {

namespace py = pybind11;

using DoubleArray = py::array_t<double, py::array::c_style>;

// One argument of a vectorised method: its Python name (for messages) and
// its value (a number, a sequence or an array of any shape).
struct Argument {
    const char* name;
    py::handle value;
};

// The arguments as C-contiguous float64 arrays of their common broadcast
// shape (numpy.broadcast_arrays); a shape mismatch raises numpy's
// ValueError.  An argument that is not real numbers (None, a string, a
// complex or boolean value, an array of objects) raises TypeError naming it.
struct Broadcast {
    std::vector<py::ssize_t> shape;
    py::ssize_t size = 0;
    std::vector<DoubleArray> arrays;  // in the order of the arguments

    const double* data(std::size_t i) const { return arrays[i].data(); }
    // An uninitialised result of the common shape.
    DoubleArray result() const;
};

Broadcast broadcast(std::initializer_list<Argument> arguments);

// Raises ValueError with message (a C++ exception pybind11 translates).
[[noreturn]] void throw_value_error(const std::string& message);

// Number of worker threads for a `threads` argument: 0 is one per core, as
// qe_tables --threads.
int thread_count(int threads);

// Elements per job of for_blocks: large enough that handing out a job costs
// nothing beside it, small enough that two threads share a short array.
constexpr py::ssize_t block_size = 2048;

// Whether Python has a signal to handle (Ctrl-C): on the interpreter's main
// thread, having released the GIL, at most every signal_interval, it takes
// the GIL back and runs PyErr_CheckSignals, which leaves the handler's
// exception (KeyboardInterrupt) set when it raised.  On any other thread
// Python handles no signal: false, without the GIL.
bool python_signal_raised();
// Notes the interpreter's main thread, the one whose signals are looked at
// (called once, when the module is imported).
void remember_main_thread();
constexpr std::chrono::milliseconds signal_interval{20};

// work() with the GIL released, stopped between two jobs of qe_tables'
// parallel_for when a signal handler raises, whose exception then
// propagates (error_already_set).  work must not touch Python objects.
template <class Work>
void interruptible(const Work& work) {
    bool stopped = false;
    {
        py::gil_scoped_release release;
        const compute::StopCheck check(python_signal_raised);
        try {
            work();
        } catch (const compute::Stopped&) {
            stopped = true;
        }
    }
    if (stopped) throw py::error_already_set();
}

// body(begin, end) on consecutive blocks of [0, size), spread over
// thread_count(threads) threads by qe_tables' parallel_for, with the GIL
// released and a signal checked between blocks.  body must not touch Python
// objects.
template <class Body>
void for_blocks(py::ssize_t size, int threads, const Body& body) {
    const long blocks = static_cast<long>((size + block_size - 1) / block_size);
    interruptible([&] {
        compute::parallel_for(blocks, thread_count(threads), [&](int, long block) {
            const py::ssize_t begin = static_cast<py::ssize_t>(block) * block_size;
            body(begin, std::min(size, begin + block_size));
        });
    });
}

}  // namespace qekit_python
