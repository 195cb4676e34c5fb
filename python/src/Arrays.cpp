#include "Arrays.h"

#include "Parallel.h"

namespace qekit_python {

using namespace pybind11::literals;

DoubleArray Broadcast::result() const { return DoubleArray(shape); }

Broadcast broadcast(std::initializer_list<Argument> arguments) {
    const py::module_ numpy = py::module_::import("numpy");
    py::list converted;
    for (const Argument& a : arguments) converted.append(numpy.attr("asarray")(a.value, "dtype"_a = "float64"));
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

int thread_count(int threads) { return threads == 0 ? qe_tables::default_threads() : threads; }

}  // namespace qekit_python
