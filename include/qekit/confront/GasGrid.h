// GasGrid.h: the predictions of a fit that frees parameters of the Fermi gas
// (p_F, E_B, kappa), tabulated in those parameters and in m_A and
// interpolated, instead of the gas, its flux folding or its cell nodes
// rebuilt at every step of the fit.
//
// The nodes of a prediction (the fixed rules of FermiGasCells, the Q2 nodes
// of rfg::FoldedQ2QE) move with the gas's parameters, so each new value of
// them costs a full set-up; m_A, once the nodes are set, costs only F_A at
// each node (the quadratics in F_A).  The predictions, bin by bin, are
// smooth in each parameter between the onset of Pauli blocking
// (rfg::pauli_onset_gap) and the ends of the ranges, and analytic in ln m_A
// (the dipole's poles lie at m_A^2 = -Q2, pi/2 off the real axis of ln m_A):
// numerics::PiecewiseChebyshev tabulates them, the gas's parameters as the
// outer axes (pieces cut at the onset, built where the fit goes, each
// checked at a point between its nodes against a prediction computed there)
// and m_A as the inner axis (every node swept at each gas point).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "qekit/compute/Config.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FitSetup.h"

namespace confront {

// What the tabulation did, for the fit's header: filled as the fit goes.
struct GasGridSummary {
    std::string how;          // the axes: ranges, pieces, points
    std::size_t points = 0;   // points of the gas's parameters set up (each swept over every m_A node)
    std::size_t checks = 0;   // pieces kept after their check (one prediction at a point that is no node)
    std::size_t refused = 0;  // pieces their check refused, halved
    // At the checks of the pieces kept: the largest |interpolated / computed
    // - 1| (over bins above 1e-3 of the largest) and |interpolated -
    // computed| / the bin's error.
    double worst_relative = 0.0;
    double worst_in_errors = 0.0;
};

// How a fit with a free gas parameter forms its predictions.
struct GasFitOptions {
    // The gas and its nodes rebuilt at every new value of its parameters,
    // each prediction computed in full: the reference the tabulation is
    // tested against, slow (hundreds of set-ups).
    bool direct = false;
    // Gas points set up in parallel (each on one thread, so that every
    // value is the same for any number), and the cells of a prediction.
    int threads = 1;
    std::shared_ptr<GasGridSummary> summary;  // filled when given
};

// Places of the gas's parameters among the fit's values (FermiGasFit.h).
struct GasIndex;

// The tabulated model of a dataset binned in Q2_QE or in MiniBooNE's cells
// (as fermi_gas_model), for a fit with m_A at m_A_place (or held at the
// configuration's) and the gas's parameters at gas_index (at least one).
// The axes span the free choices' ranges (free_choices()).
ModelAt tabulated_gas_model(const compute::ModelConfig& config, const Dataset& dataset, Place m_A_place,
                            const GasIndex& gas_index, const GasFitOptions& options);

}  // namespace confront
