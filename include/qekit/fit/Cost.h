// Cost.h: the terms whose chi^2 values add up to a fit's: a dataset's
// (its predictions against its data, as its experiment prescribes), a
// constraint on the model itself (pseudo-data of its axial form factor), and
// a prior's penalty.  Each knows how many numbers it compares (ndata) and
// how many normalisations it profiles, which the fit's ndf counts.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qekit/confront/Chi2.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/Predict.h"
#include "qekit/fit/Prediction.h"
#include "qekit/fit/Result.h"

namespace fit {

// A dataset and its model at the values of every parameter (in the
// ParameterSet's order).
struct DatasetTerm {
    DatasetTerm(const confront::Dataset* d, confront::ModelAt m, std::vector<std::size_t> quadratic = {})
        : dataset(d), model(std::move(m)), quadratic_in(std::move(quadratic)) {}
    const confront::Dataset* dataset;
    confront::ModelAt model;
    // The parameters (positions in the fit's set) in which the model's
    // predictions are a quadratic polynomial, the model depending on no
    // other parameter but norm (the fitter's own factor); positions past the
    // set are ignored.  The fitter then predicts through a quadratic form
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
    // chi^2 at every parameter's value; +infinity or NaN where the model is
    // not defined there.
    std::function<double(const std::vector<double>& values)> chi2;
    // The model's values at its points, for the report.
    std::function<std::vector<double>(const std::vector<double>& values)> prediction;
};

// A penalty on the parameter values (a Gaussian prior's -2 ln); `width`,
// `scale` (what the width is in units of, e.g. "one" or "a0") and
// `effective` (the width in the parameters' units) are reported.
struct Prior {
    std::function<double(const std::vector<double>&)> penalty;
    double width = 0.0;
    std::string scale = "one";
    double effective = -1.0;  // negative: the width itself
};

class CostTerm {
public:
    virtual ~CostTerm() = default;
    virtual std::string name() const = 0;
    virtual int ndata() const = 0;              // numbers compared
    virtual int profiled() const { return 0; }  // normalisations minimised inside the term
    // chi^2 at every parameter's value; +infinity where not defined.
    virtual double chi2(const std::vector<double>& values) = 0;
};

// A dataset's chi^2 (confront/Chi2.h) of its predictions times the fit's
// norm (the parameter at norm_position, when inside the values).
class DatasetCost : public CostTerm {
public:
    DatasetCost(const DatasetTerm& term, confront::PredictOptions options, std::size_t norm_position);
    std::string name() const override { return term_.dataset->info->name; }
    int ndata() const override;
    int profiled() const override { return chi2s_.free_normalisations(); }
    double chi2(const std::vector<double>& values) override;
    // The prediction, norm and profiled normalisation applied, and its chi^2.
    TermResult result(const std::vector<double>& values);
    TermResult result_of(std::vector<double> prediction, double norm);

    const DatasetTerm& term() const { return term_; }
    ExactPrediction& exact() { return exact_; }
    // The active prediction: the quadratic form once one is set and in use,
    // else the cached exact predictions.
    const std::vector<double>& predicted(const std::vector<double>& values) { return active_->at(values); }
    void use_form(std::unique_ptr<QuadraticFormPrediction> form, double deviation);
    void drop_form();
    bool form_used() const { return active_ == form_.get() && form_; }
    double& deviation() { return deviation_; }

private:
    DatasetTerm term_;
    std::size_t norm_position_;
    confront::DatasetChi2 chi2s_;
    ExactPrediction exact_;
    CachedPrediction cached_;
    std::unique_ptr<QuadraticFormPrediction> form_;
    Prediction* active_;
    double deviation_ = 0.0;
};

class ConstraintCost : public CostTerm {
public:
    explicit ConstraintCost(ConstraintTerm term) : term_(std::move(term)) {}
    std::string name() const override { return term_.name; }
    int ndata() const override { return term_.points; }
    double chi2(const std::vector<double>& values) override;
    TermResult result(const std::vector<double>& values) const;

private:
    ConstraintTerm term_;
};

class PriorCost : public CostTerm {
public:
    explicit PriorCost(Prior prior) : prior_(std::move(prior)) {}
    std::string name() const override { return "prior"; }
    int ndata() const override { return 0; }
    double chi2(const std::vector<double>& values) override { return prior_.penalty(values); }
    const Prior& prior() const { return prior_; }

private:
    Prior prior_;
};

}  // namespace fit
