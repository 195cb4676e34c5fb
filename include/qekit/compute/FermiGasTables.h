// FermiGasTables.h: sigma and dsigma tables of the relativistic Fermi gas
// (--nuclear rfg), per target neutron (proton for antineutrinos).
//
// Units: E in GeV, Q2 and Q2_QE in GeV^2, sigma in 1e-38 cm^2, dsigma/dQ2 and
// dsigma/dQ2_QE in 1e-38 cm^2/GeV^2.
#pragma once

#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/Parallel.h"
#include "qekit/compute/Tables.h"

namespace compute {

// sigma(E) of the gas of every model (sigma[m], one value per energy),
// adaptive to request.rtol (request.methods and request.band are not used),
// on request.energies when given, else on the grid.  A value GSL reports
// short of rtol is nan, with one failure line.  sigma_values of the request
// with the adaptive rule alone.
SigmaValues fermi_gas_sigma_values(const SigmaRequest& request, Progress* progress = nullptr);

// The table of fermi_gas_sigma_values, one column per axial mass:
// build_sigma_table of the request with the adaptive rule alone.
SigmaOutcome build_fermi_gas_sigma_table(const SigmaRequest& request, Progress* progress = nullptr);

// dsigma/dQ2 on `points` Q2 values over the gas's Q2 support at e_nu, or
// dsigma/dQ2_QE from 0 to twice the top of that support: build_dsigma_table
// of that request.
Table build_fermi_gas_dsigma_table(const std::vector<ModelConfig>& models, double e_nu, int points, Variable variable,
                                   Spacing spacing = Spacing::transfer, std::vector<std::string>* failures = nullptr,
                                   double rtol = 1e-6);

}  // namespace compute
