// AxialFit.h: the z expansion of F_A that a fit found (written as the
// "axial" member of the fit's JSON by fit/Json.h), and read back from it as a model's axial form factor
// with its covariance (a model input again, on the command line and in
// qekit.Model(axial=...)).
//
// The member holds the whole expansion:
//   {"form": "zexp", "kmax": 8, "t_cut": 0.1764, "t0": -0.28,
//    "sum_rules": true, "g_A": -1.2723, "a": [a_1, ..., a_N],
//    "fitted": ["a1", ...], "covariance": [[C_11, ..., C_1N], ...]}
// t_cut and t0 in GeV^2; a_1..a_N every free coefficient of the shape
// (fitted and held ones); C the covariance of a_1..a_N (rows and columns of
// a held coefficient zero; a fitted normalisation is left out: C is the
// block of the a_i in the fit's covariance, their marginal), or null when
// the fit's Hessian was not positive definite.  Every number is written as
// the shortest decimal that reads back as the same double, so the round trip
// is exact.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/confront/Places.h"
#include "qekit/confront/Readers.h"

namespace confront {

// The expansion of `model` (axial "zexp") at a fit's best values `best`
// (of its n free parameters) and their covariance (n x n, row by row): a_i =
// best[*a_places[i]] where that place is below n, model.zexp_a[i] otherwise;
// the covariance as above (empty when an entry of the fit's is not finite).
compute::ZexpFit fitted_zexp(const compute::ModelConfig& model, const Places& a_places, const std::vector<double>& best,
                             const std::vector<double>& covariance);

// The expansion in the JSON text of a fit, `source` naming it in messages.
// ReadError "SOURCE: problem", one line, when the text is not JSON, has no
// "axial" object (a fit of the dipole's m_A has none), names another form,
// has members of the wrong type or size, non-finite numbers, k_max, t_cut,
// t0 or g_A outside the ranges of a model configuration
// (compute::zexp_problem), or a covariance that is not symmetric positive
// semi-definite.
compute::ZexpFit parse_axial_fit(const std::string& text, const std::string& source);
// The same from a file (its path is the source); ReadError when it cannot be
// read.
compute::ZexpFit read_axial_fit(const std::string& path);

// Largest |C_ij - C_ji| relative to sqrt(C_ii C_jj), and smallest
// eigenvalue relative to the largest, that a covariance read may have:
// rounding of a symmetric positive semi-definite matrix, not a wrong one.
constexpr double covariance_asymmetry_tolerance = 1e-12;
constexpr double covariance_eigenvalue_tolerance = 1e-12;

}  // namespace confront
