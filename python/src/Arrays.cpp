#include "Arrays.h"

#include "qekit/compute/Parallel.h"

namespace qekit_python {

using namespace pybind11::literals;

DoubleArray Broadcast::result() const { return DoubleArray(shape); }

namespace {

// value as a float64 array; TypeError naming the argument unless it holds
// integers or floats (numpy would turn None into nan, drop the imaginary
// part of a complex with a warning, read True as 1 and "1e3" as 1000).
py::object real_array(const py::module_& numpy, const Argument& a) {
    const py::object as_is = numpy.attr("asarray")(a.value);
    const char kind = as_is.attr("dtype").attr("kind").cast<std::string>().at(0);
    if (kind == 'f' || kind == 'i' || kind == 'u') return numpy.attr("asarray")(as_is, "dtype"_a = "float64");
    const std::string what = as_is.attr("ndim").cast<int>() == 0 && !py::isinstance(a.value, numpy.attr("ndarray"))
                                 ? py::str(py::type::of(a.value).attr("__name__")).cast<std::string>()
                                 : "an array of " + py::str(as_is.attr("dtype")).cast<std::string>();
    throw py::type_error(std::string(a.name) + ": must be a real number or an array of real numbers, not " + what);
}

}  // namespace

Broadcast broadcast(std::initializer_list<Argument> arguments) {
    const py::module_ numpy = py::module_::import("numpy");
    py::list converted;
    for (const Argument& a : arguments) converted.append(real_array(numpy, a));
    // broadcast_arrays gives read-only views with zero strides along the
    // broadcast axes; asarray(order="C") lays those out in full and leaves
    // contiguous ones (and 0-d ones) as they are.
    const py::list views = numpy.attr("broadcast_arrays")(*converted);
    Broadcast b;
    for (py::handle view : views) b.arrays.push_back(DoubleArray::ensure(numpy.attr("asarray")(view, "order"_a = "C")));
    const DoubleArray& first = b.arrays.front();
    b.shape.assign(first.shape(), first.shape() + first.ndim());
    b.size = first.size();
    return b;
}

void throw_value_error(const std::string& message) { throw py::value_error(message); }

namespace {
// Python runs signal handlers on its main thread only.
unsigned long main_thread_ident = 0;
}  // namespace

void remember_main_thread() {
    main_thread_ident = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
}

bool python_signal_raised() {
    // Elsewhere PyErr_CheckSignals does nothing: spare the GIL.
    if (PyThread_get_thread_ident() != main_thread_ident) return false;
    thread_local std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now - last < signal_interval) return false;
    last = now;
    const py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
}

int thread_count(int threads) { return threads == 0 ? compute::default_threads() : threads; }

}  // namespace qekit_python
