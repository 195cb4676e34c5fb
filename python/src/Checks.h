// Checks.h: the module's arguments checked by the engine's own ranges and
// messages (compute/Validate.h), the ones qe_tables applies to its options,
// so that bad input raises ValueError with the message qe_tables gives for
// the same value, led by the Python keyword of the argument (m_A where the
// command line says --ma).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/Validate.h"
#include "qekit/fields/Field.h"

namespace qekit_python {

using compute::number_text;

// Raises ValueError "<keyword>: <problem>" when problem is not empty.
void raise_problem(const char* keyword, const std::string& problem);

// Raises ValueError "<keyword>: ..." when value lies outside range.
void check_range(const char* keyword, double value, const compute::Range& range);

// Messages and help of the model as Python says them: each field its keyword
// ("m_A"), a choice as the keyword set to the value ("nuclear='rfg'").
extern const fields::Spelling keyword_spelling;

// Raises ValueError for a configuration problem, spelt with the keywords.
void raise_config_problem(const compute::ConfigProblem& problem);

// Raises ValueError "<keyword>: 'x' not in {a,b,c}" when name is not one of
// names.
void check_member(const char* keyword, const std::string& name, std::initializer_list<const char*> names);

// A real number (real_number) in range: ValueError "<keyword>: ..." outside.
double number_in(pybind11::handle value, const char* keyword, const compute::Range& range);
// The `threads` of a call, as --threads: an integer, 0 (one per core) to
// compute::most_threads.
int thread_argument(pybind11::handle threads);
// The relative tolerance `rtol` of the adaptive integrals, as --rtol of
// sigma and d2sigma: smallest_rtol to 0.1.
double rtol_argument(pybind11::handle rtol);

// The element checks of the methods, as the command line's options; with
// several elements the message names the element's index in the flattened
// array ("e_nu[3]: ...").
void check_elements(const char* name, const double* x, pybind11::ssize_t size, const compute::Range& range);
// Energies (GeV): 0 (when allow_zero, as --emin) or 1e-6 to 1e6 GeV.
void check_energies(const char* name, const double* e, pybind11::ssize_t size, bool allow_zero = true);
// Energies at most the highest the model's cross-sections are verified at
// (Capabilities::highest_energy of can, the model's capabilities; e.g.
// 100 GeV for the Fermi gas).
void check_verified_energies(const compute::CrossSectionModel& model, const compute::Capabilities& can,
                             const char* name, const double* e, pybind11::ssize_t size);
// "nuclear='rfg'" (names joined by " or "): the nuclear models that have a
// capability, for a refusal that points to them.
std::string nuclear_keyword_with(bool (*has)(const compute::Capabilities&));

}  // namespace qekit_python

// The name the module's callers used in the table engine's namespace.
namespace compute {
using qekit_python::keyword_spelling;
}  // namespace compute
