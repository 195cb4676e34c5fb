/*
 * Validates arguments and turns problems into Python ValueErrors that name the keyword. The checks
 * return silently on good input; the range checks take their wording from the compute helpers and
 * pass it to raise_problem, which throws when the text is not empty. Array checks stop at the
 * first bad element.
 */
#include "Checks.h"

#include <cmath>

#include "Arrays.h"

namespace qekit_python {

namespace {

// The name of element i of `size` elements: "e_nu", or "e_nu[3]".
std::string element_name(const char* name, pybind11::ssize_t i, pybind11::ssize_t size) {
    std::string where = name;
    if (size > 1) where += "[" + std::to_string(i) + "]";
    return where;
}

}  // namespace

void raise_problem(const char* keyword, const std::string& problem) {
    if (!problem.empty()) throw_value_error(std::string(keyword) + ": " + problem);
}

void check_range(const char* keyword, double value, const compute::Range& range) {
    raise_problem(keyword, compute::range_problem(number_text(value), value, range));
}

// Drops a leading option prefix: "--threads: bad" becomes "threads: bad". Dashes further in are
// left alone.
std::string keyword_message(const std::string& message) {
    return message.rfind("--", 0) == 0 ? message.substr(2) : message;
}

void raise_config_problem(const compute::ConfigProblem& problem) {
    throw_value_error(compute::message(problem, compute::keyword_spelling));
}

// The list is built during the search, so it is complete when nothing matched: "c" against a and b
// reports "c not in {a,b}".
void check_member(const char* keyword, const std::string& name, std::initializer_list<const char*> names) {
    std::string list;
    for (const char* n : names) {
        if (name == n) return;
        list += (list.empty() ? "" : ",") + std::string(n);
    }
    throw_value_error(std::string(keyword) + ": " + name + " not in {" + list + "}");
}

void check_energies(const double* e_nu, pybind11::ssize_t size) {
    for (pybind11::ssize_t i = 0; i < size; ++i) {
        const double e = e_nu[i];
        // Zero is exempt from the lower limit. NaN fails these comparisons and goes on to
        // energy_problem.
        if (e == 0.0 || (e >= compute::lowest_energy && e <= compute::highest_energy)) continue;
        raise_problem(element_name("e_nu", i, size).c_str(), compute::energy_problem(number_text(e), e, true));
    }
}

void check_Q2(const char* name, const double* Q2, pybind11::ssize_t size) {
    for (pybind11::ssize_t i = 0; i < size; ++i) {
        // Written as an acceptance test, so NaN is not skipped as valid.
        if (Q2[i] >= 0.0 && Q2[i] <= compute::highest_Q2) continue;
        raise_problem(element_name(name, i, size).c_str(),
                      compute::range_problem(number_text(Q2[i]), Q2[i], compute::q2_low_range));
    }
}

void check_threads(int threads) { check_range("threads", threads, compute::threads_range); }

}  // namespace qekit_python
