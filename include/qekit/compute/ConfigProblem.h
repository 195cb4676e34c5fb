// ConfigProblem.h: what is wrong with a model configuration, field by field
// (spec/Field.h), under the names the table engine's callers use.
#pragma once

#include "qekit/spec/Field.h"

namespace compute {

using spec::Field;
using spec::keyword_of;
using spec::message;
using spec::Spelling;
using ConfigProblem = spec::Problem;

}  // namespace compute
