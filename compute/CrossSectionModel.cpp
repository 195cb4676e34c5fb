// CrossSectionModel.cpp: what every cross-section model shares, and the
// refusals of what a model does not compute.
#include "qekit/compute/CrossSectionModel.h"

#include <algorithm>
#include <stdexcept>

namespace compute {

bool Capabilities::offers(Method rule) const {
    return std::find(sigma_rules.begin(), sigma_rules.end(), rule) != sigma_rules.end();
}

qekit::ValueError CrossSectionModel::dsigma_dQ2_band(double, double) const {
    throw std::logic_error(description().name + " has no band of dsigma/dQ2");
}

double CrossSectionModel::dsigma_dQ2QE(double, double, double, double) const {
    throw std::logic_error(description().name + " has no dsigma/dQ2_QE");
}

rfg::Integral CrossSectionModel::d2sigma_dTdcos(double, double, const MuonSource&, double) const {
    throw std::invalid_argument(double_differential_problem(*this));
}

std::string double_differential_problem(const CrossSectionModel& model) {
    if (model.capabilities().smooth_d2sigma) return {};
    return model.description().name + "'s d2sigma/dT dcos is a delta function in T (two-body kinematics)";
}

}  // namespace compute
