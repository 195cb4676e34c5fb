// RatioChi2.h: chi^2/ndf of every proton parametrization against every
// experiment of the ratio data.
#pragma once

#include <vector>

#include "qekit/compute/Tables.h"

namespace confront {

// chi2 = sum ((y - r(Q2)) / err)^2 of one experiment, r = mu_p G_E^p/G_M^p
// of the parametrization `name` (G_E^p and G_M^p by the same name); nothing
// is fitted, so ndf = the number of points.  NaN when an error is not above 0.
double ratio_chi2(const std::string& name, const compute::Measurement& experiment);

// One row per experiment (column 0 its number, 1-based, in file order) and a
// last row for all together (number 0); one chi2/ndf column per
// parametrization.  The title says what the table is; a face leads it with
// its own name.  The notes name the experiments and their points.  An
// experiment without points has no chi2/ndf: NaN (the caller rejects it first).
compute::Table build_ratio_chi2_table(const std::vector<compute::Measurement>& experiments,
                                      const std::string& data_notes);

}  // namespace confront
