// NuclearModels.h: every nuclear model a configuration can name, one row
// each: the names that select it, what it is, and the factory that builds
// its cross-section model (CrossSectionModel.h).
//
// The configuration's `nuclear` field is resolved here and nowhere else:
// tables and faces ask the model built from the configuration.  Adding a
// nuclear model: write its CrossSectionModel in a file of its own and add
// one row in NuclearModels.cpp; its names then reach the vocabulary of the
// nuclear field, and every table and face can compute with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qekit/compute/CrossSectionModel.h"

namespace compute {

using CrossSectionFactory = std::unique_ptr<CrossSectionModel> (*)(const ModelConfig& config);

struct NuclearModelRow {
    // The names that select the model, in the order they are listed to
    // users; the free nucleon takes every nuclear correction of the
    // form-factor registry.
    std::vector<std::string> names;
    const char* what;  // for help texts and documentation
    CrossSectionFactory make;
};

// The rows in the order their names are listed: the free nucleon first.
const std::vector<NuclearModelRow>& nuclear_model_rows();

// Adds a row after the others (a model defined outside this library, e.g.
// in a test); std::invalid_argument when one of its names is taken.  Not
// to be called while another thread resolves names.
void add_nuclear_model(NuclearModelRow row);

// The row whose names hold `name`; nullptr when none does.
const NuclearModelRow* find_nuclear_model(const std::string& name);

// Every name of every row, in row order: the vocabulary of the nuclear field.
std::vector<std::string> nuclear_model_names();

// The names of the rows whose model has a capability (e.g. [](const
// Capabilities& c) { return c.q2qe; }), in row order: the models a refusal
// points to.
std::vector<std::string> nuclear_model_names_with(bool (*has)(const Capabilities&));

// The cross-section model of a configuration, built once; throws
// std::invalid_argument "'x' is not a nuclear model; valid names: ..." for
// a nuclear name no row holds.
std::unique_ptr<CrossSectionModel> make_cross_section_model(const ModelConfig& config);
// What the model of a configuration can do (its model built and asked once),
// for a caller that chooses a path by it: a fit's comparisons and
// predictions, a face's refusals.
Capabilities capabilities_of(const ModelConfig& config);
// Whether the model of a configuration has the number `field` of a nucleus
// (NucleusParameter::field: "p_F", "E_B", "kappa"), so that a fit may free it.
bool has_nucleus_parameter(const ModelConfig& config, const std::string& field);

}  // namespace compute
