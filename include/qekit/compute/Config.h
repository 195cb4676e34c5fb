// Config.h: one configuration of the CCQE model (the resolved model of
// fields/Model.h), the vocabularies of the model's parametrization names, the
// presets and the physical lepton masses, under the names the table engine's
// callers use.
#pragma once

#include <string>
#include <vector>

#include "qekit/compute/ConfigProblem.h"
#include "qekit/fields/Model.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/fields/Preset.h"
#include "qekit/fields/Vocabulary.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/NucleonConstants.h"
#include "qekit/model/Rfg.h"

namespace compute {

using fields::axial_names;
using fields::check_name;
using fields::gen_names;
using fields::gep_names;
using fields::gmn_names;
using fields::gmp_names;
using fields::lepton_mass;
using fields::names_axial_file;
using fields::nuclear_names;
using fields::proton_moment_of;
using fields::Vocabulary;
using fields::zexp_2025_g_A;
using fields::zexp_fit_g_A;
using fields::zexp_preset_g_A;
using fields::ZexpFit;

using fields::electron_mass;
using fields::muon_mass;
using fields::tau_mass;

using ModelPreset = fields::Preset;
inline const std::vector<ModelPreset>& model_presets() { return fields::presets(); }
inline const ModelPreset* find_model_preset(const std::string& name) { return fields::find_preset(name); }
inline const ModelPreset& default_model_preset() { return fields::default_preset(); }
inline std::string model_preset_names() { return fields::preset_names(); }

// The resolved model.
using ModelConfig = fields::Model;

using fields::describe;

using fields::lepton_words;

}  // namespace compute
