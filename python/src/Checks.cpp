#include "Checks.h"

#include <charconv>
#include <cmath>

#include "Arrays.h"
#include "CliSupport.h"

namespace qekit_python {

std::string number_text(double value) {
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

void check_option(const char* keyword, const CLI::Validator& validator, const std::string& text) {
    std::string copy = text;
    if (const std::string message = validator(copy); !message.empty())
        throw_value_error(std::string(keyword) + ": " + message);
}

void check_option(const char* keyword, const CLI::Validator& validator, double value) {
    check_option(keyword, validator, number_text(value));
}

std::string keyword_message(const std::string& message) {
    return message.rfind("--", 0) == 0 ? message.substr(2) : message;
}

void check_elements(const char* name, const double* values, pybind11::ssize_t size, bool (*acceptable)(double),
                    const CLI::Validator& validator) {
    for (pybind11::ssize_t i = 0; i < size; ++i) {
        if (acceptable(values[i])) continue;
        std::string text = number_text(values[i]);
        const std::string message = validator(text);
        if (message.empty()) continue;
        std::string where = name;
        if (size > 1) where += "[" + std::to_string(i) + "]";
        throw_value_error(where + ": " + message);
    }
}

void check_energies(const double* e_nu, pybind11::ssize_t size) {
    static const CLI::Validator validator = qe_tables::energy_check(true);
    check_elements(
        "e_nu", e_nu, size,
        [](double e) { return e == 0.0 || (e >= qe_tables::lowest_energy && e <= qe_tables::highest_energy); },
        validator);
}

void check_Q2(const double* Q2, pybind11::ssize_t size) {
    static const CLI::Validator validator =
        qe_tables::number_check(0.0, qe_tables::Bound::at_least, qe_tables::highest_Q2);
    check_elements(
        "Q2", Q2, size, [](double x) { return x >= 0.0 && x <= qe_tables::highest_Q2; }, validator);
}

void check_threads(int threads) {
    static const CLI::Validator validator = qe_tables::number_check(0, qe_tables::Bound::at_least, 1024);
    check_option("threads", validator, std::to_string(threads));
}

}  // namespace qekit_python
