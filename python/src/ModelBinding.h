// ModelBinding.h: the configuration inside a qekit.Model, for the other
// parts of the module.
#pragma once

#include <pybind11/pybind11.h>

#include "qekit/compute/Config.h"

namespace qekit_python {

// The configuration of a qekit.Model; TypeError for any other object,
// "model: must be <expected>, not str".
const compute::ModelConfig& config_of(pybind11::handle model, const char* expected = "a qekit.Model");

}  // namespace qekit_python
