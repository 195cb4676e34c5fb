// Fit.h: fits of model parameters to one or several neutrino datasets at
// once, by GSL minimisation of the summed chi^2 of the experiments.
//
// The chi^2 may have several valleys in a parameter's range (a shape fit
// trades m_A against the lowest bins), so a fit first scans the range of one
// parameter (the first model parameter, or norm alone), the others
// minimised at every scan point, and refines every valley it finds as well
// as the minimum reached from the start values; the deepest is the result,
// and the others are reported.
//
// Errors of each parameter: the Delta chi^2 = 1 crossings of its profile
// (the other parameters minimised at every point; asymmetric), and the
// Hessian estimate sqrt(2 (H^-1)_ii), H_ij = d^2 chi^2 / dp_i dp_j by central
// differences.  Where the profile stays below Delta chi^2 = 1 up to an edge
// of the range, that side has no crossing and the result is a one-sided
// limit.  The p-value is the chi^2 distribution's upper tail at ndf.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qekit/compute/Progress.h"
#include "qekit/confront/Chi2.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/Predict.h"
#include "qekit/confront/Quadratic.h"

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
    FitTerm(const Dataset* d, ModelAt m, std::vector<std::size_t> quadratic = {})
        : dataset(d), model(std::move(m)), quadratic_in(std::move(quadratic)) {}
    const Dataset* dataset;
    ModelAt model;
    // The parameters (indices into the fit's list) in which the model's
    // predictions are a quadratic polynomial, the model depending on no
    // other parameter but norm (the fitter's own factor); indices past the
    // list are ignored.  The fitter then predicts through a quadratic form
    // (Quadratic.h) built from a few exact predictions and checked against
    // others.  Empty: nothing declared, every prediction computed.
    std::vector<std::size_t> quadratic_in;
};

// A term whose chi^2 is a function of the parameter values alone, with no
// cross-section and no normalisation: a constraint on the model itself, such
// as pseudo-data of its axial form factor.  Its points count towards ndf and
// it is reported among the datasets (norm 1, bins = points).
struct ConstraintTerm {
    std::string name;  // as a dataset's; unique among the fit's terms
    int points = 0;
    std::string published;
    // chi^2 at the parameter values (the fit's order); +infinity or NaN
    // where the model is not defined there.
    std::function<double(const std::vector<double>& values)> chi2;
    // The model's values at its points, for the report.
    std::function<std::vector<double>(const std::vector<double>& values)> prediction;
};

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
    std::vector<double> values;  // every parameter, in the fit's order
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
    std::vector<ParameterResult> parameters;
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
    // Further members of the JSON object, name and JSON text, in order.
    std::vector<std::pair<std::string, std::string>> extra_json;
};

// Thrown by Fitter::fit when its `interrupted` callback says so.
struct FitInterrupted : std::runtime_error {
    FitInterrupted() : std::runtime_error("fit: interrupted") {}
};

class Fitter {
public:
    // std::invalid_argument (message naming the parameter or dataset) for a
    // fit that cannot be made: no dataset or parameter, a dataset named
    // twice, norm where a dataset's normalisation is profiled already or
    // where no term has a cross-section to scale, ndf < 0.  ndf = 0 (as many
    // parameters as the data have numbers, e.g. a constraint of two points
    // and two coefficients) is a fit whose chi^2 tests nothing: its p-value
    // is NaN.
    Fitter(std::vector<FitTerm> terms, std::vector<FitParameter> parameters, PredictOptions options = {},
           std::vector<ConstraintTerm> constraints = {});

    // Called between chi^2 evaluations (at most every 20 ms); when it returns
    // true the fit stops with FitInterrupted.  Python checks its signals here.
    void set_interrupted(std::function<bool()> interrupted) { interrupted_ = std::move(interrupted); }

    // Where fit() and profile() report their stages: "range scan" (k of its
    // 41 points), "minimise" (the minimum from the start, then each valley
    // of the scan refined), "Hessian" (k of its chi^2 evaluations), "profile
    // NAME" (k of the two sides of a parameter's profile errors, or of the
    // points asked of profile()); the current stage again at every chi^2
    // evaluation.  Null (the default): no reports.  Not owned; it must
    // outlive the calls.
    void set_progress(compute::Progress* progress) { progress_ = progress; }

    // A penalty on the parameter values added to every chi^2 (a Gaussian
    // prior's -2 ln); `width`, `scale` (what the width is in units of, e.g.
    // "one" or "a0") and `effective` (the width in the parameters' units)
    // are reported with the result.
    void set_prior(std::function<double(const std::vector<double>&)> prior, double width, std::string scale = "one",
                   double effective = -1.0) {
        prior_ = std::move(prior);
        prior_width_ = width;
        prior_scale_ = std::move(scale);
        prior_effective_ = effective < 0.0 ? width : effective;
    }
    // The penalty alone; 0 without one.
    double prior(const std::vector<double>& values) const { return prior_ ? prior_(values) : 0.0; }

    // Summed chi^2 at the parameter values (the prior's penalty included);
    // +infinity outside a parameter's range.
    double chi2(const std::vector<double>& values);

    // Whether the terms that declare their predictions quadratic in the
    // parameters (FitTerm::quadratic_in) are predicted through quadratic
    // forms (default); off, every prediction is computed.
    void use_quadratic_forms(bool on) {
        quadratic_ = on;
        forms_.clear();
    }

    // Minimum, errors (profile crossings when `profile_errors`, always the
    // Hessian), chi^2, ndf and p-value.  With quadratic forms the best fit is
    // checked against the exact predictions there; a form further from them
    // than the predictions' tolerance (PredictOptions::rtol) is dropped and
    // the fit made again with every prediction computed.  std::invalid_argument when the chi^2
    // does not depend on the scanned parameter across its range (nothing to
    // fit); std::runtime_error naming the parameters when the chi^2 is not
    // finite at the minimum.
    FitResult fit(bool profile_errors = true);

    // Delta chi^2 profile of parameter i at the given values (the others
    // minimised), relative to chi2_min.
    std::vector<double> profile(std::size_t i, const std::vector<double>& at, const std::vector<double>& best,
                                double chi2_min);

    long predictions() const { return predictions_; }
    long evaluations() const;

private:
    const std::vector<double>& predicted(std::size_t term, const std::vector<double>& values);
    // rtol > 0: the predictions' tolerance instead of the options'.
    std::vector<double> exact(std::size_t term, const std::vector<double>& values, double rtol = 0.0);
    void prepare_forms();
    FitResult fit_once(bool profile_errors);
    std::vector<double> minimise(std::vector<double> start, int fixed, double* chi2_out);
    double profile_at(std::size_t i, double value, const std::vector<double>& best);
    void check_interrupted();
    // Enters (or advances) a stage of the progress reports.
    void stage(const std::string& name, long done, long total);
    std::string where(const std::vector<double>& values) const;

    std::vector<FitTerm> terms_;
    std::vector<ConstraintTerm> constraints_;
    std::vector<FitParameter> parameters_;
    PredictOptions options_;
    std::vector<DatasetChi2> chi2s_;
    int norm_index_ = -1;
    // The other valleys of the last fit: a profile point is minimised from
    // the best fit and from each of them, so that it follows the lowest.
    std::vector<std::vector<double>> valleys_;
    std::vector<std::map<std::vector<double>, std::vector<double>>> cache_;
    std::vector<std::shared_ptr<long>> counters_;
    // A term's quadratic form: the parameters it takes (in the form's
    // order), whether it is used, the largest deviation found at its checks.
    struct Form {
        std::vector<std::size_t> index;
        QuadraticPrediction form;
        bool used = false;
        double deviation = 0.0;
        std::vector<double> in, out;  // scratch of predicted()
    };
    bool quadratic_ = true;
    std::vector<Form> forms_;  // one per term once prepared; empty before
    long predictions_ = 0;
    bool counted_ = true;  // every model counts its dsigma/dQ2 evaluations
    std::function<bool()> interrupted_;
    compute::Progress* progress_ = nullptr;
    std::string stage_;
    long stage_done_ = 0, stage_total_ = 0;
    std::function<double(const std::vector<double>&)> prior_;
    double prior_width_ = 0.0;
    std::string prior_scale_;
    double prior_effective_ = 0.0;
    double last_check_ = 0.0;  // steady-clock seconds of the last call of interrupted_
};

// {"parameters": {"m_A": {"value", "error", "error_minus", "error_plus",
//  "error_hessian", "lo", "hi", "open_below", "open_above", "pieces"}, ...},
//  "chi2", "ndf", "p_value", "datasets": [{"name", "chi2", "bins", "norm",
//  "published"}], "other_minima": [{"values": {"m_A": ...}, "chi2",
//  "delta_chi2"}], "predictions", "evaluations"}; with a prior also
//  "chi2_data", "chi2_prior", "prior_width", "prior_scale",
//  "prior_effective_width" and "covariance": {"names": [...],
//  "matrix": [[...], ...]}; with Hessian errors only (fit(false)) also
//  "errors": "hessian" (error, error_minus, error_plus null); with
//  quadratic forms also "quadratic_forms": {"datasets", "deviation"}; then
//  the extra_json members; non-finite numbers as null.
std::string to_json(const FitResult& result);

}  // namespace confront
