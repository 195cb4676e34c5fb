// MuonTables.h: cross-sections in the muon's kinetic energy T and angle
// cos theta on grids, at one neutrino energy or averaged over a flux, for
// the free nucleon or the relativistic Fermi gas of a configuration
// (MuonKinematics.h holds the physics).  The points run on a thread pool,
// each thread with its own copy of the model; with a progress receiver each
// reports its finished points (stage "points").
#pragma once

#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/Progress.h"
#include "qekit/model/MuonKinematics.h"

namespace compute {

// Where the neutrinos come from: one energy e_nu (GeV), or, when `flux` is
// not empty, the flux average over 0 <= E <= e_max (GeV).
struct MuonSource {
    double e_nu = 1.0;
    std::vector<qekit::FluxPiece> flux;
    double e_max = 3.0;
    bool flux_averaged() const { return !flux.empty(); }
};

// Values, and for each point whose integral fell short of its tolerance a
// one-line message naming the point (T and/or cos, the neutrino energy or
// the flux) and the failure; that value is nan.
struct MuonValues {
    std::vector<double> values;
    std::vector<std::string> failures;
};

// d2sigma/dT dcos (1e-38 cm^2/GeV) of the Fermi gas (config.fermi_gas()) at
// every (T[i], cos[j]), values[i * cos.size() + j].  Throws
// std::invalid_argument for the free nucleon, whose double differential is
// a delta function in T.
MuonValues d2sigma_dtdcos_grid(const ModelConfig& config, const std::vector<double>& T,
                               const std::vector<double>& cos_theta, const MuonSource& source, double rtol, int threads,
                               Progress* progress = nullptr);

// dsigma/dT (1e-38 cm^2/GeV) at every T, dsigma/dcos (1e-38 cm^2) at every cos theta.
MuonValues dsigma_dt_values(const ModelConfig& config, const std::vector<double>& T, const MuonSource& source,
                            double rtol, int threads, Progress* progress = nullptr);
MuonValues dsigma_dcos_values(const ModelConfig& config, const std::vector<double>& cos_theta, const MuonSource& source,
                              double rtol, int threads, Progress* progress = nullptr);

}  // namespace compute
