// FitPlot.h: the gnuplot script of a fit's plot: data with the best fit, one
// frame per dataset, and the Delta chi^2 profile of each parameter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Tables.h"

namespace qe_tables {

// The script for the fit table (columns Q2, dataset, Q2 low, Q2 high, data,
// error, fit), the dataset names and y labels, and the profile points
// (parameter value, Delta chi^2) of each parameter, drawn into output in
// format "png" or "svg".
std::string fit_plot_script(const Table& table, const std::vector<std::string>& names,
                            const std::vector<std::string>& labels, const std::vector<std::string>& parameters,
                            const std::vector<std::vector<std::pair<double, double>>>& profiles,
                            const std::string& output, const std::string& format);

}  // namespace qe_tables
