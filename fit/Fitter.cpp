/*
 * Adds up the chi^2 of datasets, constraint terms and an optional prior as a function of the free
 * parameters, then finds its minimum and the errors there. The constructor refuses input that
 * cannot be fitted, and chi2 is what the minimiser calls at each trial point. fit runs fit_once,
 * with quadratic forms standing in for exact predictions where they passed their checks, and runs
 * it again without them if they prove too far off at the best fit. The other minima that fit_once
 * finds stay in valleys_, which later calls of profile use.
 */
#include "qekit/fit/Fitter.h"

#include <gsl/gsl_cdf.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "qekit/confront/FitSetup.h"
#include "qekit/fit/Errors.h"

namespace fit {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
using confront::Comparison;
using confront::significant;

}  // namespace

// norm_position_ starts one past the last parameter, which stands for no free norm. Once norm is
// found, norm_index_ counts among the free parameters and norm_position_ among all of them.
Fitter::Fitter(std::vector<DatasetTerm> terms, ParameterSet parameters, confront::PredictOptions options,
               std::vector<ConstraintTerm> constraints)
    : set_(std::move(parameters)), free_(set_.free()), norm_position_(set_.size()), options_(options) {
    if (terms.empty() && constraints.empty()) throw std::invalid_argument("fit: no dataset");
    if (free_.empty()) throw std::invalid_argument("fit: no free parameter");
    std::vector<std::string> names;
    for (const DatasetTerm& t : terms) names.push_back(t.dataset->info->name);
    for (const ConstraintTerm& c : constraints) {
        if (!c.chi2 || c.points <= 0) throw std::invalid_argument("fit: " + c.name + " has no points to compare");
        names.push_back(c.name);
    }
    // Datasets and constraints share one list of names, so a clash between the two kinds is
    // refused as well.
    for (std::size_t t = 0; t < names.size(); ++t)
        for (std::size_t u = 0; u < t; ++u)
            if (names[u] == names[t])
                throw std::invalid_argument("fit: " + names[t] + " is named twice (its bins would count twice)");
    for (std::size_t i = 0; i < free_.size(); ++i)
        if (free_[i].name == "norm") norm_index_ = static_cast<int>(i);
    if (norm_index_ >= 0) norm_position_ = set_.index("norm");
    for (const DatasetTerm& t : terms) datasets_.push_back(std::make_unique<DatasetCost>(t, options_, norm_position_));
    // The constraints are moved from here, so the code below must read constraints_. terms is left
    // intact and is still used.
    for (ConstraintTerm& c : constraints) constraints_.push_back(std::make_unique<ConstraintCost>(std::move(c)));
    // With no dataset there is at least one constraint, by the first check, so front() is valid.
    if (norm_index_ >= 0 && datasets_.empty())
        throw std::invalid_argument("fit: norm scales cross-sections, and " + constraints_.front()->name() +
                                    " has none: it is not a parameter of this fit");
    if (norm_index_ >= 0) {
        // One dataset that is not shape-only is enough for norm to be accepted, but a single
        // dataset with a pull refuses it whatever the others are.
        bool constrained = false;
        for (const DatasetTerm& t : terms) {
            const confront::DatasetInfo& info = *t.dataset->info;
            constrained |= info.comparison != Comparison::poisson_shape;
            // A normalisation pulled towards 1 by its published error and a
            // free factor on the same prediction are one parameter twice.
            if (info.comparison == Comparison::diagonal_with_pull)
                throw std::invalid_argument("fit: norm is not a free parameter of " + info.name +
                                            ": its normalisation is profiled already, with its " +
                                            significant(100.0 * info.normalisation_error, 3) + "% error as a pull");
        }
        if (!constrained)
            throw std::invalid_argument(
                "fit: norm is not a parameter of shape-only data (its normalisation is profiled already)");
    }
    int bins = 0, free_norms = 0;
    std::string what;
    // datasets_ was filled in the order of terms, so t is the same dataset in both.
    for (std::size_t t = 0; t < datasets_.size(); ++t) {
        const confront::Dataset& d = *terms[t].dataset;
        const int n = datasets_[t]->ndata();
        bins += n;
        free_norms += datasets_[t]->profiled();
        what += (t ? ", " : "") + std::to_string(n) + (n == 1 ? " bin of " : " bins of ") + d.info->name;
        if (d.info->comparison == Comparison::poisson_shape) {
            double events = 0.0;
            for (double x : d.data.value) events += x;
            // Written as a negated comparison so that a NaN sum is refused along with zero.
            if (!(events > 0.0))
                throw std::invalid_argument("fit: " + d.info->name +
                                            " holds no events (every count is 0): it has no shape to compare");
        }
    }
    for (const auto& c : constraints_) {
        bins += c->ndata();
        what += (what.empty() ? "" : ", ") + std::to_string(c->ndata()) +
                (c->ndata() == 1 ? " point of " : " points of ") + c->name();
    }
    // Each profiled normalisation costs one degree of freedom, like a free parameter: 20 bins less
    // 2 free parameters and 1 profiled normalisation leave 17. Exactly 0 is accepted, and the
    // p-value is then NaN.
    const int ndf = bins - static_cast<int>(free_.size()) - free_norms;
    if (ndf < 0) {
        std::string names;
        for (const Parameter& p : free_) names += (names.empty() ? "" : ", ") + p.name;
        throw std::invalid_argument(
            "fit: ndf = " + std::to_string(ndf) + " (" + what + ", less the free " + names +
            (free_norms ? " and " + std::to_string(free_norms) + " profiled normalisation" + (free_norms > 1 ? "s" : "")
                        : std::string()) +
            "): a fit needs at least as many numbers as parameters");
    }
}

void Fitter::set_prior(Prior prior) {
    // A negative effective width means none was given: width 5 with effective -1 becomes 5, while
    // an effective width of 0 is kept.
    if (prior.effective < 0.0) prior.effective = prior.width;
    prior_ = std::make_unique<PriorCost>(std::move(prior));
}

// values holds the free parameters only, in the order of free_; the penalty is taken on the full
// set that expand returns.
double Fitter::prior(const std::vector<double>& values) const {
    return prior_ ? prior_->prior().penalty(set_.expand(values)) : 0.0;
}

// Takes effect at the next chi2 or fit, which finds forms_prepared_ false and calls prepare_forms.
// Forms already built are removed at once, so none outlives the switch.
void Fitter::use_quadratic_forms(bool on) {
    quadratic_ = on;
    forms_prepared_ = false;
    for (auto& d : datasets_) d->use_form(nullptr, 0.0);
}

// chi2 comes here at every call, so the callback is asked at most once in 20 ms. The clock is
// steady: a change of the system time cannot hold the check back.
void Fitter::check_interrupted() {
    if (!interrupted_) return;
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now - last_check_ < 0.02) return;
    last_check_ = now;
    if (interrupted_()) throw FitInterrupted();
}

// The stage is remembered because chi2 reports it again at each call, which keeps reports coming
// during a long minimisation.
void Fitter::stage(const std::string& name, long done, long total) {
    if (!progress_) return;
    stage_ = name;
    stage_done_ = done;
    stage_total_ = total;
    progress_->report(stage_, stage_done_, stage_total_);
}

long Fitter::predictions() const {
    long n = 0;
    for (const auto& d : datasets_) n += d->exact().predictions();
    return n;
}

long Fitter::evaluations() const {
    long n = 0;
    for (const auto& d : datasets_) n += d->exact().evaluations();
    return n;
}

// The quadratic form of each term that declares one, kept only when within
// the predictions' tolerance at each of its checks (quadratic_form).
void Fitter::prepare_forms() {
    // Set even when the forms are switched off, or chi2 would come back here at every call.
    forms_prepared_ = true;
    if (!quadratic_) return;
    const double rtol = form_rtol(options_);
    for (auto& d : datasets_) {
        double deviation = 0.0;
        std::unique_ptr<QuadraticFormPrediction> form =
            quadratic_form(d->exact(), set_, d->term().quadratic_in, norm_position_, rtol, &deviation);
        // The form is built with form_rtol but judged against options_.rtol; a NaN deviation fails
        // the test too. The deviation is handed on in both cases.
        if (form && deviation <= options_.rtol)
            d->use_form(std::move(form), deviation);
        else
            d->use_form(nullptr, deviation);
    }
}

// The interruption check and the progress report come before the range test, so a run of trial
// points outside the range can still be stopped.
double Fitter::chi2(const std::vector<double>& values) {
    check_interrupted();
    if (progress_ && stage_total_ > 0) progress_->report(stage_, stage_done_, stage_total_);
    // The bounds themselves are allowed, and NaN fails the negated test. Returning here means no
    // prediction is computed out of range; the simplex in local_minimum turns the infinity into
    // 1e300.
    for (std::size_t i = 0; i < free_.size(); ++i)
        if (!(values[i] >= free_[i].lo && values[i] <= free_[i].hi)) return inf;
    if (!forms_prepared_) prepare_forms();
    const std::vector<double> all = set_.expand(values);
    double sum = 0.0;
    for (auto& d : datasets_) sum += d->chi2(all);
    for (auto& c : constraints_) sum += c->chi2(all);
    if (prior_) sum += prior_->chi2(all);
    return sum;
}

// Gives Delta chi^2 for parameter i at each value of at, in the same order. best and chi2_min
// should come from the latest fit, since valleys_ holds that fit's other minima.
std::vector<double> Fitter::profile(std::size_t i, const std::vector<double>& at, const std::vector<double>& best,
                                    double chi2_min) {
    std::vector<double> out;
    for (double v : at) {
        stage("profile " + free_[i].name, static_cast<long>(out.size()), static_cast<long>(at.size()));
        out.push_back(profile_at(*this, i, v, best, valleys_) - chi2_min);
    }
    return out;
}

// Without forms one pass of fit_once is the answer. With them its minimum is provisional until the
// exact predictions at that point agree.
FitResult Fitter::fit(bool profile_errors) {
    if (!forms_prepared_) prepare_forms();
    bool forms = false;
    for (const auto& d : datasets_) forms |= d->form_used();
    if (!forms) return fit_once(profile_errors);
    // The best fit found through the forms, checked against the exact
    // predictions there (the ones reported).
    FitResult r = fit_once(profile_errors);
    std::vector<double> best;
    for (const ParameterResult& p : r.parameters) best.push_back(p.value);
    const std::vector<double> all = set_.expand(best);
    bool within = true;
    std::vector<std::vector<double>> at_best(datasets_.size());
    for (std::size_t t = 0; t < datasets_.size(); ++t) {
        DatasetCost& d = *datasets_[t];
        if (!d.form_used()) continue;
        at_best[t] = d.exact().compute(all, form_rtol(options_));
        // Keeps the larger of the deviation found when the form was built and the one at the best
        // fit: 1e-4 then 3e-4 leaves 3e-4.
        d.deviation() = std::max(d.deviation(), confront::relative_deviation(d.predicted(all), at_best[t]));
        within &= d.deviation() <= options_.rtol;
    }
    if (!within) {
        // Not a quadratic after all: every prediction computed, from the start.
        for (auto& d : datasets_) d->drop_form();
        // forms_prepared_ is still true, so chi2 does not build the forms again in this pass. The
        // first result is thrown away whole.
        return fit_once(profile_errors);
    }
    // The reported predictions are the exact ones at the best fit.
    const double norm = norm_position_ < all.size() ? all[norm_position_] : 1.0;
    // The sum starts again because the datasets' chi^2 from fit_once came through the forms. The
    // parameters, errors and ndf are kept.
    r.chi2 = 0.0;
    for (std::size_t t = 0; t < datasets_.size(); ++t) {
        DatasetCost& d = *datasets_[t];
        // at_best is filled only for datasets with a form; for the others predicted is already
        // exact.
        r.terms[t] = d.result_of(d.form_used() ? at_best[t] : d.predicted(all), norm);
        r.chi2 += r.terms[t].chi2;
    }
    // The form-factor terms follow the datasets' in r.terms; their chi^2 is
    // the parameters' alone and stays as fit_once found it.
    for (std::size_t c = 0; c < constraints_.size(); ++c) r.chi2 += r.terms[datasets_.size() + c].chi2;
    r.data_chi2 = r.chi2;
    if (prior_) r.chi2 += r.prior_chi2;
    r.p_value = r.ndf > 0 ? gsl_cdf_chisq_Q(r.chi2, r.ndf) : std::numeric_limits<double>::quiet_NaN();
    // Counted again, since the exact predictions at the best fit came after fit_once took its
    // totals.
    r.predictions = predictions();
    bool counted = true;
    for (const auto& d : datasets_) counted &= d->exact().counted();
    r.evaluations = counted ? evaluations() : -1;
    for (const auto& d : datasets_)
        if (d->form_used()) {
            ++r.quadratic_terms;
            r.quadratic_deviation = std::max(r.quadratic_deviation, d->deviation());
        }
    return r;
}

FitResult Fitter::fit_once(bool profile_errors) {
    const std::size_t n = free_.size();
    std::vector<double> start;
    for (const Parameter& p : free_) start.push_back(p.start);
    // The first free parameter other than norm: with norm and m_A free, in that order, k is 1. If
    // norm is the only one, k is 0 and norm itself is scanned.
    const std::size_t k = scanned_parameter(n, norm_index_);
    const Minima m = minimise(*this, start, k);

    FitResult r;
    r.scanned = k;
    r.profile_errors = profile_errors;
    // Must be refilled before the loop over parameters, which passes valleys_ to profile_errors.
    valleys_.clear();
    for (const Valley& v : m.others) {
        // The difference is never negative, because minimise returns the deepest minimum as its
        // best.
        r.other_minima.push_back({v.values, v.chi2, v.chi2 - m.chi2});
        valleys_.push_back(v.values);
    }
    const HessianErrors hessian = hessian_errors(*this, m.best, m.chi2);
    r.covariance = hessian.covariance;
    for (std::size_t i = 0; i < n; ++i) {
        const Parameter& p = free_[i];
        ParameterResult pr;
        pr.name = p.name;
        pr.value = m.best[i];
        pr.error_hessian = hessian.error[i];
        pr.lo = p.lo;
        pr.hi = p.hi;
        // The function needs its fit:: prefix below because the bool argument of the same name
        // hides it. Without profiles the three errors are NaN and only the Hessian error is given.
        if (profile_errors)
            fit::profile_errors(*this, i, m.best, m.chi2, hessian.error[i], valleys_, pr);
        else
            pr.error = pr.error_minus = pr.error_plus = std::numeric_limits<double>::quiet_NaN();
        // The scan grid in m covers parameter k alone, so the pieces are counted for it and no
        // other.
        if (i == k) pr.pieces = delta_chi2_pieces(m, r.other_minima);
        r.parameters.push_back(pr);
    }
    results(m.best, r);
    return r;
}

// The terms' results, chi^2, ndf and p-value at the best fit.
void Fitter::results(const std::vector<double>& best, FitResult& r) {
    const std::vector<double> all = set_.expand(best);
    int bins = 0, free_norms = 0;
    r.chi2 = 0.0;
    // Datasets go into r.terms first and constraints after them; fit relies on this order when it
    // replaces the datasets' entries by index.
    for (auto& d : datasets_) {
        TermResult tr = d->result(all);
        r.chi2 += tr.chi2;
        bins += tr.bins;
        free_norms += d->profiled();
        r.terms.push_back(std::move(tr));
    }
    for (const auto& c : constraints_) {
        TermResult tr = c->result(all);
        r.chi2 += tr.chi2;
        bins += tr.bins;
        r.terms.push_back(std::move(tr));
    }
    // Taken before the prior is added, so data_chi2 covers datasets and constraints only.
    r.data_chi2 = r.chi2;
    if (prior_) {
        const Prior& p = prior_->prior();
        r.prior_used = true;
        r.prior_width = p.width;
        r.prior_scale = p.scale;
        r.prior_effective_width = p.effective;
        r.prior_chi2 = p.penalty(all);
        r.chi2 += r.prior_chi2;
    }
    r.ndf = bins - static_cast<int>(free_.size()) - free_norms;
    r.p_value = r.ndf > 0 ? gsl_cdf_chisq_Q(r.chi2, r.ndf) : std::numeric_limits<double>::quiet_NaN();
    r.predictions = predictions();
    bool counted = true;
    for (const auto& d : datasets_) counted &= d->exact().counted();
    // One dataset that does not count its evaluations makes the total unknown, marked by -1.
    r.evaluations = counted ? evaluations() : -1;
}

}  // namespace fit
