// Setup.h: the pieces of a fit to the shipped datasets that need the fit's
// parameters: the parameters for the names freed (with their ranges and
// starts), their positions as the models take them, the terms of a fit of
// z-expansion coefficients and of a form-factor dataset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/confront/AxialConstraint.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/fit/Cost.h"
#include "qekit/fit/Parameters.h"
#include "qekit/fit/Problem.h"

namespace fit {

// The fit's parameters for the names given (confront::free_choices); m_A
// starts at m_A_start (GeV), kappa, E_B and p_F at those of `gas`, norm at 1.
// Refused naming `free` for an unknown name or one named twice, or naming
// the model's m_A, kappa, E_B or p_F for a start outside its range.
ParameterSet fit_parameters(const std::vector<std::string>& free, double m_A_start, const rfg::Parameters& gas = {});

// The fit's parameters for a z expansion of F_A: a1..aN start at `start`
// (the model's own a_1..a_N), norm at 1.  Refused naming `free` for m_A, a
// coefficient beyond a_N, an unknown name or one named twice; naming the
// model's zexp_a for a start outside the range.
ParameterSet zexp_fit_parameters(const std::vector<std::string>& free, const std::vector<double>& start);

// The places of a_1..a_N among the parameters, by their names "a1".."aN"
// (none for a coefficient not among them).
confront::Places zexp_places(const ParameterSet& parameters, std::size_t n);

// The places of "p_F", "E_B" and "kappa" among `parameters`.
confront::GasIndex gas_indices(const ParameterSet& parameters);

// None when no gas parameter is among `parameters` or `config` is the
// Fermi gas; else the refusal naming `free` and the dataset.
std::optional<Problem> gas_free_mismatch(const compute::ModelConfig& config, const ParameterSet& parameters,
                                         const std::string& dataset);

// The dataset's term in a fit of the coefficients: free_nucleon_zexp_at's
// model, declared quadratic in the fitted coefficients (Quadratic.h: F_A is
// affine in them, F_P follows F_A, dsigma/dQ2 is quadratic in both, and the
// free nucleon's nuclear factors depend on Q2 alone), so that the fitter
// predicts through quadratic forms.
DatasetTerm zexp_fit_term(const confront::Dataset* dataset, const Elastic& base, int isign,
                          const confront::Places& a_places);

// The fit's term of `dataset` (which must outlive it) compared with `model`.
// std::invalid_argument when the covariance is not positive definite.
ConstraintTerm axial_constraint(const confront::FormFactorDataset& dataset, confront::AxialRatioAt model);

}  // namespace fit
