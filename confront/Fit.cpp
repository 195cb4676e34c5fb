#include "qekit/confront/Fit.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_linalg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "qekit/numerics/Gsl.h"
#include "qekit/numerics/Solve.h"

namespace confront {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

namespace numerics = qekit::numerics;

// Minimum of f on [lo, hi] near x0: a downhill bracket by golden-ratio steps
// from x0 +- step, then GSL's Brent minimiser to `tol` in x.
template <class F>
double minimise_1d(F f, double x0, double step, double lo, double hi, double tol, double* f_min) {
    double a = x0, fa = f(a);
    double b = std::min(std::max(x0 + step, lo), hi), fb = f(b);
    if (fb > fa) {  // uphill: walk the other way from x0
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = b + 1.618 * (b - a);
    c = std::min(std::max(c, lo), hi);
    double fc = f(c);
    for (int i = 0; i < 60 && fc <= fb; ++i) {
        if (c == lo || c == hi) {  // falls to the edge of the range
            // The edge is the minimum unless the function still falls just
            // inside it, past b: then (b, e, c) brackets an inner minimum.
            const double e = c + 1e-3 * (b - c), fe = f(e);
            if (!(fe < fc)) {
                *f_min = fc;
                return c;
            }
            a = b;
            fa = fb;
            b = e;
            fb = fe;
            break;
        }
        a = b;
        fa = fb;
        b = c;
        fb = fc;
        c = std::min(std::max(b + 1.618 * (b - a), lo), hi);
        fc = f(c);
    }
    if (fc <= fb) {
        *f_min = fc;
        return c;
    }
    double x_lo = std::min(a, c), x_hi = std::max(a, c), f_lo = a < c ? fa : fc, f_hi = a < c ? fc : fa;
    if (!(fb < f_lo) || !(fb < f_hi)) {  // flat to rounding: b is as good as any
        *f_min = fb;
        return b;
    }
    const numerics::Minimum m = numerics::brent_minimum(f, b, fb, x_lo, f_lo, x_hi, f_hi, {tol, 0.0, 200});
    if (m.status == GSL_EINVAL) throw std::runtime_error("fit: cannot start the one-dimensional minimiser");
    // GSL_EBADFUNC: the chi2 is not finite at a trial point (a parameter
    // beyond where the model is defined); the best finite point found stands.
    if (m.status != GSL_SUCCESS && m.status != GSL_EBADFUNC)
        throw std::runtime_error("fit: the one-dimensional minimiser failed: " + numerics::describe(m.status));
    *f_min = m.f_min;
    return m.x;
}

// Root of g on [a, b] with g(a) < 0 <= g(b), GSL's Brent solver to tol; NaN
// when g does not change sign there; a solver failure is an error, naming
// the crossing sought (`what`).
template <class F>
double root_1d(F g, double a, double b, double tol, const std::string& what) {
    const numerics::Root r = numerics::brent_root(g, std::min(a, b), std::max(a, b), {tol, 0.0, 200});
    if (r.status == GSL_EINVAL)
        return std::numeric_limits<double>::quiet_NaN();  // no sign change: the caller reports no crossing
    if (r.status != GSL_SUCCESS)
        throw std::runtime_error("fit: " + what + " was not found: " + numerics::describe(r.status));
    return r.root;
}

std::string number(double x) {
    if (!std::isfinite(x)) return "null";
    std::ostringstream s;
    s.precision(10);
    s << x;
    return s.str();
}

std::string text(double x, int digits = 6) {
    std::ostringstream s;
    s.precision(digits);
    s << x;
    return s.str();
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

Fitter::Fitter(std::vector<FitTerm> terms, std::vector<FitParameter> parameters, PredictOptions options,
               std::vector<ConstraintTerm> constraints)
    : terms_(std::move(terms)),
      constraints_(std::move(constraints)),
      parameters_(std::move(parameters)),
      options_(options),
      cache_(terms_.size()) {
    if (terms_.empty() && constraints_.empty()) throw std::invalid_argument("fit: no dataset");
    if (parameters_.empty()) throw std::invalid_argument("fit: no free parameter");
    std::vector<std::string> names;
    for (const FitTerm& t : terms_) names.push_back(t.dataset->info->name);
    for (const ConstraintTerm& c : constraints_) {
        if (!c.chi2 || c.points <= 0) throw std::invalid_argument("fit: " + c.name + " has no points to compare");
        names.push_back(c.name);
    }
    for (std::size_t t = 0; t < names.size(); ++t)
        for (std::size_t u = 0; u < t; ++u)
            if (names[u] == names[t])
                throw std::invalid_argument("fit: " + names[t] + " is named twice (its bins would count twice)");
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        const FitParameter& p = parameters_[i];
        for (std::size_t j = 0; j < i; ++j)
            if (parameters_[j].name == p.name) throw std::invalid_argument("fit: " + p.name + " is freed twice");
        if (!(p.lo < p.hi && p.step > 0.0 && p.start >= p.lo && p.start <= p.hi))
            throw std::invalid_argument("fit: " + p.name + " starts at " + text(p.start) + " outside its range " +
                                        text(p.lo) + " to " + text(p.hi) + " (or the range or step is empty)");
        if (p.name == "norm") norm_index_ = static_cast<int>(i);
    }
    for (const FitTerm& t : terms_) chi2s_.emplace_back(*t.dataset);
    if (norm_index_ >= 0 && terms_.empty())
        throw std::invalid_argument("fit: norm scales cross-sections, and " + constraints_.front().name +
                                    " has none: it is not a parameter of this fit");
    if (norm_index_ >= 0) {
        bool constrained = false;
        for (const FitTerm& t : terms_) {
            const DatasetInfo& info = *t.dataset->info;
            constrained |= info.comparison != Comparison::poisson_shape;
            // A normalisation pulled towards 1 by its published error and a
            // free factor on the same prediction are one parameter twice.
            if (info.comparison == Comparison::diagonal_with_pull)
                throw std::invalid_argument("fit: norm is not a free parameter of " + info.name +
                                            ": its normalisation is profiled already, with its " +
                                            text(100.0 * info.normalisation_error, 3) + "% error as a pull");
        }
        if (!constrained)
            throw std::invalid_argument(
                "fit: norm is not a parameter of shape-only data (its normalisation is profiled already)");
    }
    int bins = 0, free_norms = 0;
    std::string what;
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        const Dataset& d = *terms_[t].dataset;
        // A table in T_mu and cos(theta_mu) counts its cells.
        const std::size_t n = d.info->variable == BinVariable::muon_cells ? d.cells.size() : d.data.size();
        bins += static_cast<int>(n);
        free_norms += chi2s_[t].free_normalisations();
        what += (t ? ", " : "") + std::to_string(n) + (n == 1 ? " bin of " : " bins of ") + d.info->name;
        if (d.info->comparison == Comparison::poisson_shape) {
            double events = 0.0;
            for (double x : d.data.value) events += x;
            if (!(events > 0.0))
                throw std::invalid_argument("fit: " + d.info->name +
                                            " holds no events (every count is 0): it has no shape to compare");
        }
    }
    for (const ConstraintTerm& c : constraints_) {
        bins += c.points;
        what += (what.empty() ? "" : ", ") + std::to_string(c.points) + (c.points == 1 ? " point of " : " points of ") +
                c.name;
    }
    const int ndf = bins - static_cast<int>(parameters_.size()) - free_norms;
    if (ndf < 0) {
        std::string names;
        for (const FitParameter& p : parameters_) names += (names.empty() ? "" : ", ") + p.name;
        throw std::invalid_argument(
            "fit: ndf = " + std::to_string(ndf) + " (" + what + ", less the free " + names +
            (free_norms ? " and " + std::to_string(free_norms) + " profiled normalisation" + (free_norms > 1 ? "s" : "")
                        : std::string()) +
            "): a fit needs at least as many numbers as parameters");
    }
}

void Fitter::check_interrupted() {
    if (!interrupted_) return;
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now - last_check_ < 0.02) return;
    last_check_ = now;
    if (interrupted_()) throw FitInterrupted();
}

void Fitter::stage(const std::string& name, long done, long total) {
    if (!progress_) return;
    stage_ = name;
    stage_done_ = done;
    stage_total_ = total;
    progress_->report(stage_, stage_done_, stage_total_);
}

std::string Fitter::where(const std::vector<double>& values) const {
    std::string s;
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        s += (i ? ", " : "") + parameters_[i].name + " = " + text(values[i]);
    return s;
}

long Fitter::evaluations() const {
    long n = 0;
    for (const auto& c : counters_) n += *c;
    return n;
}

std::vector<double> Fitter::exact(std::size_t term, const std::vector<double>& values, double rtol) {
    const CrossSection xs = terms_[term].model(values);
    if (xs.evaluations)
        counters_.push_back(xs.evaluations);
    else
        counted_ = false;
    ++predictions_;
    PredictOptions options = options_;
    if (rtol > 0.0) options.rtol = rtol;
    return predict(*terms_[term].dataset, xs, options);
}

namespace {

// Tolerance of the exact predictions a quadratic form is built from and
// checked against: the form carries their noise times (distance/step)^2
// across the range, so they are taken far below the default 1e-7 (1e-11
// reaches ~1e-11 on the shipped datasets, at about twice the evaluations).
double form_rtol(const PredictOptions& options) { return std::min(options.rtol, 1e-11); }

}  // namespace

// The quadratic form of each term that declares one, when every parameter
// but norm is among those it declares: built around the parameters' start
// values with steps of 1/20 of each range (large against the quadrature's
// noise, which the form's error carries times (distance/step)^2), then
// compared with exact predictions at three points off the construction's
// lines, one near the start and two far corners of the ranges; kept only
// when within the predictions' tolerance at each.
void Fitter::prepare_forms() {
    forms_.assign(terms_.size(), Form{});
    if (!quadratic_) return;
    const std::size_t n = parameters_.size();
    std::vector<double> start;
    for (const FitParameter& p : parameters_) start.push_back(p.start);
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        Form& f = forms_[t];
        std::vector<bool> declared(n, false);
        for (std::size_t i : terms_[t].quadratic_in)
            if (i < n) declared[i] = true;
        bool every = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (declared[i]) f.index.push_back(i);
            every &= declared[i] || static_cast<int>(i) == norm_index_;
        }
        if (!every || f.index.empty()) {
            f.index.clear();
            continue;
        }
        // Checks off every line of the construction: near the start, a
        // different multiple of the step for each parameter, alternating
        // in sign; and two far corners of the ranges, a tenth inside them,
        // so that the whole range a fit searches is seen.
        std::vector<double> centre, steps;
        std::vector<std::vector<double>> checks(3);
        for (std::size_t k = 0; k < f.index.size(); ++k) {
            const FitParameter& p = parameters_[f.index[k]];
            centre.push_back(p.start);
            steps.push_back(0.05 * (p.hi - p.lo));
            const double sign = k % 2 ? -1.0 : 1.0, near = p.lo + 0.1 * (p.hi - p.lo), far = p.hi - 0.1 * (p.hi - p.lo);
            checks[0].push_back(p.start + steps.back() * sign * (1.3 + 0.4 * static_cast<double>(k)));
            checks[1].push_back(sign > 0.0 ? near : far);
            checks[2].push_back(sign > 0.0 ? far : near);
        }
        auto full = [&](const std::vector<double>& a) {
            std::vector<double> v = start;
            for (std::size_t k = 0; k < a.size(); ++k) v[f.index[k]] = a[k];
            return v;
        };
        const double rtol = form_rtol(options_);
        try {
            f.form = QuadraticPrediction([&](const std::vector<double>& a) { return exact(t, full(a), rtol); }, centre,
                                         steps);
            for (const std::vector<double>& check : checks)
                f.deviation = std::max(f.deviation, relative_deviation(f.form(check), exact(t, full(check), rtol)));
        } catch (const std::runtime_error&) {
            // A prediction that does not reach the tight tolerance (the
            // quadrature reports roundoff): no form, every prediction at
            // the fit's own tolerance.
            f.deviation = std::numeric_limits<double>::infinity();
        }
        f.used = f.deviation <= options_.rtol;
    }
}

const std::vector<double>& Fitter::predicted(std::size_t term, const std::vector<double>& values) {
    if (forms_.size() != terms_.size()) prepare_forms();
    Form& f = forms_[term];
    if (f.used) {
        f.in.resize(f.index.size());
        for (std::size_t k = 0; k < f.index.size(); ++k) f.in[k] = values[f.index[k]];
        f.form.evaluate(f.in, f.out);
        return f.out;
    }
    std::vector<double> key = values;
    if (norm_index_ >= 0) key[static_cast<std::size_t>(norm_index_)] = 0.0;
    auto found = cache_[term].find(key);
    if (found != cache_[term].end()) return found->second;
    return cache_[term].emplace(std::move(key), exact(term, values)).first->second;
}

double Fitter::chi2(const std::vector<double>& values) {
    check_interrupted();
    if (progress_ && stage_total_ > 0) progress_->report(stage_, stage_done_, stage_total_);
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (!(values[i] >= parameters_[i].lo && values[i] <= parameters_[i].hi)) return inf;
    const double norm = norm_index_ >= 0 ? values[static_cast<std::size_t>(norm_index_)] : 1.0;
    double sum = 0.0;
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        std::vector<double> p = predicted(t, values);
        for (double& x : p) x *= norm;
        sum += chi2s_[t](p).chi2;
    }
    for (const ConstraintTerm& c : constraints_) {
        const double x = c.chi2(values);
        sum += std::isfinite(x) ? x : inf;
    }
    if (prior_) sum += prior_(values);
    return sum;
}

std::vector<double> Fitter::minimise(std::vector<double> start, int fixed, double* chi2_out) {
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (static_cast<int>(i) != fixed) free.push_back(i);
    if (free.empty()) {
        *chi2_out = chi2(start);
        return start;
    }
    if (free.size() == 1) {
        const std::size_t k = free[0];
        const FitParameter& p = parameters_[k];
        std::vector<double> v = start;
        auto f = [&](double x) {
            v[k] = x;
            return chi2(v);
        };
        const double x = minimise_1d(f, start[k], p.step, p.lo, p.hi, 1e-5 * p.step, chi2_out);
        start[k] = x;
        return start;
    }
    struct Context {
        Fitter* self;
        std::vector<double>* v;
        const std::vector<std::size_t>* free;
    };
    std::vector<double> v = start;
    Context ctx{this, &v, &free};
    gsl_multimin_function fn;
    fn.n = free.size();
    fn.params = &ctx;
    fn.f = [](const gsl_vector* x, void* params) {
        auto* c = static_cast<Context*>(params);
        for (std::size_t j = 0; j < c->free->size(); ++j) (*c->v)[(*c->free)[j]] = gsl_vector_get(x, j);
        const double value = c->self->chi2(*c->v);
        return std::isfinite(value) ? value : 1e300;
    };
    const numerics::Vector x = numerics::make_vector(free.size());
    const numerics::Vector steps = numerics::make_vector(free.size());
    const numerics::Simplex s = numerics::make_simplex(free.size());
    double min_step = inf;
    for (std::size_t j = 0; j < free.size(); ++j) {
        gsl_vector_set(x.get(), j, start[free[j]]);
        gsl_vector_set(steps.get(), j, parameters_[free[j]].step);
        min_step = std::min(min_step, parameters_[free[j]].step);
    }
    gsl_multimin_fminimizer_set(s.get(), &fn, x.get(), steps.get());
    for (int i = 0; i < 5000; ++i) {
        if (gsl_multimin_fminimizer_iterate(s.get()) != GSL_SUCCESS) break;
        if (gsl_multimin_test_size(gsl_multimin_fminimizer_size(s.get()), 1e-5 * min_step) == GSL_SUCCESS) break;
    }
    for (std::size_t j = 0; j < free.size(); ++j) start[free[j]] = gsl_vector_get(s->x, j);
    *chi2_out = s->fval;
    return start;
}

double Fitter::profile_at(std::size_t i, double value, const std::vector<double>& best) {
    std::vector<double> start = best;
    start[i] = value;
    double c = 0.0;
    minimise(start, static_cast<int>(i), &c);
    // With several valleys the profile is the lower of the minima reached
    // from each (a local minimisation from the best fit alone would follow
    // its own valley past the point where another one is lower).
    if (parameters_.size() > 1)
        for (const std::vector<double>& valley : valleys_) {
            std::vector<double> other = valley;
            other[i] = value;
            double c_other = 0.0;
            minimise(other, static_cast<int>(i), &c_other);
            c = std::min(c, c_other);
        }
    return c;
}

std::vector<double> Fitter::profile(std::size_t i, const std::vector<double>& at, const std::vector<double>& best,
                                    double chi2_min) {
    std::vector<double> out;
    for (double v : at) {
        stage("profile " + parameters_[i].name, static_cast<long>(out.size()), static_cast<long>(at.size()));
        out.push_back(profile_at(i, v, best) - chi2_min);
    }
    return out;
}

FitResult Fitter::fit(bool profile_errors) {
    if (forms_.size() != terms_.size()) prepare_forms();
    bool forms = false;
    for (const Form& f : forms_) forms |= f.used;
    if (!forms) return fit_once(profile_errors);
    // The best fit found through the forms, checked against the exact
    // predictions there (the ones reported).
    FitResult r = fit_once(profile_errors);
    std::vector<double> best;
    for (const ParameterResult& p : r.parameters) best.push_back(p.value);
    bool within = true;
    std::vector<std::vector<double>> at_best(terms_.size());
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        Form& f = forms_[t];
        if (!f.used) continue;
        at_best[t] = exact(t, best, form_rtol(options_));
        f.deviation = std::max(f.deviation, relative_deviation(predicted(t, best), at_best[t]));
        within &= f.deviation <= options_.rtol;
    }
    if (!within) {
        // Not a quadratic after all: every prediction computed, from the start.
        for (Form& f : forms_) f.used = false;
        return fit_once(profile_errors);
    }
    // The reported predictions are the exact ones at the best fit.
    const double norm = norm_index_ >= 0 ? best[static_cast<std::size_t>(norm_index_)] : 1.0;
    r.chi2 = 0.0;
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        TermResult& tr = r.terms[t];
        std::vector<double> p = forms_[t].used ? at_best[t] : predicted(t, best);
        for (double& x : p) x *= norm;
        const Chi2Result c = chi2s_[t](p);
        for (double& x : p) x *= c.norm;
        tr.chi2 = c.chi2;
        tr.norm = c.norm;
        tr.prediction = p;
        r.chi2 += c.chi2;
    }
    // The form-factor terms follow the datasets' in r.terms; their chi^2 is
    // the parameters' alone and stays as fit_once found it.
    for (std::size_t c = 0; c < constraints_.size(); ++c) r.chi2 += r.terms[terms_.size() + c].chi2;
    r.data_chi2 = r.chi2;
    if (prior_) r.chi2 += r.prior_chi2;
    r.p_value = r.ndf > 0 ? gsl_cdf_chisq_Q(r.chi2, r.ndf) : std::numeric_limits<double>::quiet_NaN();
    r.predictions = predictions_;
    r.evaluations = counted_ ? evaluations() : -1;
    for (const Form& f : forms_)
        if (f.used) {
            ++r.quadratic_terms;
            r.quadratic_deviation = std::max(r.quadratic_deviation, f.deviation);
        }
    return r;
}

FitResult Fitter::fit_once(bool profile_errors) {
    const std::size_t n = parameters_.size();
    std::vector<double> start;
    for (const FitParameter& p : parameters_) start.push_back(p.start);

    // The scan: the first model parameter (norm only when it is alone) at
    // `points` values spanning its range, log-spaced (m_A and norm are
    // scales), the other parameters minimised at each, from the previous
    // point's optimum.
    std::size_t k = 0;
    while (k < n && static_cast<int>(k) == norm_index_) ++k;
    if (k == n) k = 0;
    const FitParameter& scanned = parameters_[k];
    constexpr int points = 41;            // 8% steps over m_A's 0.2-5 GeV
    constexpr double refine_above = 9.0;  // Delta chi2 of a scan valley worth refining
    const bool logarithmic = scanned.lo > 0.0;
    const double span = logarithmic ? std::log(scanned.hi / scanned.lo) : scanned.hi - scanned.lo;
    auto grid_unit = [&](double x) {  // position in units of the scan's step
        return (logarithmic ? std::log(x / scanned.lo) : x - scanned.lo) / span * (points - 1);
    };
    std::vector<double> grid(points), grid_chi2(points);
    std::vector<std::vector<double>> grid_best(points);
    std::vector<double> from = start;
    for (int j = 0; j < points; ++j) {
        const double u = static_cast<double>(j) / (points - 1);
        grid[j] = j == 0            ? scanned.lo
                  : j == points - 1 ? scanned.hi
                  : logarithmic     ? scanned.lo * std::exp(u * span)
                                    : scanned.lo + u * span;
        from[k] = grid[j];
        stage("range scan", j, points);
        grid_best[j] = minimise(from, static_cast<int>(k), &grid_chi2[j]);
        if (std::isfinite(grid_chi2[j])) from = grid_best[j];
    }
    double scan_lo = inf, scan_hi = -inf;
    for (double c : grid_chi2)
        if (std::isfinite(c)) {
            scan_lo = std::min(scan_lo, c);
            scan_hi = std::max(scan_hi, c);
        }
    const std::string range = text(scanned.lo) + " to " + text(scanned.hi);
    if (!std::isfinite(scan_lo))
        throw std::runtime_error("fit: the chi2 is not finite anywhere in " + scanned.name + "'s range " + range);
    // Unchanged to rounding: the model does not depend on the parameter, or
    // the data cannot tell (no events, a zero prediction).
    if (scan_hi - scan_lo <= 1e-9 * (1.0 + std::fabs(scan_lo)))
        throw std::invalid_argument("fit: the chi2 does not depend on " + scanned.name + " (" + text(scan_lo) +
                                    " at every value from " + range + "): nothing to fit");

    // The minimum reached from the start values, then every valley of the
    // scan refined; the deepest is the result.
    double chi2_min = 0.0;
    stage("minimise", 0, 1);
    std::vector<double> best = minimise(start, -1, &chi2_min);
    struct Minimum {
        std::vector<double> values;
        double chi2;
    };
    std::vector<Minimum> others;
    auto same_valley = [&](const std::vector<double>& a, const std::vector<double>& b) {
        return std::fabs(grid_unit(a[k]) - grid_unit(b[k])) < 0.5;
    };
    std::vector<int> valleys;  // the scan's points to refine
    for (int j = 0; j < points; ++j) {
        const double c = grid_chi2[j];
        if (!std::isfinite(c) || (j > 0 && !(c < grid_chi2[j - 1])) || (j < points - 1 && !(c <= grid_chi2[j + 1])))
            continue;
        // The start's own valley (no scan point between, and none lower than
        // the start's minimum), and valleys too
        // high to come within reach of the best fit when refined (a step of
        // the scan is about 1.5 errors of m_A, a drop of ~1 in chi2 at most).
        if ((std::fabs(grid_unit(grid[j]) - grid_unit(best[k])) <= 1.0 && c >= chi2_min) || c > chi2_min + refine_above)
            continue;
        valleys.push_back(j);
    }
    for (std::size_t v = 0; v < valleys.size(); ++v) {
        const int j = valleys[v];
        stage("minimise", static_cast<long>(v) + 1, static_cast<long>(valleys.size()) + 1);
        Minimum m{{}, 0.0};
        m.values = minimise(grid_best[j], -1, &m.chi2);
        if (!std::isfinite(m.chi2) || same_valley(m.values, best)) continue;
        bool known = false;
        for (Minimum& o : others)
            if (same_valley(o.values, m.values)) {
                if (m.chi2 < o.chi2) o = m;
                known = true;
            }
        if (!known) others.push_back(m);
    }
    std::sort(others.begin(), others.end(), [](const Minimum& a, const Minimum& b) { return a.chi2 < b.chi2; });
    if (!std::isfinite(chi2_min) || (!others.empty() && others.front().chi2 < chi2_min)) {
        Minimum deeper = others.front();
        others.erase(others.begin());
        if (std::isfinite(chi2_min)) {
            others.push_back({best, chi2_min});
            std::sort(others.begin(), others.end(), [](const Minimum& a, const Minimum& b) { return a.chi2 < b.chi2; });
        }
        best = deeper.values;
        chi2_min = deeper.chi2;
    }
    if (!std::isfinite(chi2_min)) throw std::runtime_error("fit: the chi2 is not finite at " + where(best));

    FitResult r;
    r.scanned = k;
    r.profile_errors = profile_errors;
    valleys_.clear();
    for (const Minimum& m : others) {
        r.other_minima.push_back({m.values, m.chi2, m.chi2 - chi2_min});
        valleys_.push_back(m.values);
    }

    // Hessian by central differences with each parameter's step.
    const numerics::Matrix hessian = numerics::make_matrix(n, n);
    gsl_matrix* h = hessian.get();
    const long hessian_points = static_cast<long>(2 * n + 2 * n * (n - 1));
    long hessian_done = 0;
    auto at = [&](std::size_t i, double di, std::size_t j, double dj) {
        stage("Hessian", hessian_done++, hessian_points);
        std::vector<double> v = best;
        v[i] += di;
        v[j] += dj;
        return chi2(v);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double hi = parameters_[i].step;
        gsl_matrix_set(h, i, i, (at(i, hi, i, 0.0) - 2.0 * chi2_min + at(i, -hi, i, 0.0)) / (hi * hi));
        for (std::size_t j = 0; j < i; ++j) {
            const double hj = parameters_[j].step;
            const double hij =
                (at(i, hi, j, hj) - at(i, hi, j, -hj) - at(i, -hi, j, hj) + at(i, -hi, j, -hj)) / (4.0 * hi * hj);
            gsl_matrix_set(h, i, j, hij);
            gsl_matrix_set(h, j, i, hij);
        }
    }
    std::vector<double> hessian_error(n, std::numeric_limits<double>::quiet_NaN());
    bool finite = true;
    for (std::size_t i = 0; i < n * n; ++i) finite &= std::isfinite(h->data[i]);
    r.covariance.assign(n * n, std::numeric_limits<double>::quiet_NaN());
    if (finite && gsl_linalg_cholesky_decomp1(h) == GSL_SUCCESS && gsl_linalg_cholesky_invert(h) == GSL_SUCCESS) {
        for (std::size_t i = 0; i < n; ++i) hessian_error[i] = std::sqrt(2.0 * gsl_matrix_get(h, i, i));
        for (std::size_t i = 0; i < n * n; ++i) r.covariance[i] = 2.0 * gsl_matrix_get(h, i / n, i % n);
    }

    for (std::size_t i = 0; i < n; ++i) {
        const FitParameter& p = parameters_[i];
        ParameterResult pr;
        pr.name = p.name;
        pr.value = best[i];
        pr.error_hessian = hessian_error[i];
        pr.lo = p.lo;
        pr.hi = p.hi;
        if (profile_errors) {
            // Outward from the best fit in steps doubling from the Hessian
            // error, to the first point above Delta chi2 = 1 or to the edge
            // of the range; the crossing by Brent's root between.
            const double d0 = std::isfinite(hessian_error[i]) ? hessian_error[i] : p.step;
            double crossing[2];
            bool open[2];
            for (int side = 0; side < 2; ++side) {
                stage("profile " + p.name, side, 2);
                const double room = side ? p.hi - best[i] : best[i] - p.lo;
                auto g = [&](double u) {
                    const double x = side ? std::min(best[i] + u, p.hi) : std::max(best[i] - u, p.lo);
                    return profile_at(i, x, best) - chi2_min - 1.0;
                };
                double d = std::min(d0, room);
                double gd = room > 0.0 ? g(d) : -1.0;
                while (gd < 0.0 && d < room) {
                    d = std::min(2.0 * d, room);
                    gd = g(d);
                }
                open[side] = gd < 0.0;
                crossing[side] = open[side]
                                     ? std::numeric_limits<double>::quiet_NaN()
                                     : root_1d(g, 0.0, d, 1e-4 * d0,
                                               "the Delta chi2 = 1 crossing of " + p.name +
                                                   (side ? " above" : " below") + " the best fit " + text(best[i]));
            }
            pr.error_minus = crossing[0];
            pr.error_plus = crossing[1];
            pr.open_below = open[0];
            pr.open_above = open[1];
            pr.error = 0.5 * (crossing[0] + crossing[1]);
        } else {
            pr.error = pr.error_minus = pr.error_plus = std::numeric_limits<double>::quiet_NaN();
        }
        if (i == k) {
            // Separate pieces of the scan's Delta chi2 < 1 region, the best
            // fit and the other minima among the scan's points.
            std::vector<std::pair<double, double>> line;
            for (int j = 0; j < points; ++j) line.push_back({grid[j], grid_chi2[j] - chi2_min});
            line.push_back({best[k], 0.0});
            for (const OtherMinimum& m : r.other_minima) line.push_back({m.values[k], m.delta_chi2});
            std::sort(line.begin(), line.end());
            bool inside = false;
            for (const auto& point : line) {
                const bool below = point.second < 1.0;
                if (below && !inside) ++pr.pieces;
                inside = below;
            }
        }
        r.parameters.push_back(pr);
    }

    const double norm = norm_index_ >= 0 ? best[static_cast<std::size_t>(norm_index_)] : 1.0;
    int bins = 0, free_norms = 0;
    r.chi2 = 0.0;
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        TermResult tr;
        tr.dataset = terms_[t].dataset->info->name;
        tr.published = terms_[t].dataset->info->published;
        std::vector<double> p = predicted(t, best);
        for (double& x : p) x *= norm;
        const Chi2Result c = chi2s_[t](p);
        for (double& x : p) x *= c.norm;
        tr.chi2 = c.chi2;
        tr.norm = c.norm;
        tr.bins = static_cast<int>(p.size());
        tr.prediction = p;
        r.chi2 += c.chi2;
        bins += tr.bins;
        free_norms += chi2s_[t].free_normalisations();
        r.terms.push_back(std::move(tr));
    }
    for (const ConstraintTerm& c : constraints_) {
        TermResult tr;
        tr.dataset = c.name;
        tr.published = c.published;
        tr.chi2 = c.chi2(best);
        tr.bins = c.points;
        if (c.prediction) tr.prediction = c.prediction(best);
        r.chi2 += tr.chi2;
        bins += tr.bins;
        r.terms.push_back(std::move(tr));
    }
    r.data_chi2 = r.chi2;
    if (prior_) {
        r.prior_used = true;
        r.prior_width = prior_width_;
        r.prior_scale = prior_scale_;
        r.prior_effective_width = prior_effective_;
        r.prior_chi2 = prior_(best);
        r.chi2 += r.prior_chi2;
    }
    r.ndf = bins - static_cast<int>(n) - free_norms;
    r.p_value = r.ndf > 0 ? gsl_cdf_chisq_Q(r.chi2, r.ndf) : std::numeric_limits<double>::quiet_NaN();
    r.predictions = predictions_;
    r.evaluations = counted_ ? evaluations() : -1;
    return r;
}

std::string to_json(const FitResult& r) {
    std::ostringstream o;
    o << "{\n  \"parameters\": {";
    for (std::size_t i = 0; i < r.parameters.size(); ++i) {
        const ParameterResult& p = r.parameters[i];
        o << (i ? ",\n" : "\n") << "    " << quoted(p.name) << ": {\"value\": " << number(p.value)
          << ", \"error\": " << number(p.error) << ", \"error_minus\": " << number(p.error_minus)
          << ", \"error_plus\": " << number(p.error_plus) << ", \"error_hessian\": " << number(p.error_hessian)
          << ", \"lo\": " << number(p.lo) << ", \"hi\": " << number(p.hi)
          << ", \"open_below\": " << (p.open_below ? "true" : "false")
          << ", \"open_above\": " << (p.open_above ? "true" : "false")
          << ", \"pieces\": "
          // Counted on the scan, which is of one parameter: null for the others.
          << (i == r.scanned ? std::to_string(p.pieces) : std::string("null")) << "}";
    }
    o << "\n  },\n  \"chi2\": " << number(r.chi2) << ",\n  \"ndf\": " << r.ndf
      << ",\n  \"p_value\": " << number(r.p_value) << ",\n  \"datasets\": [";
    for (std::size_t t = 0; t < r.terms.size(); ++t) {
        const TermResult& tr = r.terms[t];
        o << (t ? ",\n" : "\n") << "    {\"name\": " << quoted(tr.dataset) << ", \"chi2\": " << number(tr.chi2)
          << ", \"bins\": " << tr.bins << ", \"norm\": " << number(tr.norm)
          << ", \"published\": " << quoted(tr.published) << "}";
    }
    o << "\n  ],\n  \"other_minima\": [";
    for (std::size_t m = 0; m < r.other_minima.size(); ++m) {
        const OtherMinimum& om = r.other_minima[m];
        o << (m ? ",\n" : "\n") << "    {\"values\": {";
        for (std::size_t i = 0; i < om.values.size() && i < r.parameters.size(); ++i)
            o << (i ? ", " : "") << quoted(r.parameters[i].name) << ": " << number(om.values[i]);
        o << "}, \"chi2\": " << number(om.chi2) << ", \"delta_chi2\": " << number(om.delta_chi2) << "}";
    }
    o << (r.other_minima.empty() ? "" : "\n  ") << "],\n  \"predictions\": " << r.predictions
      << ",\n  \"evaluations\": " << (r.evaluations < 0 ? std::string("null") : std::to_string(r.evaluations));
    if (r.prior_used) {
        o << ",\n  \"chi2_data\": " << number(r.data_chi2) << ",\n  \"chi2_prior\": " << number(r.prior_chi2)
          << ",\n  \"prior_width\": " << number(r.prior_width) << ",\n  \"prior_scale\": " << quoted(r.prior_scale)
          << ",\n  \"prior_effective_width\": " << number(r.prior_effective_width)
          << ",\n  \"covariance\": {\"names\": [";
        const std::size_t n = r.parameters.size();
        for (std::size_t i = 0; i < n; ++i) o << (i ? ", " : "") << quoted(r.parameters[i].name);
        o << "], \"matrix\": [";
        for (std::size_t i = 0; i < n; ++i) {
            o << (i ? ", [" : "[");
            for (std::size_t j = 0; j < n; ++j)
                o << (j ? ", " : "")
                  << number(i * n + j < r.covariance.size() ? r.covariance[i * n + j]
                                                            : std::numeric_limits<double>::quiet_NaN());
            o << "]";
        }
        o << "]}";
    }
    if (!r.profile_errors) o << ",\n  \"errors\": \"hessian\"";
    if (r.quadratic_terms > 0)
        o << ",\n  \"quadratic_forms\": {\"datasets\": " << r.quadratic_terms
          << ", \"deviation\": " << number(r.quadratic_deviation) << "}";
    for (const auto& [name, json] : r.extra_json) o << ",\n  " << quoted(name) << ": " << json;
    o << "\n}\n";
    return o.str();
}

}  // namespace confront
