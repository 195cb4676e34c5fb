/*
 * Predicts a dataset for a full parameter vector in one of three ways: through the model itself,
 * through a cache in front of it, or from a quadratic form that stands in for it. The cache and
 * the form both take their numbers from ExactPrediction::compute(), which also keeps the counts.
 * quadratic_form() tries to build and check such a form, and a null result means that the
 * predictions have to be made another way.
 */
#include "qekit/fit/Prediction.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace fit {

std::vector<double> ExactPrediction::compute(const std::vector<double>& values, double rtol) {
    const confront::CrossSection xs = model_(values);
    // A model without a counter leaves the total incomplete, which counted_ records.
    if (xs.evaluations)
        counters_.push_back(xs.evaluations);
    else
        counted_ = false;
    ++predictions_;
    confront::PredictOptions options = options_;
    // An rtol of zero or less keeps the tolerance of options_.
    if (rtol > 0.0) options.rtol = rtol;
    return confront::predict(*dataset_, xs, options);
}

const std::vector<double>& ExactPrediction::at(const std::vector<double>& values) {
    // The caller gets a reference to last_, so the next call changes what it refers to.
    last_ = compute(values);
    return last_;
}

long ExactPrediction::evaluations() const {
    long n = 0;
    for (const auto& c : counters_) n += *c;
    return n;
}

const std::vector<double>& CachedPrediction::at(const std::vector<double>& values) {
    std::vector<double> key = values;
    // With its slot zeroed in the key, points that differ only in the normalisation share one
    // entry, which is right only while the prediction does not depend on it. A position past the
    // end zeroes nothing.
    if (norm_position_ < key.size()) key[norm_position_] = 0.0;
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    return cache_.emplace(std::move(key), exact_.compute(values)).first->second;
}

const std::vector<double>& QuadraticFormPrediction::at(const std::vector<double>& values) {
    in_.resize(positions_.size());
    for (std::size_t k = 0; k < positions_.size(); ++k) in_[k] = values[positions_[k]];
    form_.evaluate(in_, out_);
    return out_;
}

// An option of 1e-6 gives 1e-11, while one of 1e-12 stays as it is.
double form_rtol(const confront::PredictOptions& options) { return std::min(options.rtol, 1e-11); }

std::unique_ptr<QuadraticFormPrediction> quadratic_form(ExactPrediction& exact, const ParameterSet& parameters,
                                                        const std::vector<std::size_t>& declared_positions,
                                                        std::size_t norm_position, double rtol, double* deviation) {
    *deviation = 0.0;
    const std::size_t n = parameters.size();
    std::vector<bool> declared(n, false);
    for (std::size_t i : declared_positions)
        if (i < n) declared[i] = true;
    std::vector<std::size_t> index;
    bool every = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (parameters.fixed(i)) continue;
        if (declared[i]) index.push_back(i);
        // A free parameter that is neither declared nor the normalisation would stay frozen at its
        // start inside the form, so a single one rules the form out.
        every &= declared[i] || i == norm_position;
    }
    if (!every || index.empty()) return nullptr;
    std::vector<double> free_start;
    for (const Parameter& p : parameters.free()) free_start.push_back(p.start);
    const std::vector<double> start = parameters.expand(free_start);
    // Checks off every line of the construction: near the start, a
    // different multiple of the step for each parameter, alternating in
    // sign; and two far corners of the ranges, a tenth inside them, so that
    // the whole range a fit searches is seen.
    std::vector<double> centre, steps;
    std::vector<std::vector<double>> checks(3);
    for (std::size_t k = 0; k < index.size(); ++k) {
        const Parameter& p = parameters[index[k]];
        centre.push_back(p.start);
        steps.push_back(0.05 * (p.hi - p.lo));
        const double sign = k % 2 ? -1.0 : 1.0, near = p.lo + 0.1 * (p.hi - p.lo), far = p.hi - 0.1 * (p.hi - p.lo);
        // For two parameters that both range from 0 to 10 and start at 4, the step is 0.5 and the
        // first check is {4.65, 3.15}; the corners are {1, 9} and {9, 1}.
        checks[0].push_back(p.start + steps.back() * sign * (1.3 + 0.4 * static_cast<double>(k)));
        checks[1].push_back(sign > 0.0 ? near : far);
        checks[2].push_back(sign > 0.0 ? far : near);
    }
    auto full = [&](const std::vector<double>& a) {
        std::vector<double> v = start;
        for (std::size_t k = 0; k < a.size(); ++k) v[index[k]] = a[k];
        return v;
    };
    try {
        confront::QuadraticPrediction form([&](const std::vector<double>& a) { return exact.compute(full(a), rtol); },
                                           centre, steps);
        // The largest deviation of the three checks is handed back through the pointer. It does
        // not stop the form from being returned, so the caller has to judge it.
        for (const std::vector<double>& check : checks)
            *deviation =
                std::max(*deviation, confront::relative_deviation(form(check), exact.compute(full(check), rtol)));
        return std::make_unique<QuadraticFormPrediction>(std::move(form), index);
    } catch (const std::runtime_error&) {
        // A prediction that does not reach the tight tolerance (the
        // quadrature reports roundoff): no form, every prediction at the
        // fit's own tolerance.
        *deviation = std::numeric_limits<double>::infinity();
        return nullptr;
    }
}

}  // namespace fit
