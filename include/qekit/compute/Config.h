// Config.h: one configuration of the CCQE model (the resolved model of
// spec/Model.h), the vocabularies of the model's parametrization names, the
// presets and the physical lepton masses, under the names the table engine's
// callers use.
#pragma once

#include <string>
#include <vector>

#include "qekit/compute/ConfigProblem.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/NucleonConstants.h"
#include "qekit/model/Rfg.h"
#include "qekit/spec/Model.h"
#include "qekit/spec/ModelSpec.h"
#include "qekit/spec/Preset.h"
#include "qekit/spec/Vocabulary.h"

namespace compute {

using spec::axial_names;
using spec::check_name;
using spec::gen_names;
using spec::gep_names;
using spec::gmn_names;
using spec::gmp_names;
using spec::lepton_mass;
using spec::names_axial_file;
using spec::nuclear_names;
using spec::proton_moment_of;
using spec::Vocabulary;
using spec::zexp_2025_g_A;
using spec::zexp_fit_g_A;
using spec::zexp_preset_g_A;
using spec::ZexpFit;

using spec::electron_mass;
using spec::muon_mass;
using spec::tau_mass;

using ModelPreset = spec::Preset;
inline const std::vector<ModelPreset>& model_presets() { return spec::presets(); }
inline const ModelPreset* find_model_preset(const std::string& name) { return spec::find_preset(name); }
inline const ModelPreset& default_model_preset() { return spec::default_preset(); }
inline std::string model_preset_names() { return spec::preset_names(); }

// The resolved model.
using ModelConfig = spec::Model;

using spec::describe;

using spec::lepton_words;

}  // namespace compute
