// FitPlotAssembly.h: the frames, maps, profiles and axial panel of a fit's
// plot (FitPlot.h) from the fit's report: the data with the best fit and
// the model at a reference axial mass, one frame per dataset (one per row
// of cells of a table in T_mu and cos(theta_mu), and the table's map of
// data over fit), and the Delta chi^2 profile of each parameter.
#pragma once

#include "FitPlot.h"
#include "qekit/fit/Request.h"

namespace qe_tables {

// Throws what the fit throws (the reference fit and the profiles are fits).
FitPlot fit_plot(const fit::FitReport& report);

}  // namespace qe_tables
