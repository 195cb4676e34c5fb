// Minimise.h: the minimum of a fit's chi^2 over its free parameters.
//
// The chi^2 may have several valleys in a parameter's range (a shape fit
// trades m_A against the lowest bins), so the search first scans the range
// of one parameter (the first model parameter, or norm alone), the others
// minimised at every scan point, and refines every valley it finds as well
// as the minimum reached from the start values; the deepest is the result,
// and the others are reported.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qekit/fit/Parameters.h"

namespace fit {

// What the minimiser and the errors work on: the chi^2 as a function of
// the free parameters' values, and where to report progress.
class Objective {
public:
    virtual ~Objective() = default;
    virtual const std::vector<Parameter>& parameters() const = 0;  // the free ones
    // +infinity outside a parameter's range.
    virtual double chi2(const std::vector<double>& values) = 0;
    // Enters (or advances) a stage of the progress reports.
    virtual void stage(const std::string& name, long done, long total) = 0;
};

// Minimum of the chi^2 from `start` over every free parameter but `fixed`
// (-1: none): Brent's method for one parameter, the Nelder-Mead simplex for
// more; the chi^2 there in *chi2_out.
std::vector<double> local_minimum(Objective& objective, std::vector<double> start, int fixed, double* chi2_out);

struct Valley {
    std::vector<double> values;
    double chi2;
};

// The scan and the valleys it found, the best first.
struct Minima {
    std::size_t scanned = 0;              // the parameter scanned over its range
    std::vector<double> grid, grid_chi2;  // the scan's points and their minimised chi^2
    std::vector<double> best;
    double chi2 = 0.0;
    std::vector<Valley> others;  // deepest first
};

// The scanned parameter: the first that is not `norm_index` (norm only when
// it is alone).
std::size_t scanned_parameter(std::size_t n, int norm_index);

// std::invalid_argument when the chi^2 does not depend on the scanned
// parameter across its range; std::runtime_error when it is not finite
// anywhere in that range or at the minimum (naming the values).
Minima minimise(Objective& objective, const std::vector<double>& start, std::size_t scanned);

// "m_A = 1.2, norm = 0.9": the values by name, for messages.
std::string where(const std::vector<Parameter>& parameters, const std::vector<double>& values);

}  // namespace fit
