// CrossSectionModel.cpp: what every cross-section model shares, and the
// refusals of what a model does not compute.
#include "qekit/compute/CrossSectionModel.h"

#include <algorithm>
#include <stdexcept>

#include "qekit/compute/NuclearModels.h"

namespace compute {

bool Capabilities::offers(Method rule) const {
    return std::find(sigma_rules.begin(), sigma_rules.end(), rule) != sigma_rules.end();
}

// Default for models without a band: a logic_error, since callers can consult the capabilities
// first. A model that sets band there has to override this.
qekit::ValueError CrossSectionModel::dsigma_dQ2_band(double, double) const {
    throw std::logic_error(description().name + " has no band of dsigma/dQ2");
}

double CrossSectionModel::dsigma_dQ2QE(double, double, double, double) const {
    throw std::logic_error(description().name + " has no dsigma/dQ2_QE");
}

// A model that reports smooth_d2sigma must override this, as the message built here would then be
// empty.
rfg::Integral CrossSectionModel::d2sigma_dTdcos(double, double, const MuonSource&, double) const {
    throw std::invalid_argument(double_differential_problem(*this));
}

// An empty result means the model's d2sigma can be evaluated at a point, so callers can test it
// beforehand.
std::string double_differential_problem(const CrossSectionModel& model) {
    if (model.capabilities().smooth_d2sigma) return {};
    return model.description().name + "'s d2sigma/dT dcos is a delta function in T (two-body kinematics)";
}

std::vector<std::string> CrossSectionModel::describe() const {
    std::vector<std::string> lines = config_.describe();
    for (std::string& line : nucleus_lines()) lines.push_back(std::move(line));
    return lines;
}

// The nucleus lines come from the first model alone; at(0) throws on an empty list. The loop
// relies on nucleus_lines() returning by value, because the temporary model may be destroyed
// before the body runs.
std::vector<std::string> header_lines(const std::vector<ModelConfig>& models) {
    std::vector<std::string> lines = fields::describe(models);
    for (std::string& line : make_cross_section_model(models.at(0))->nucleus_lines()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace compute
