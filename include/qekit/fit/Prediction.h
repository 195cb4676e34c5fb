// Prediction.h: a dataset's model predictions at the fit's parameter values,
// behind one interface: computed every time (exact), remembered per point
// (cached: a minimiser returns to the same values), or through a quadratic
// form in the parameters built from a few exact predictions (Quadratic.h).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "qekit/confront/Datasets.h"
#include "qekit/confront/Predict.h"
#include "qekit/confront/Quadratic.h"
#include "qekit/fit/Parameters.h"

namespace fit {

class Prediction {
public:
    virtual ~Prediction() = default;
    // The dataset's predictions (one per bin or cell) at every parameter's
    // value (ParameterSet::expand), without the fit's norm.
    virtual const std::vector<double>& at(const std::vector<double>& values) = 0;
};

// The model's predictions computed at each call; counts them and the
// model's dsigma/dQ2 evaluations.
class ExactPrediction : public Prediction {
public:
    ExactPrediction(const confront::Dataset* dataset, confront::ModelAt model, confront::PredictOptions options)
        : dataset_(dataset), model_(std::move(model)), options_(options) {}
    const std::vector<double>& at(const std::vector<double>& values) override;
    // rtol > 0: that tolerance instead of the options'.
    std::vector<double> compute(const std::vector<double>& values, double rtol = 0.0);
    long predictions() const { return predictions_; }
    long evaluations() const;
    bool counted() const { return counted_; }  // every model call counted its evaluations

private:
    const confront::Dataset* dataset_;
    confront::ModelAt model_;
    confront::PredictOptions options_;
    std::vector<double> last_;
    long predictions_ = 0;
    bool counted_ = true;
    std::vector<std::shared_ptr<long>> counters_;
};

// Exact predictions remembered by their parameter values (the fit's norm,
// a factor applied after, left out of the key).
class CachedPrediction : public Prediction {
public:
    CachedPrediction(ExactPrediction& exact, std::size_t norm_position)
        : exact_(exact), norm_position_(norm_position) {}
    const std::vector<double>& at(const std::vector<double>& values) override;

private:
    ExactPrediction& exact_;
    std::size_t norm_position_;  // past the values: no norm
    std::map<std::vector<double>, std::vector<double>> cache_;
};

// A quadratic form in the parameters at `positions` (among every
// parameter's values).
class QuadraticFormPrediction : public Prediction {
public:
    QuadraticFormPrediction(confront::QuadraticPrediction form, std::vector<std::size_t> positions)
        : form_(std::move(form)), positions_(std::move(positions)) {}
    const std::vector<double>& at(const std::vector<double>& values) override;

private:
    confront::QuadraticPrediction form_;
    std::vector<std::size_t> positions_;
    std::vector<double> in_, out_;
};

// Tolerance of the exact predictions a quadratic form is built from and
// checked against: the form carries their noise times (distance/step)^2
// across the range, so they are taken far below the default 1e-7 (1e-11
// reaches ~1e-11 on the shipped datasets, at about twice the evaluations).
double form_rtol(const confront::PredictOptions& options);

// The quadratic form of a dataset whose model is quadratic in the
// parameters at `declared` (positions among all), when every free parameter
// but norm is among them: built around the parameters' values `start` with
// steps of 1/20 of each range (large against the quadrature's noise, which
// the form's error carries times (distance/step)^2), then compared with
// exact predictions at three points off the construction's lines, one near
// the start and two far corners of the ranges.  Null when not every free
// parameter is declared; `deviation` is the largest relative difference
// found (+infinity when an exact prediction did not reach the tolerance).
std::unique_ptr<QuadraticFormPrediction> quadratic_form(ExactPrediction& exact, const ParameterSet& parameters,
                                                        const std::vector<std::size_t>& declared,
                                                        std::size_t norm_position, double rtol, double* deviation);

}  // namespace fit
