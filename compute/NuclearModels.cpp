// NuclearModels.cpp: the rows of the nuclear models, and the one place a
// configuration's nuclear name is resolved into a model.
#include "qekit/compute/NuclearModels.h"

#include <stdexcept>

#include "qekit/model/FormFactorRegistry.h"

namespace compute {

// The factories, each defined in its model's file.
std::unique_ptr<CrossSectionModel> make_free_nucleon_model(const ModelConfig& config);
std::unique_ptr<CrossSectionModel> make_fermi_gas_model(const ModelConfig& config);

namespace {

std::vector<NuclearModelRow>& rows() {
    static std::vector<NuclearModelRow> table{
        {qekit::form_factor_names(qekit::Slot::nuclear),
         "the free nucleon (Llewellyn Smith) times a Q2-dependent nuclear correction", make_free_nucleon_model},
        {{"rfg"},
         "the relativistic Fermi gas of Smith and Moniz with MiniBooNE's Pauli-blocking scale kappa, per target "
         "neutron (proton for antineutrinos)",
         make_fermi_gas_model},
        {{"lfg"},
         "the local Fermi gas: at each radius of the target nucleus a Fermi gas of its local density, per target "
         "neutron (proton for antineutrinos)",
         make_fermi_gas_model},
        {{"sf"},
         "the impulse approximation with a hole spectral function read from a grid file, per target neutron "
         "(proton for antineutrinos)",
         make_fermi_gas_model},
    };
    return table;
}

}  // namespace

const std::vector<NuclearModelRow>& nuclear_model_rows() { return rows(); }

void add_nuclear_model(NuclearModelRow row) {
    for (const std::string& name : row.names)
        if (find_nuclear_model(name)) throw std::invalid_argument("nuclear model '" + name + "' is already registered");
    rows().push_back(std::move(row));
}

const NuclearModelRow* find_nuclear_model(const std::string& name) {
    for (const NuclearModelRow& row : rows())
        for (const std::string& n : row.names)
            if (n == name) return &row;
    return nullptr;
}

std::vector<std::string> nuclear_model_names() {
    std::vector<std::string> names;
    for (const NuclearModelRow& row : rows()) names.insert(names.end(), row.names.begin(), row.names.end());
    return names;
}

// A spectral sea of one level, carbon's global gas (E_B 0.034 GeV, a sphere
// of 0.220 GeV): what the spectral function's row is built on to say what it
// can do, a configuration having no file of its own.
const rfg::SpectralSea& one_level_sea() {
    static const rfg::SpectralSea sea = [] {
        rfg::SpectralSea s{{0.034}, {0.001}, {0.0, 0.220, 0.2201}, {1.0, 1.0, 0.0}};
        const double norm = rfg::spectral_norm(s);
        for (double& v : s.S) v /= norm;
        return s;
    }();
    return sea;
}

std::vector<std::string> nuclear_model_names_with(bool (*has)(const Capabilities&)) {
    std::vector<std::string> names;
    for (const NuclearModelRow& row : rows()) {
        // Every name of a row selects the same kind of model: the first one
        // built on the default configuration tells what the row can do.
        ModelConfig config;
        config.nuclear = row.names.at(0);
        if (config.spectral()) config.gas.spectral = &one_level_sea();
        if (has(row.make(config)->capabilities())) names.insert(names.end(), row.names.begin(), row.names.end());
    }
    return names;
}

// TargetModel.cpp: the model per nucleus or molecule of the configured
// target, with a compound's free protons.
std::unique_ptr<CrossSectionModel> on_target(const ModelConfig& config,
                                             std::unique_ptr<CrossSectionModel> (*make)(const ModelConfig&));

std::unique_ptr<CrossSectionModel> make_cross_section_model(const ModelConfig& config) {
    if (const NuclearModelRow* row = find_nuclear_model(config.nuclear)) return on_target(config, row->make);
    std::string valid;
    for (const std::string& name : nuclear_model_names()) valid += (valid.empty() ? "" : ", ") + name;
    throw std::invalid_argument("'" + config.nuclear + "' is not a nuclear model; valid names: " + valid);
}

Capabilities capabilities_of(const ModelConfig& config) { return make_cross_section_model(config)->capabilities(); }

bool has_nucleus_parameter(const ModelConfig& config, const std::string& field) {
    for (const NucleusParameter& p : make_cross_section_model(config)->description().parameters)
        if (field == p.field) return true;
    return false;
}

}  // namespace compute
