// Bindings.h: the parts of the module qekit._qekit, one file each.
#pragma once

#include <pybind11/pybind11.h>

namespace qekit_python {

void bind_model(pybind11::module_& module);       // Model.cpp: class Model
void bind_ratio_data(pybind11::module_& module);  // RatioData.cpp: the ratio data reader
void bind_confront(pybind11::module_& module);    // Confront.cpp: neutrino datasets and fits

}  // namespace qekit_python
