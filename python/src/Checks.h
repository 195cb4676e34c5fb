// Checks.h: the module's arguments checked by the command line's own
// validators (tables/CliSupport.h), so that bad input raises ValueError with
// the message qe_tables gives for the same value, led by the Python keyword
// of the argument (m_A where the command line says --ma).
#pragma once

#include <pybind11/pybind11.h>

#include <CLI/CLI.hpp>
#include <string>

namespace qekit_python {

// The shortest text that reads back as value ("1.05", "-1", "1e-08", "nan"):
// the value as a user would have typed it on the command line.
std::string number_text(double value);

// Raises ValueError "<keyword>: <message>" when validator refuses text or
// value.
void check_option(const char* keyword, const CLI::Validator& validator, const std::string& text);
void check_option(const char* keyword, const CLI::Validator& validator, double value);

// A message of the configuration's name check, "--gep: ...", led by the
// keyword instead ("gep: ..."): the name options are the keywords with "--".
std::string keyword_message(const std::string& message);

// Raises ValueError "<name>: <message>" for the first element that
// `acceptable` refuses and validator too; with several elements the name
// carries the element's index in the flattened array ("e_nu[3]: ...").
// `acceptable` is the validator's test on a double, for speed: the
// validator itself, which works on text, only sees the elements it refuses.
void check_elements(const char* name, const double* values, pybind11::ssize_t size, bool (*acceptable)(double),
                    const CLI::Validator& validator);

// The element checks of the methods, as the command line's options.
void check_energies(const double* e_nu, pybind11::ssize_t size);  // as --emin: 0, or 1e-6 to 1e6 GeV
void check_Q2(const double* Q2, pybind11::ssize_t size);          // as --q2min: 0 to 1e4 GeV^2
void check_threads(int threads);                                  // as --threads: 0 to 1024

}  // namespace qekit_python
