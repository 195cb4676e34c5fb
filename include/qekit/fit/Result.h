// Result.h: what a fit found: each parameter's best value and errors, the
// chi^2 of each term, the other valleys, the covariance and the prior.
//
// Errors of each parameter: the Delta chi^2 = 1 crossings of its profile
// (the other parameters minimised at every point; asymmetric), and the
// Hessian estimate sqrt(2 (H^-1)_ii), H_ij = d^2 chi^2 / dp_i dp_j by central
// differences.  Where the profile stays below Delta chi^2 = 1 up to an edge
// of the range, that side has no crossing and the result is a one-sided
// limit.  The p-value is the chi^2 distribution's upper tail at ndf.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace fit {

struct ParameterResult {
    std::string name;
    double value = 0.0;
    double error = 0.0;          // half the distance between the two Delta chi^2 = 1 crossings; NaN when one is missing
    double error_minus = 0.0;    // value - lower crossing; NaN when open_below
    double error_plus = 0.0;     // upper crossing - value; NaN when open_above
    double error_hessian = 0.0;  // NaN when the Hessian is not positive definite
    double lo = 0.0, hi = 0.0;   // the range searched
    // Delta chi^2 < 1 from the best fit down to lo (up to hi): no crossing on
    // that side, the interval is a one-sided limit (value - error_minus, or
    // value + error_plus, is then the other end, when that one exists).
    bool open_below = false, open_above = false;
    // The scanned parameter: how many separate pieces the Delta chi^2 < 1
    // region has on the scan (1: one interval); 0 for a parameter not scanned
    // (null in the JSON: not counted).
    int pieces = 0;
};

// A local minimum of the chi^2 other than the best fit.
struct OtherMinimum {
    std::vector<double> values;  // every free parameter, in the fit's order
    double chi2 = 0.0;
    double delta_chi2 = 0.0;  // above the best fit's
};

struct TermResult {
    std::string dataset;
    double chi2 = 0.0;
    int bins = 0;
    double norm = 1.0;               // profiled normalisation of the experiment
    std::vector<double> prediction;  // best fit, normalisation and norm applied
    std::string published;           // the experiment's own result (DatasetInfo::published)
};

struct FitResult {
    std::vector<ParameterResult> parameters;  // the free ones
    double chi2 = 0.0;
    int ndf = 0;
    double p_value = 0.0;
    std::vector<TermResult> terms;           // the datasets' terms, then the constraints'
    std::vector<OtherMinimum> other_minima;  // other valleys of the scan, deepest first
    std::size_t scanned = 0;                 // index of the parameter scanned over its range
    long predictions = 0;                    // model predictions computed (each over every bin of a dataset)
    long evaluations = 0;                    // dsigma/dQ2 evaluations; -1 when a model does not count them
    // Covariance of the parameters, 2 H^-1 row by row (the parameters'
    // order); NaN entries when the Hessian is not positive definite.
    std::vector<double> covariance;
    // A penalty added to the data's chi^2 (Fitter::set_prior): chi2 is then
    // data_chi2 + prior_chi2 at the best fit.
    bool prior_used = false;
    double prior_width = 0.0;
    std::string prior_scale;             // what the width is in units of (Fitter::set_prior)
    double prior_effective_width = 0.0;  // the Gaussian's width in the parameters' units
    double prior_chi2 = 0.0;
    double data_chi2 = 0.0;
    // Whether the Delta chi^2 = 1 profile errors were computed (fit(true));
    // without them error, error_minus and error_plus are NaN.
    bool profile_errors = true;
    // Datasets predicted through quadratic forms in the parameters, and the
    // largest relative difference of a form from the exact prediction where
    // it was checked (three points apart from the form's construction, and
    // the best fit).
    int quadratic_terms = 0;
    double quadratic_deviation = 0.0;
};

// Thrown by Fitter::fit when its `interrupted` callback says so.
struct FitInterrupted : std::runtime_error {
    FitInterrupted() : std::runtime_error("fit: interrupted") {}
};

}  // namespace fit
