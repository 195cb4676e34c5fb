#include "Arrays.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Checks.h"
#include "qekit/compute/Parallel.h"

namespace qekit_python {

using namespace pybind11::literals;

namespace {

// numpy and the objects of it the conversions use, looked up once
// (remember_numpy); references kept for the interpreter's life.
struct Numpy {
    py::handle module, ndarray, generic, float64, asarray, broadcast_arrays;
};
Numpy numpy;

std::string type_name(py::handle value) { return py::str(py::type::of(value).attr("__name__")).cast<std::string>(); }

// numpy's kind letter of a numpy scalar or a 0-d array ('f', 'i', 'u', 'b',
// 'c', ...); 0 for anything else.
char scalar_kind(py::handle value) {
    const bool scalar = py::isinstance(value, numpy.generic);
    if (!scalar && !(py::isinstance(value, numpy.ndarray) && value.attr("ndim").cast<int>() == 0)) return 0;
    return value.attr("dtype").attr("kind").cast<std::string>().at(0);
}

bool is_real_kind(char kind) { return kind == 'f' || kind == 'i' || kind == 'u'; }

// Python's int, not its subclass bool.
bool is_python_int(py::handle value) { return PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr()); }

// The bools among the leaves of a list or tuple numpy read as real numbers
// (it reads True as 1.0 beside a float): TypeError naming the first, by its
// index among the `size` leaves.  leaf counts the leaves seen.
void refuse_bools(py::handle value, const char* keyword, py::ssize_t size, py::ssize_t& leaf) {
    PyObject* p = value.ptr();
    if (PyFloat_CheckExact(p) || PyLong_CheckExact(p)) {
        ++leaf;
        return;
    }
    if (PyList_Check(p) || PyTuple_Check(p)) {
        for (py::handle item : value) refuse_bools(item, keyword, size, leaf);
        return;
    }
    if (py::isinstance(value, numpy.ndarray) && !py::isinstance(value, numpy.generic)) {
        if (value.attr("dtype").attr("kind").cast<std::string>() == "b")
            throw py::type_error(element_name(keyword, leaf, size) + ": must be a real number, not an array of bool");
        leaf += value.attr("size").cast<py::ssize_t>();
        return;
    }
    if (PyBool_Check(p) || scalar_kind(value) == 'b')
        throw py::type_error(element_name(keyword, leaf, size) + ": must be a real number, not " + type_name(value));
    ++leaf;
}

}  // namespace

double real_number(py::handle value, const char* keyword) {
    if (PyFloat_Check(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
    if (is_python_int(value) || is_real_kind(scalar_kind(value))) {
        const double x = PyFloat_AsDouble(value.ptr());
        if (x == -1.0 && PyErr_Occurred()) {
            // An int beyond the doubles (OverflowError).
            PyErr_Clear();
            throw_value_error(std::string(keyword) + ": " + py::str(value).cast<std::string>() +
                              " is too large for a double");
        }
        return x;
    }
    throw py::type_error(std::string(keyword) + ": must be a real number, not " + type_name(value));
}

std::optional<double> optional_real_number(py::handle value, const char* keyword) {
    if (value.is_none()) return std::nullopt;
    return real_number(value, keyword);
}

int integer(py::handle value, const char* keyword, const std::optional<compute::Range>& range) {
    if (!is_python_int(value)) {
        const char kind = scalar_kind(value);
        if (kind != 'i' && kind != 'u')
            throw py::type_error(std::string(keyword) + ": must be an integer, not " + type_name(value));
    }
    const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!whole) throw py::error_already_set();
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    // The integer as Python writes it, for a message only.
    const auto written = [&] { return py::str(whole).cast<std::string>(); };
    if (range) {
        const double x = overflow == 0 ? static_cast<double>(n) : overflow * HUGE_VAL;
        if (!fields::within(x, *range)) raise_problem(keyword, compute::range_problem(written(), x, *range));
    }
    if (overflow != 0 || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw_value_error(std::string(keyword) + ": " + written() + " is out of range");
    return static_cast<int>(n);
}

std::optional<int> optional_integer(py::handle value, const char* keyword) {
    if (value.is_none()) return std::nullopt;
    return integer(value, keyword);
}

bool flag(py::handle value, const char* keyword) {
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
    if (scalar_kind(value) == 'b') return value.attr("__bool__")().cast<bool>();
    throw py::type_error(std::string(keyword) + ": must be True or False, not " + type_name(value));
}

std::optional<bool> optional_flag(py::handle value, const char* keyword) {
    if (value.is_none()) return std::nullopt;
    return flag(value, keyword);
}

std::string text(py::handle value, const char* keyword) {
    if (!PyUnicode_Check(value.ptr()))
        throw py::type_error(std::string(keyword) + ": must be a str, not " + type_name(value));
    return value.cast<std::string>();
}

std::optional<std::string> optional_text(py::handle value, const char* keyword) {
    if (value.is_none()) return std::nullopt;
    return text(value, keyword);
}

std::vector<std::string> text_list(py::handle value, const char* keyword) {
    if (PyUnicode_Check(value.ptr())) return {value.cast<std::string>()};
    if (PyBytes_Check(value.ptr()) || !py::isinstance<py::iterable>(value))
        throw py::type_error(std::string(keyword) + ": must be a str or a sequence of str, not " + type_name(value));
    const py::list items = py::module_::import("builtins").attr("list")(value);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out.push_back(text(items[i], (std::string(keyword) + "[" + std::to_string(i) + "]").c_str()));
    return out;
}

DoubleArray real_array(py::handle value, const char* keyword) {
    // A C-contiguous float64 array is its own conversion (asarray returns
    // it as it is).
    if (Py_TYPE(value.ptr()) == reinterpret_cast<PyTypeObject*>(numpy.ndarray.ptr()) &&
        py::isinstance<DoubleArray>(value))
        return py::reinterpret_borrow<DoubleArray>(value);
    // A flat list or tuple of plain numbers: the float64 array of its
    // length that numpy makes of it, filled without numpy.
    if (PyList_CheckExact(value.ptr()) || PyTuple_CheckExact(value.ptr())) {
        const py::ssize_t n = PySequence_Fast_GET_SIZE(value.ptr());
        PyObject** items = PySequence_Fast_ITEMS(value.ptr());
        DoubleArray flat(n);
        double* x = flat.mutable_data();
        py::ssize_t i = 0;
        while (i < n && plain_number(items[i], x[i])) ++i;
        if (i == n) return flat;
    }
    const py::object as_is = numpy.asarray(value);
    const char kind = as_is.attr("dtype").attr("kind").cast<std::string>().at(0);
    if (!is_real_kind(kind)) {
        const std::string what = as_is.attr("ndim").cast<int>() == 0 && !py::isinstance(value, numpy.ndarray)
                                     ? type_name(value)
                                     : "an array of " + py::str(as_is.attr("dtype")).cast<std::string>();
        throw py::type_error(std::string(keyword) + ": must be a real number or an array of real numbers, not " + what);
    }
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
        py::ssize_t leaf = 0;
        refuse_bools(value, keyword, as_is.attr("size").cast<py::ssize_t>(), leaf);
    }
    return DoubleArray::ensure(numpy.asarray(as_is, "dtype"_a = "float64", "order"_a = "C"));
}

std::vector<double> real_list(py::handle value, const char* keyword) {
    const DoubleArray a = real_array(value, keyword);
    if (a.ndim() == 0)
        throw py::type_error(std::string(keyword) + ": must be a sequence of real numbers, not " + type_name(value));
    if (a.ndim() != 1)
        throw_value_error(std::string(keyword) + ": must be a one-dimensional sequence of numbers, not of shape " +
                          py::str(a.attr("shape")).cast<std::string>());
    return std::vector<double>(a.data(), a.data() + a.size());
}

bool plain_number(py::handle value, double& x) {
    PyObject* p = value.ptr();
    // numpy.float64 has the layout of a Python float.
    if (PyFloat_CheckExact(p) || Py_TYPE(p) == reinterpret_cast<PyTypeObject*>(numpy.float64.ptr())) {
        x = PyFloat_AS_DOUBLE(p);
        return true;
    }
    if (PyLong_CheckExact(p)) {
        // numpy reads an int of the int64s as int64, then converts it as C
        // does; a larger one it reads otherwise (or refuses).
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(p, &overflow);
        if (overflow != 0 || (n == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        x = static_cast<double>(n);
        return true;
    }
    if (Py_TYPE(p) == reinterpret_cast<PyTypeObject*>(numpy.ndarray.ptr()) && py::isinstance<DoubleArray>(value)) {
        const auto a = py::reinterpret_borrow<DoubleArray>(value);
        if (a.ndim() != 0) return false;
        x = *a.data();
        return true;
    }
    return false;
}

std::string element_name(const char* name, py::ssize_t i, py::ssize_t size) {
    std::string where = name;
    if (size > 1) where += "[" + std::to_string(i) + "]";
    return where;
}

py::object result(DoubleArray a) {
    if (a.ndim() == 0) return a[py::tuple()];
    return std::move(a);
}

py::object scalar_result(double x) { return numpy.float64(x); }

Broadcast broadcast(std::initializer_list<Argument> arguments) {
    Broadcast b;
    // Plain numbers: shape (), one point, no array.
    if (arguments.size() <= Broadcast::most_numbers) {
        std::size_t n = 0;
        for (const Argument& a : arguments) {
            if (!plain_number(a.value, b.numbers[n])) break;
            ++n;
        }
        if (n == arguments.size()) {
            b.plain = true;
            b.size = 1;
            return b;
        }
    }
    for (const Argument& a : arguments) b.arrays.push_back(real_array(a.value, a.name));
    const DoubleArray& first = b.arrays.front();
    const std::vector<py::ssize_t> shape(first.shape(), first.shape() + first.ndim());
    const bool same = std::all_of(b.arrays.begin(), b.arrays.end(), [&](const DoubleArray& a) {
        return a.ndim() == first.ndim() && std::equal(shape.begin(), shape.end(), a.shape());
    });
    // Arrays of one shape are their own broadcast (broadcast_arrays returns
    // them as they are).  Otherwise broadcast_arrays gives read-only views
    // with zero strides along the broadcast axes; asarray(order="C") lays
    // those out in full and leaves contiguous ones (and 0-d ones) as they
    // are.
    if (!same) {
        py::list converted;
        for (const DoubleArray& a : b.arrays) converted.append(a);
        const py::list views = numpy.broadcast_arrays(*converted);
        b.arrays.clear();
        for (py::handle view : views) b.arrays.push_back(DoubleArray::ensure(numpy.asarray(view, "order"_a = "C")));
    }
    const DoubleArray& common = b.arrays.front();
    b.shape.assign(common.shape(), common.shape() + common.ndim());
    b.size = common.size();
    return b;
}

void throw_value_error(const std::string& message) { throw py::value_error(message); }

namespace {
// Python runs signal handlers on its main thread only.
unsigned long main_thread_ident = 0;
}  // namespace

void remember_numpy() {
    const py::module_ module = py::module_::import("numpy");
    numpy.module = module.inc_ref();
    numpy.ndarray = py::object(module.attr("ndarray")).release();
    numpy.generic = py::object(module.attr("generic")).release();
    numpy.float64 = py::object(module.attr("float64")).release();
    numpy.asarray = py::object(module.attr("asarray")).release();
    numpy.broadcast_arrays = py::object(module.attr("broadcast_arrays")).release();
}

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

int thread_count(int threads, std::size_t jobs) { return jobs > 1 ? thread_count(threads) : 1; }

}  // namespace qekit_python
