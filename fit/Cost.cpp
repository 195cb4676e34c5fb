/*
 * Computes the chi2 terms of a fit, one class for a dataset compared with a prediction and one for
 * a constraint with its own chi2 function. The dataset class keeps its current source of
 * predictions in active_, which use_form can switch from the cached exact prediction to a
 * quadratic form and drop_form switches back.
 */
#include "qekit/fit/Cost.h"

#include <cmath>
#include <limits>

namespace fit {

// active_ points at a member, so a memberwise copy would still point into the old object.
DatasetCost::DatasetCost(const DatasetTerm& term, confront::PredictOptions options, std::size_t norm_position)
    : term_(term),
      norm_position_(norm_position),
      chi2s_(*term.dataset),
      exact_(term.dataset, term.model, options),
      cached_(exact_, norm_position),
      active_(&cached_) {}

int DatasetCost::ndata() const {
    // A table in T_mu and cos(theta_mu) counts its cells.
    const confront::Dataset& d = *term_.dataset;
    return static_cast<int>(d.info->variable == confront::BinVariable::muon_cells ? d.cells.size() : d.data.size());
}

double DatasetCost::chi2(const std::vector<double>& values) {
    // A position past the end means that no normalisation is fitted, so the factor is 1.
    const double norm = norm_position_ < values.size() ? values[norm_position_] : 1.0;
    std::vector<double> p = predicted(values);
    for (double& x : p) x *= norm;
    return chi2s_(p).chi2;
}

TermResult DatasetCost::result_of(std::vector<double> p, double norm) {
    TermResult tr;
    tr.dataset = term_.dataset->info->name;
    tr.published = term_.dataset->info->published;
    for (double& x : p) x *= norm;
    const confront::Chi2Result c = chi2s_(p);
    // Applies the factor chi2s_ found on top of the given norm: 10 with norm 1.1 and c.norm 0.5
    // becomes 5.5.
    for (double& x : p) x *= c.norm;
    tr.chi2 = c.chi2;
    tr.norm = c.norm;
    tr.bins = static_cast<int>(p.size());
    tr.prediction = std::move(p);
    return tr;
}

TermResult DatasetCost::result(const std::vector<double>& values) {
    const double norm = norm_position_ < values.size() ? values[norm_position_] : 1.0;
    return result_of(predicted(values), norm);
}

void DatasetCost::use_form(std::unique_ptr<QuadraticFormPrediction> form, double deviation) {
    form_ = std::move(form);
    deviation_ = deviation;
    active_ = form_ ? static_cast<Prediction*>(form_.get()) : &cached_;
}

// form_ stays allocated; only the switch is reset.
void DatasetCost::drop_form() { active_ = &cached_; }

double ConstraintCost::chi2(const std::vector<double>& values) {
    const double x = term_.chi2(values);
    // Turns NaN into infinity, so that a comparison of two points still ranks this one worst;
    // result reports the raw value.
    return std::isfinite(x) ? x : std::numeric_limits<double>::infinity();
}

TermResult ConstraintCost::result(const std::vector<double>& values) const {
    TermResult tr;
    tr.dataset = term_.name;
    tr.published = term_.published;
    tr.chi2 = term_.chi2(values);
    tr.bins = term_.points;
    if (term_.prediction) tr.prediction = term_.prediction(values);
    return tr;
}

}  // namespace fit
