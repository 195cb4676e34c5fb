// MuonTables.h: cross-sections in the muon's kinetic energy T and angle
// cos theta on grids, at one neutrino energy or averaged over a flux, by
// the cross-section model of a configuration (CrossSectionModel.h;
// MuonKinematics.h holds the physics).  The points run on a thread pool,
// each thread with its own copy of the model; with a progress receiver each
// reports its finished points (stage "points").
#pragma once

#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/Progress.h"
#include "qekit/model/MuonKinematics.h"

namespace compute {

// Values, and for each point whose integral fell short of its tolerance a
// one-line message naming the point (T and/or cos, the neutrino energy or
// the flux) and the failure; that value is nan.
struct MuonValues {
    std::vector<double> values;
    std::vector<std::string> failures;
};

// d2sigma/dT dcos (1e-38 cm^2/GeV) of the configuration's cross-section
// model at every (T[i], cos[j]), values[i * cos.size() + j].  Throws
// std::invalid_argument for a model whose double differential is a delta
// function in T (Capabilities::smooth_d2sigma false: the free nucleon).
MuonValues d2sigma_dtdcos_grid(const ModelConfig& config, const std::vector<double>& T,
                               const std::vector<double>& cos_theta, const MuonSource& source, double rtol, int threads,
                               Progress* progress = nullptr);

// dsigma/dT (1e-38 cm^2/GeV) at every T, dsigma/dcos (1e-38 cm^2) at every cos theta.
MuonValues dsigma_dt_values(const ModelConfig& config, const std::vector<double>& T, const MuonSource& source,
                            double rtol, int threads, Progress* progress = nullptr);
MuonValues dsigma_dcos_values(const ModelConfig& config, const std::vector<double>& cos_theta, const MuonSource& source,
                              double rtol, int threads, Progress* progress = nullptr);

}  // namespace compute
