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
// short of rtol is nan, with one failure line.
SigmaValues fermi_gas_sigma_values(const SigmaRequest& request, Progress* progress = nullptr);

// The table of fermi_gas_sigma_values, one column per axial mass.
SigmaOutcome build_fermi_gas_sigma_table(const SigmaRequest& request, Progress* progress = nullptr);

// The variable of a dsigma table: true Q2, or Q2_QE reconstructed from the
// muon as MiniBooNE does (struck neutron at rest, E_B = 34 MeV).
enum class Variable { Q2, Q2QE };

// dsigma/dQ2 on `points` Q2 values over the gas's Q2 support at e_nu, or
// dsigma/dQ2_QE from 0 to twice the top of that support, spaced linear or
// transfer (uniform in Q/(1 GeV + Q)); one column per model.  dsigma/dQ2_QE
// integrates over omega to relative tolerance rtol: a point that misses it
// is nan, with one line in `failures` naming it (Q2_QE, E) and the failure
// (without `failures`, the failure throws std::runtime_error).
Table build_fermi_gas_dsigma_table(const std::vector<ModelConfig>& models, double e_nu, int points, Variable variable,
                                   Spacing spacing = Spacing::transfer, std::vector<std::string>* failures = nullptr,
                                   double rtol = 1e-6);

}  // namespace compute
