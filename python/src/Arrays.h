// Arrays.h: numpy arguments of the vectorised methods, broadcast by numpy's
// rules, checked element by element, and the loops over them.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "qekit/compute/Parallel.h"
#include "qekit/compute/Validate.h"

namespace qekit_python {

namespace py = pybind11;

using DoubleArray = py::array_t<double, py::array::c_style>;

// The module's arguments, taken from Python values as a numpy user would
// give them and refused otherwise with TypeError led by the keyword
// ("m_A: must be a real number, not str").  A real number is a Python int or
// float or a numpy integer or floating scalar (or a 0-d array of one); a
// bool (Python's or numpy's), a str, None and a complex are not, though
// float() or numpy would take some of them (True as 1, "1e3" as 1000, None as
// nan, a complex without its imaginary part).
double real_number(py::handle value, const char* keyword);
// None: nothing given.
std::optional<double> optional_real_number(py::handle value, const char* keyword);
// An integer: a Python int or a numpy integer, never a float (not even 2.0,
// as numpy's own integer arguments); ValueError outside range (as
// compute::range_problem words it) or outside the ints.
int integer(py::handle value, const char* keyword, const std::optional<compute::Range>& range = std::nullopt);
std::optional<int> optional_integer(py::handle value, const char* keyword);
// True or False, Python's or numpy's bool (not 0, 1 or None).
bool flag(py::handle value, const char* keyword);
std::optional<bool> optional_flag(py::handle value, const char* keyword);
// A str.
std::string text(py::handle value, const char* keyword);
std::optional<std::string> optional_text(py::handle value, const char* keyword);
// A str (one) or a sequence of str: "datasets[1]: must be a str, not int".
std::vector<std::string> text_list(py::handle value, const char* keyword);
// Real numbers of any shape (a number, a nested sequence, an array) as a
// C-contiguous float64 array; TypeError naming the keyword, or the element
// of a sequence that is a bool ("T[2]: must be a real number, not bool").
DoubleArray real_array(py::handle value, const char* keyword);
// A one-dimensional sequence or array of real numbers; ValueError for
// another shape.
std::vector<double> real_list(py::handle value, const char* keyword);

// A number that needs no array: a Python float (numpy.float64 is one), a
// Python int within the int64s (as numpy reads it, then converted to
// double) or a 0-d float64 array; its value in x, the double real_array
// would hold.  False for anything else, which real_array then converts or
// refuses.
bool plain_number(py::handle value, double& x);

// "e_nu" for one element, "e_nu[3]" for element 3 of the flattened array.
std::string element_name(const char* name, py::ssize_t i, py::ssize_t size);

// A method's result for arguments whose broadcast shape is a's: a itself,
// or for 0-d (scalar arguments) its one value as numpy.float64, a subclass
// of float, as numpy's ufuncs give for scalars.
py::object result(DoubleArray a);
// numpy.float64(x): the result for numbers, made without an array.
py::object scalar_result(double x);

// The values of a method at the broadcast points: a float64 array of the
// broadcast shape, or for arguments that are all plain numbers one double,
// returned as numpy.float64 (the result of a 0-d array).
class Values {
public:
    explicit Values(const std::vector<py::ssize_t>& shape) : array_(DoubleArray(shape)) {}
    Values() = default;  // one number
    double* mutable_data() { return array_ ? array_->mutable_data() : &number_; }
    friend py::object result(const Values& v) { return v.array_ ? result(*v.array_) : scalar_result(v.number_); }

private:
    std::optional<DoubleArray> array_;
    double number_ = 0.0;
};

// An argument as Python passed it, converted by the functions above in the
// function's body; its type only names the kind in the signature that
// help() shows ("m_A: float = 1.05", "threads: int = 0"), where pybind11
// would otherwise write "handle".  Kind is a struct with the static name.
template <class Kind>
struct Passed {
    py::handle value;
    operator py::handle() const { return value; }
};
#define QEKIT_PYTHON_KIND(Type, text)                              \
    struct Type##Kind {                                            \
        static constexpr auto name = py::detail::const_name(text); \
    };                                                             \
    using Type = Passed<Type##Kind>
QEKIT_PYTHON_KIND(Number, "float");
QEKIT_PYTHON_KIND(OptionalNumber, "Optional[float]");
QEKIT_PYTHON_KIND(Integer, "int");
QEKIT_PYTHON_KIND(OptionalInteger, "Optional[int]");
QEKIT_PYTHON_KIND(Flag, "bool");
QEKIT_PYTHON_KIND(OptionalFlag, "Optional[bool]");
QEKIT_PYTHON_KIND(Text, "str");
QEKIT_PYTHON_KIND(OptionalText, "Optional[str]");
QEKIT_PYTHON_KIND(Numbers, "ArrayLike");
QEKIT_PYTHON_KIND(OptionalNumberList, "Optional[Sequence[float]]");
#undef QEKIT_PYTHON_KIND

// One argument of a vectorised method: its Python name (for messages) and
// its value (a number, a sequence or an array of any shape).
struct Argument {
    const char* name;
    py::handle value;
};

// The arguments as C-contiguous float64 arrays of their common broadcast
// shape (numpy.broadcast_arrays); a shape mismatch raises numpy's
// ValueError.  An argument that is not real numbers (real_array) raises
// TypeError naming it.
// Arguments that are all plain numbers (plain_number) make no array: shape
// () and their values in `numbers`.
struct Broadcast {
    static constexpr std::size_t most_numbers = 4;
    std::vector<py::ssize_t> shape;
    py::ssize_t size = 0;
    std::vector<DoubleArray> arrays;  // in the order of the arguments
    bool plain = false;               // all plain numbers: the values are in numbers
    double numbers[most_numbers] = {};

    const double* data(std::size_t i) const { return plain ? &numbers[i] : arrays[i].data(); }
    // An uninitialised result of the common shape.
    Values result() const { return plain ? Values() : Values(shape); }
};

Broadcast broadcast(std::initializer_list<Argument> arguments);

// Raises ValueError with message (a C++ exception pybind11 translates).
[[noreturn]] void throw_value_error(const std::string& message);

// Number of worker threads for a `threads` argument: 0 is one per core, as
// qe_tables --threads.
int thread_count(int threads);
// thread_count for `jobs` jobs of parallel_for, which takes at most one
// thread per job: 1 for one job (and none), without asking the system for
// its number of cores.
int thread_count(int threads, std::size_t jobs);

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
// Looks up the numpy objects the conversions use, kept for the
// interpreter's life (called once, when the module is imported, so that no
// call imports numpy again).
void remember_numpy();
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
//
// One element runs on the calling thread with the GIL held: it takes less
// time than releasing the GIL and starting the loop would.  One block runs
// on one thread whatever `threads` says (parallel_for takes at most one
// thread per job), without asking the system for its number of cores.
template <class Body>
void for_blocks(py::ssize_t size, int threads, const Body& body) {
    if (size == 1) {
        body(0, 1);
        return;
    }
    const long blocks = static_cast<long>((size + block_size - 1) / block_size);
    const int workers = blocks > 1 ? thread_count(threads) : 1;
    interruptible([&] {
        compute::parallel_for(blocks, workers, [&](int, long block) {
            const py::ssize_t begin = static_cast<py::ssize_t>(block) * block_size;
            body(begin, std::min(size, begin + block_size));
        });
    });
}

}  // namespace qekit_python

namespace pybind11::detail {

// Any Python object passes; the function converts it.
template <class Kind>
struct type_caster<qekit_python::Passed<Kind>> {
    PYBIND11_TYPE_CASTER(qekit_python::Passed<Kind>, Kind::name);
    bool load(handle source, bool) {
        value.value = source;
        return true;
    }
};

}  // namespace pybind11::detail
