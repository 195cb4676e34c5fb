// Checks.h: the module's arguments checked by the engine's own ranges and
// messages (compute/Validate.h), the ones qe_tables applies to its options,
// so that bad input raises ValueError with the message qe_tables gives for
// the same value, led by the Python keyword of the argument (m_A where the
// command line says --ma).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "qekit/compute/Validate.h"

namespace qekit_python {

using compute::number_text;

// Raises ValueError "<keyword>: <problem>" when problem is not empty.
void raise_problem(const char* keyword, const std::string& problem);

// Raises ValueError "<keyword>: ..." when value lies outside range.
void check_range(const char* keyword, double value, const compute::Range& range);

// A message that leads with an option ("--free: ..."), led by the keyword
// instead ("free: ..."): the keywords are the options without "--".
std::string keyword_message(const std::string& message);

// Raises ValueError for a configuration problem, spelt with the keywords.
void raise_config_problem(const compute::ConfigProblem& problem);

// Raises ValueError "<keyword>: 'x' not in {a,b,c}" when name is not one of
// names.
void check_member(const char* keyword, const std::string& name, std::initializer_list<const char*> names);

// The element checks of the methods, as the command line's options; with
// several elements the message names the element's index in the flattened
// array ("e_nu[3]: ...").
void check_energies(const double* e_nu, pybind11::ssize_t size);            // as --emin: 0, or 1e-6 to 1e6 GeV
void check_Q2(const char* name, const double* Q2, pybind11::ssize_t size);  // as --q2min: 0 to 1e4 GeV^2
void check_threads(int threads);                                            // as --threads: 0 to 1024

}  // namespace qekit_python
