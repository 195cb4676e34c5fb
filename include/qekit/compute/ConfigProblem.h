// ConfigProblem.h: what is wrong with a model configuration, field by field
// (fields/Field.h), under the names the table engine's callers use.
#pragma once

#include "qekit/fields/Field.h"

namespace compute {

using fields::Field;
using fields::keyword_of;
using fields::message;
using fields::Spelling;
using ConfigProblem = fields::Problem;

}  // namespace compute
