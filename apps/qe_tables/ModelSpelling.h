// ModelSpelling.h: the command line's spelling of the model's fields: one
// option per field ("--ma" for m_A), and a choice as the option and its
// value ("--nuclear rfg").
#pragma once

#include <string>

#include "qekit/fields/Field.h"

namespace qe_tables {

// The option of a field: "--ma".
const char* option_of(fields::Field field);

// Messages and help of the model as the command line says them.
extern const fields::Spelling option_spelling;

}  // namespace qe_tables

// The names the command line's callers used in the table engine's namespace.
namespace compute {
using qe_tables::option_of;
using qe_tables::option_spelling;
}  // namespace compute
