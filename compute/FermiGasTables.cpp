/*
 * Gives the Fermi gas its own entry points by adjusting the caller's request and handing it to the
 * general table builders. For sigma, the caller's rules and band setting are overridden on a copy,
 * while energies, models and tolerance pass through.
 */
#include "qekit/compute/FermiGasTables.h"

namespace compute {

namespace {

// The request with the gas's one rule, adaptive, and no band.
SigmaRequest adaptive_only(const SigmaRequest& request) {
    SigmaRequest gas = request;
    gas.methods = {Method::adaptive};
    gas.band = false;
    return gas;
}

}  // namespace

SigmaValues fermi_gas_sigma_values(const SigmaRequest& request, Progress* progress) {
    return sigma_values(adaptive_only(request), progress);
}

SigmaOutcome build_fermi_gas_sigma_table(const SigmaRequest& request, Progress* progress) {
    return build_sigma_table(adaptive_only(request), progress);
}

Table build_fermi_gas_dsigma_table(const std::vector<ModelConfig>& models, double e_nu, int points, Variable variable,
                                   Spacing spacing, std::vector<std::string>* failures, double rtol) {
    // The band field is not set here and keeps DsigmaRequest's default.
    DsigmaRequest request;
    request.models = models;
    request.e_nu = e_nu;
    request.points = points;
    request.variable = variable;
    request.spacing = spacing;
    request.rtol = rtol;
    return build_dsigma_table(request, failures);
}

}  // namespace compute
