#include "Checks.h"

#include <cmath>

#include "Arrays.h"
#include "qekit/compute/Tables.h"

namespace qekit_python {

void raise_problem(const char* keyword, const std::string& problem) {
    if (!problem.empty()) throw_value_error(std::string(keyword) + ": " + problem);
}

void check_range(const char* keyword, double value, const compute::Range& range) {
    raise_problem(keyword, compute::range_problem(number_text(value), value, range));
}

void raise_config_problem(const compute::ConfigProblem& problem) {
    throw_value_error(compute::message(problem, compute::keyword_spelling));
}

void check_member(const char* keyword, const std::string& name, std::initializer_list<const char*> names) {
    std::string list;
    for (const char* n : names) {
        if (name == n) return;
        list += (list.empty() ? "" : ",") + std::string(n);
    }
    throw_value_error(std::string(keyword) + ": " + name + " not in {" + list + "}");
}

double number_in(pybind11::handle value, const char* keyword, const compute::Range& range) {
    const double x = real_number(value, keyword);
    check_range(keyword, x, range);
    return x;
}

int thread_argument(pybind11::handle threads) { return integer(threads, "threads", compute::threads_range); }

double rtol_argument(pybind11::handle rtol) {
    return number_in(rtol, "rtol", {compute::smallest_rtol, compute::Bound::at_least, 0.1});
}

namespace {

// Whether range_problem finds nothing wrong with x, without making its text.
bool within(double x, const compute::Range& range) {
    const bool low_ok = range.bound == compute::Bound::above ? x > range.lo : x >= range.lo;
    return low_ok && x <= range.hi && !std::isinf(x);
}

}  // namespace

void check_elements(const char* name, const double* x, pybind11::ssize_t size, const compute::Range& range) {
    for (pybind11::ssize_t i = 0; i < size; ++i)
        if (!within(x[i], range))
            raise_problem(element_name(name, i, size).c_str(), compute::range_problem(number_text(x[i]), x[i], range));
}

void check_energies(const char* name, const double* e, pybind11::ssize_t size, bool allow_zero) {
    for (pybind11::ssize_t i = 0; i < size; ++i) {
        if ((allow_zero && e[i] == 0.0) || (e[i] >= compute::lowest_energy && e[i] <= compute::highest_energy))
            continue;
        raise_problem(element_name(name, i, size).c_str(),
                      compute::energy_problem(number_text(e[i]), e[i], allow_zero));
    }
}

void check_gas_energies(const char* name, const double* e, pybind11::ssize_t size) {
    for (pybind11::ssize_t i = 0; i < size; ++i) {
        if (compute::within_fermi_gas_energy(e[i])) continue;
        throw_value_error(element_name(name, i, size) + ": " + number_text(e[i]) +
                          " GeV: nuclear='rfg' is verified up to " + number_text(compute::highest_fermi_gas_energy) +
                          " GeV");
    }
}

}  // namespace qekit_python
