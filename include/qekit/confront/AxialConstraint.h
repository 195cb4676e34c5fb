// AxialConstraint.h: a dataset of the axial form factor itself (values of
// F_A/g_A at points in Q2 with their covariance, Datasets.h) as a term of a
// fit:
//   chi2 = (F - F_d)^T C^-1 (F - F_d),
// F_i = F_A(Q2_i)/g_A of the model at the fit's parameter values, F_d and C
// the dataset's values and covariance.  Any axial form factor can be compared
// so: a dipole's m_A as well as the coefficients of a z expansion.  No
// normalisation enters (F_A/g_A is 1 at Q2 = 0 by construction).
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/confront/Datasets.h"
#include "qekit/confront/Places.h"
#include "qekit/confront/Readers.h"
#include "qekit/model/Elastic.h"

namespace confront {

struct FormFactorDataset {
    const FormFactorDatasetInfo* info = nullptr;
    FormFactorPoints points;
};

// Reads the file of `info` from `directory` (the folder holding it).  Throws
// ReadError naming the file and line of any problem.
FormFactorDataset load_form_factor_dataset(const FormFactorDatasetInfo& info, const std::string& directory);

// The rule of a fit's Q2 window for such a dataset: every point must lie
// inside q2_lo <= Q2 <= q2_hi (GeV^2), else Q2WindowRefused naming the
// dataset and the point (what() follows the bound: " leaves out ...").  Its points are kept or refused together, never
// cut: they stand jointly for the source's coefficients (two points for two
// coefficients), and a subset would keep a projection of them only.
struct Q2WindowRefused : std::invalid_argument {
    Q2WindowRefused(bool below_, double bound_, const std::string& why)
        : std::invalid_argument(why), below(below_), bound(bound_) {}
    bool below;    // q2_lo leaves the point out (else q2_hi)
    double bound;  // GeV^2
};
void check_q2_window(const FormFactorDataset& dataset, double q2_lo, double q2_hi);

// F_A(Q2_i)/g_A of the model at the fit's parameter values, one per Q2_i
// (GeV^2).
using AxialRatioAt =
    std::function<std::vector<double>(const std::vector<double>& values, const std::vector<double>& q2)>;

// The free nucleon `base` at the fit's values: for a dipole m_A at its place
// (value_at: `base`'s own m_A without one); for a general z expansion with
// `a_places` given, a_i at theirs (values_at: `base`'s own a_i where
// unplaced), completed anew (sum rules, F_A(0) = g_A).  std::invalid_argument
// when `base` has g_A = 0 (F_A/g_A is then undefined).
AxialRatioAt free_nucleon_axial_at(const Elastic& base, Place m_A_place, Places a_places);

}  // namespace confront
