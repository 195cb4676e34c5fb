/*
 * Stops a Python call at its first bad argument, before computation starts. The engine's range and
 * energy helpers describe a problem as text, with an empty string for none, and raise_problem
 * turns text that isn't empty into the exception. Scalar checks convert the Python object first
 * and then test its range, while array checks scan a flat buffer in order and name the first
 * offending element. No state is kept between calls.
 */
#include "Checks.h"

#include <cmath>

#include "Arrays.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Tables.h"

namespace qekit_python {

void raise_problem(const char* keyword, const std::string& problem) {
    if (!problem.empty()) throw_value_error(std::string(keyword) + ": " + problem);
}

void check_range(const char* keyword, double value, const compute::Range& range) {
    raise_problem(keyword, compute::range_problem(number_text(value), value, range));
}

namespace {

std::string keyword_choice(fields::Field field, const std::string& value) {
    return std::string(fields::keyword_of(field)) + "='" + value + "'";
}

}  // namespace

const fields::Spelling keyword_spelling{fields::keyword_of, keyword_choice, "nuclear='rfg'", "axial='zexp'",
                                        "axial=<a fit>"};

void raise_config_problem(const compute::ConfigProblem& problem) {
    throw_value_error(fields::message(problem, keyword_spelling));
}

// The list grows while the names are scanned, so it is complete only when nothing matched: method
// 'simpson' gives "method: simpson not in {trapezoid,midpoint,adaptive}".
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

void check_elements(const char* name, const double* x, pybind11::ssize_t size, const compute::Range& range) {
    // The message text is built only for an element that fails, so large valid arrays cost one
    // comparison pass.
    for (pybind11::ssize_t i = 0; i < size; ++i)
        if (!fields::within(x[i], range))
            raise_problem(element_name(name, i, size).c_str(), compute::range_problem(number_text(x[i]), x[i], range));
}

void check_energies(const char* name, const double* e, pybind11::ssize_t size, bool allow_zero) {
    for (pybind11::ssize_t i = 0; i < size; ++i) {
        // A nan fails each of these comparisons and so is refused; both energy limits are
        // themselves allowed.
        if ((allow_zero && e[i] == 0.0) || (e[i] >= compute::lowest_energy && e[i] <= compute::highest_energy))
            continue;
        raise_problem(element_name(name, i, size).c_str(),
                      compute::energy_problem(number_text(e[i]), e[i], allow_zero));
    }
}

void check_verified_energies(const compute::CrossSectionModel& model, const compute::Capabilities& can,
                             const char* name, const double* e, pybind11::ssize_t size) {
    const double highest = can.highest_energy;
    for (pybind11::ssize_t i = 0; i < size; ++i) {
        // The limit itself passes. Callers in Model.cpp run check_energies first, so general range
        // errors are reported before this model-specific one.
        if (e[i] <= highest) continue;
        throw_value_error(element_name(name, i, size) + ": " + number_text(e[i]) + " GeV: nuclear='" +
                          model.config().nuclear + "' is verified up to " + number_text(highest) + " GeV");
    }
}

std::string nuclear_keyword_with(bool (*has)(const compute::Capabilities&)) {
    std::string names;
    // The opening words go in once and each name closes its own quote: two names a and b give
    // "nuclear='a' or 'b'", and no match gives an empty string.
    for (const std::string& name : compute::nuclear_model_names_with(has))
        names += (names.empty() ? "nuclear='" : " or '") + name + "'";
    return names;
}

}  // namespace qekit_python
