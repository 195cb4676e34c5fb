// FermiGasFit.h: the model configuration of one dataset of a fit, and the
// relativistic Fermi gas (nuclear correction "rfg") as the model of a fit to a dataset
// binned in MiniBooNE's reconstructed Q2_QE or to one of MiniBooNE's tables
// in cells of T_mu and cos(theta_mu).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/confront/GasGrid.h"

namespace confront {

// The configuration `options` with the dataset's part of the model
// (dataset_model): its nuclear correction, the muon, its beam.
compute::ModelConfig fit_config(const compute::ModelConfig& options, const DatasetModel& dataset);

// Whether the dataset's bins are in Q2_QE reconstructed from the muon with a
// struck neutron at rest bound by 34 MeV (MiniBooNE 2010), where the gas is
// compared like for like.
bool binned_in_q2qe(const DatasetInfo& info);

// Empty when the model of `config` can be compared with the dataset, else
// the reason, of the Fermi gas chosen (it is compared in Q2_QE and in cells
// of T_mu and cos(theta_mu), not in true Q2).
std::string fermi_gas_mismatch(const compute::ModelConfig& config, const DatasetInfo& info);

// Places of the Fermi gas's parameters among a fit's values; a parameter
// not fitted (no place, or one past the values) is held at the
// configuration's value.
struct GasIndex {
    Place p_F, E_B, kappa, tem_A, tem_B;
    bool any() const { return p_F || E_B || kappa || tem_A || tem_B; }
};

// The gas of `configured` at the fit's values of its free parameters.
rfg::Parameters gas_at(const rfg::Parameters& configured, const GasIndex& index, const std::vector<double>& values);

// Whether two gases have the same numbers (their set-ups are the same).
bool same_numbers(const rfg::Parameters& a, const rfg::Parameters& b);

// The fit's model of one dataset: the Fermi gas (fermi_gas_model) when
// `config` is one, else the free nucleon (free_nucleon_at).
ModelAt dataset_fit_model(const compute::ModelConfig& config, const Dataset& dataset, Place m_A_place,
                          GasIndex gas_index = {}, const GasFitOptions& options = {});

// The flux-averaged dsigma/dQ2_QE of the gas of `config` in the dataset's
// bins, per target nucleon, 1e-38 cm^2/GeV^2, at the fit's m_A (at its place,
// value_at; the configured m_A without one).  The folding over the
// dataset's flux is set up once, here; each prediction re-evaluates it
// (rfg::FoldedQ2QE).  Throws std::invalid_argument for bins that do not join
// up (the folding takes one sequence of edges).  For a table in T_mu and
// cos(theta_mu): the flux- and cell-averaged d2sigma/dT_mu dcos(theta_mu) of
// FermiGasCells (1e-38 cm^2/GeV per target nucleon; per proton of CH2 with
// the free proton of FreeNucleonCells for the antineutrino table), the
// quadratics in F_A set up here, at the configured m_A.  With a gas
// parameter among the fit's (gas_index), the predictions are tabulated in
// the gas's parameters and m_A and interpolated (tabulated_gas_model,
// GasGrid.h); with options.direct, the gas and its folding or cell nodes are
// rebuilt at the fit's p_F, E_B, kappa whenever these change and each
// prediction is a full evaluation.  The cells are set up and summed on
// options.threads threads.
ModelAt fermi_gas_model(const compute::ModelConfig& config, const Dataset& dataset, Place m_A_place,
                        GasIndex gas_index = {}, const GasFitOptions& options = {});

// A fit of the z-expansion coefficients of `model` (axial "zexp"), shared by
// qe_tables fit and qekit.fit: the prior's penalty at the fit's values (a_i
// at the place a_places[i], the model's own zexp_a where unplaced; see
// zexp_prior, at the width zexp_prior_width gives for the model's zexp_a as
// the start), and the derived quantities at the best fit for the free
// nucleon of the model (no nuclear correction, the muon, a neutrino on a
// neutron; see zexp_derived).
struct ZexpFitPrior {
    std::function<double(const std::vector<double>&)> penalty;
    double width = 0.0;  // as given
    PriorScale scale = PriorScale::one;
    double effective = 0.0;  // the Gaussian's width: width, or width |a_0| at the start
};
// std::invalid_argument as zexp_prior_width.
ZexpFitPrior zexp_fit_prior(const compute::ModelConfig& model, Places a_places, double width,
                            PriorScale scale = PriorScale::one);
// `best` and `covariance`: the fit's free parameters' values and their
// covariance (row by row).
ZexpDerived zexp_fit_derived(const compute::ModelConfig& model, const Places& a_places, const std::vector<double>& best,
                             const std::vector<double>& covariance);

}  // namespace confront
