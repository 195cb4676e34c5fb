// Fit.h: fits of model parameters to one or several neutrino datasets at
// once, by GSL minimisation of the summed chi^2 of the experiments.
//
// Errors of each parameter: the Delta chi^2 = 1 crossings of its profile
// (the other parameters minimised at every point; asymmetric), and the
// Hessian estimate sqrt(2 (H^-1)_ii), H_ij = d^2 chi^2 / dp_i dp_j by central
// differences.  The p-value is the chi^2 distribution's upper tail at ndf.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Chi2.h"
#include "Datasets.h"
#include "Predict.h"

namespace confront {

struct FitParameter {
    std::string name;  // "norm" scales every prediction; other names are the model's
    double start;
    double step;    // initial step of the minimiser and of the Hessian's differences
    double lo, hi;  // allowed range
};

// The model cross-section of one dataset at the values of the parameters
// (in the order of the fit's parameter list).
using ModelAt = std::function<CrossSection(const std::vector<double>& values)>;

struct FitTerm {
    const Dataset* dataset;
    ModelAt model;
};

struct ParameterResult {
    std::string name;
    double value = 0.0;
    double error = 0.0;          // half the distance between the two Delta chi^2 = 1 crossings
    double error_minus = 0.0;    // value - lower crossing
    double error_plus = 0.0;     // upper crossing - value
    double error_hessian = 0.0;  // NaN when the Hessian is not positive definite
};

struct TermResult {
    std::string dataset;
    double chi2 = 0.0;
    int bins = 0;
    double norm = 1.0;               // profiled normalisation of the experiment
    std::vector<double> prediction;  // best fit, normalisation and norm applied
};

struct FitResult {
    std::vector<ParameterResult> parameters;
    double chi2 = 0.0;
    int ndf = 0;
    double p_value = 0.0;
    std::vector<TermResult> terms;
    long predictions = 0;  // model predictions computed (each over every bin of a dataset)
    long evaluations = 0;  // dsigma/dQ2 evaluations
};

class Fitter {
public:
    Fitter(std::vector<FitTerm> terms, std::vector<FitParameter> parameters, PredictOptions options = {});

    // Summed chi^2 at the parameter values; +infinity outside a parameter's range.
    double chi2(const std::vector<double>& values);

    // Minimum, errors (profile crossings when `profile_errors`, always the
    // Hessian), chi^2, ndf and p-value.
    FitResult fit(bool profile_errors = true);

    // Delta chi^2 profile of parameter i at the given values (the others
    // minimised), relative to chi2_min.
    std::vector<double> profile(std::size_t i, const std::vector<double>& at, const std::vector<double>& best,
                                double chi2_min);

    long predictions() const { return predictions_; }
    long evaluations() const;

private:
    const std::vector<double>& predicted(std::size_t term, const std::vector<double>& values);
    std::vector<double> minimise(std::vector<double> start, int fixed, double* chi2_out);
    double profile_at(std::size_t i, double value, const std::vector<double>& best);

    std::vector<FitTerm> terms_;
    std::vector<FitParameter> parameters_;
    PredictOptions options_;
    std::vector<DatasetChi2> chi2s_;
    int norm_index_ = -1;
    std::vector<std::map<std::vector<double>, std::vector<double>>> cache_;
    std::vector<std::shared_ptr<long>> counters_;
    long predictions_ = 0;
};

// {"parameters": {"m_A": {"value": ..., "error": ..., ...}, ...}, "chi2": ..., "ndf": ...,
//  "p_value": ..., "datasets": [...], "predictions": ..., "evaluations": ...}; non-finite numbers as null.
std::string to_json(const FitResult& result);

}  // namespace confront
