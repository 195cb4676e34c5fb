// Fitter.h: a fit of model parameters to one or several neutrino datasets
// at once, by minimisation of the summed chi^2 of the experiments
// (Cost.h), the search in Minimise.h, the errors in Errors.h.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qekit/compute/Progress.h"
#include "qekit/confront/Predict.h"
#include "qekit/fit/Cost.h"
#include "qekit/fit/Minimise.h"
#include "qekit/fit/Parameters.h"
#include "qekit/fit/Result.h"

namespace fit {

class Fitter : public Objective {
public:
    // std::invalid_argument (message naming the parameter or dataset) for a
    // fit that cannot be made: no dataset or free parameter, a dataset named
    // twice, norm where a dataset's normalisation is profiled already or
    // where no term has a cross-section to scale, ndf < 0.  ndf = 0 (as many
    // parameters as the data have numbers, e.g. a constraint of two points
    // and two coefficients) is a fit whose chi^2 tests nothing: its p-value
    // is NaN.  The models receive every parameter's value (fixed ones at
    // theirs); the minimiser varies the free ones.
    Fitter(std::vector<DatasetTerm> terms, ParameterSet parameters, confront::PredictOptions options = {},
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

    // A penalty on every parameter's values added to every chi^2.
    void set_prior(Prior prior);
    void set_prior(std::function<double(const std::vector<double>&)> penalty, double width, std::string scale = "one",
                   double effective = -1.0) {
        set_prior(Prior{std::move(penalty), width, std::move(scale), effective});
    }
    // The penalty alone at the free values; 0 without one.
    double prior(const std::vector<double>& values) const;

    // Summed chi^2 at the free parameters' values (the prior's penalty
    // included); +infinity outside a parameter's range.
    double chi2(const std::vector<double>& values) override;
    const std::vector<Parameter>& parameters() const override { return free_; }
    void stage(const std::string& name, long done, long total) override;

    // Whether the terms that declare their predictions quadratic in the
    // parameters (DatasetTerm::quadratic_in) are predicted through quadratic
    // forms (default); off, every prediction is computed.
    void use_quadratic_forms(bool on);

    // Minimum, errors (profile crossings when `profile_errors`, always the
    // Hessian), chi^2, ndf and p-value.  With quadratic forms the best fit is
    // checked against the exact predictions there; a form further from them
    // than the predictions' tolerance (PredictOptions::rtol) is dropped and
    // the fit made again with every prediction computed.  std::invalid_argument when the chi^2
    // does not depend on the scanned parameter across its range (nothing to
    // fit); std::runtime_error naming the parameters when the chi^2 is not
    // finite at the minimum.
    FitResult fit(bool profile_errors = true);

    // Delta chi^2 profile of free parameter i at the given values (the
    // others minimised), relative to chi2_min.
    std::vector<double> profile(std::size_t i, const std::vector<double>& at, const std::vector<double>& best,
                                double chi2_min);

    long predictions() const;
    long evaluations() const;

private:
    void prepare_forms();
    FitResult fit_once(bool profile_errors);
    void results(const std::vector<double>& best, FitResult& r);
    void check_interrupted();

    ParameterSet set_;
    std::vector<Parameter> free_;
    std::size_t norm_position_;  // among every parameter; set_.size() without norm
    int norm_index_ = -1;        // among the free ones
    confront::PredictOptions options_;
    std::vector<std::unique_ptr<DatasetCost>> datasets_;
    std::vector<std::unique_ptr<ConstraintCost>> constraints_;
    std::unique_ptr<PriorCost> prior_;
    // The other valleys of the last fit: a profile point is minimised from
    // the best fit and from each of them, so that it follows the lowest.
    std::vector<std::vector<double>> valleys_;
    bool quadratic_ = true;
    bool forms_prepared_ = false;
    std::function<bool()> interrupted_;
    compute::Progress* progress_ = nullptr;
    std::string stage_;
    long stage_done_ = 0, stage_total_ = 0;
    double last_check_ = 0.0;  // steady-clock seconds of the last call of interrupted_
};

}  // namespace fit
