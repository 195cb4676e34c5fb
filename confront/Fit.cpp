#include "Fit.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_min.h>
#include <gsl/gsl_multimin.h>
#include <gsl/gsl_roots.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace confront {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

template <class F>
double call(double x, void* p) {
    return (*static_cast<F*>(p))(x);
}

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
            *f_min = fc;
            return c;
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
    gsl_function g{&call<F>, &f};
    struct MinFree {
        void operator()(gsl_min_fminimizer* s) const { gsl_min_fminimizer_free(s); }
    };
    std::unique_ptr<gsl_min_fminimizer, MinFree> s(gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent));
    if (!s || gsl_min_fminimizer_set_with_values(s.get(), &g, b, fb, x_lo, f_lo, x_hi, f_hi) != GSL_SUCCESS)
        throw std::runtime_error("fit: cannot start the one-dimensional minimiser");
    for (int i = 0; i < 200; ++i) {
        if (gsl_min_fminimizer_iterate(s.get()) != GSL_SUCCESS) break;
        if (gsl_min_test_interval(gsl_min_fminimizer_x_lower(s.get()), gsl_min_fminimizer_x_upper(s.get()), tol, 0.0) ==
            GSL_SUCCESS)
            break;
    }
    *f_min = gsl_min_fminimizer_f_minimum(s.get());
    return gsl_min_fminimizer_x_minimum(s.get());
}

// Root of g on [a, b] with g(a) < 0 <= g(b), GSL's Brent solver to tol.
template <class F>
double root_1d(F g, double a, double b, double tol) {
    gsl_function fn{&call<F>, &g};
    struct RootFree {
        void operator()(gsl_root_fsolver* s) const { gsl_root_fsolver_free(s); }
    };
    std::unique_ptr<gsl_root_fsolver, RootFree> s(gsl_root_fsolver_alloc(gsl_root_fsolver_brent));
    if (!s || gsl_root_fsolver_set(s.get(), &fn, std::min(a, b), std::max(a, b)) != GSL_SUCCESS)
        throw std::runtime_error("fit: cannot bracket a Delta chi2 = 1 crossing");
    for (int i = 0; i < 200; ++i) {
        if (gsl_root_fsolver_iterate(s.get()) != GSL_SUCCESS) break;
        if (gsl_root_test_interval(gsl_root_fsolver_x_lower(s.get()), gsl_root_fsolver_x_upper(s.get()), tol, 0.0) ==
            GSL_SUCCESS)
            break;
    }
    return gsl_root_fsolver_root(s.get());
}

std::string number(double x) {
    if (!std::isfinite(x)) return "null";
    std::ostringstream s;
    s.precision(10);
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

Fitter::Fitter(std::vector<FitTerm> terms, std::vector<FitParameter> parameters, PredictOptions options)
    : terms_(std::move(terms)), parameters_(std::move(parameters)), options_(options), cache_(terms_.size()) {
    gsl_set_error_handler_off();
    if (terms_.empty()) throw std::invalid_argument("fit: no dataset");
    if (parameters_.empty()) throw std::invalid_argument("fit: no free parameter");
    for (const FitTerm& t : terms_) chi2s_.emplace_back(*t.dataset);
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == "norm") norm_index_ = static_cast<int>(i);
    if (norm_index_ >= 0) {
        bool constrained = false;
        for (const FitTerm& t : terms_) constrained |= t.dataset->info->comparison != Comparison::poisson_shape;
        if (!constrained)
            throw std::invalid_argument(
                "fit: norm is not a parameter of shape-only data (its normalisation is profiled already)");
    }
}

long Fitter::evaluations() const {
    long n = 0;
    for (const auto& c : counters_) n += *c;
    return n;
}

const std::vector<double>& Fitter::predicted(std::size_t term, const std::vector<double>& values) {
    std::vector<double> key = values;
    if (norm_index_ >= 0) key[static_cast<std::size_t>(norm_index_)] = 0.0;
    auto found = cache_[term].find(key);
    if (found != cache_[term].end()) return found->second;
    const CrossSection xs = terms_[term].model(values);
    if (xs.evaluations) counters_.push_back(xs.evaluations);
    ++predictions_;
    return cache_[term].emplace(std::move(key), predict(*terms_[term].dataset, xs, options_)).first->second;
}

double Fitter::chi2(const std::vector<double>& values) {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (!(values[i] >= parameters_[i].lo && values[i] <= parameters_[i].hi)) return inf;
    const double norm = norm_index_ >= 0 ? values[static_cast<std::size_t>(norm_index_)] : 1.0;
    double sum = 0.0;
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        std::vector<double> p = predicted(t, values);
        for (double& x : p) x *= norm;
        sum += chi2s_[t](p).chi2;
    }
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
    gsl_vector* x = gsl_vector_alloc(free.size());
    gsl_vector* steps = gsl_vector_alloc(free.size());
    gsl_multimin_fminimizer* s = gsl_multimin_fminimizer_alloc(gsl_multimin_fminimizer_nmsimplex2, free.size());
    if (!x || !steps || !s) throw std::runtime_error("fit: cannot allocate the minimiser");
    double min_step = inf;
    for (std::size_t j = 0; j < free.size(); ++j) {
        gsl_vector_set(x, j, start[free[j]]);
        gsl_vector_set(steps, j, parameters_[free[j]].step);
        min_step = std::min(min_step, parameters_[free[j]].step);
    }
    gsl_multimin_fminimizer_set(s, &fn, x, steps);
    for (int i = 0; i < 5000; ++i) {
        if (gsl_multimin_fminimizer_iterate(s) != GSL_SUCCESS) break;
        if (gsl_multimin_test_size(gsl_multimin_fminimizer_size(s), 1e-5 * min_step) == GSL_SUCCESS) break;
    }
    for (std::size_t j = 0; j < free.size(); ++j) start[free[j]] = gsl_vector_get(s->x, j);
    *chi2_out = s->fval;
    gsl_multimin_fminimizer_free(s);
    gsl_vector_free(steps);
    gsl_vector_free(x);
    return start;
}

double Fitter::profile_at(std::size_t i, double value, const std::vector<double>& best) {
    std::vector<double> start = best;
    start[i] = value;
    double c = 0.0;
    minimise(start, static_cast<int>(i), &c);
    return c;
}

std::vector<double> Fitter::profile(std::size_t i, const std::vector<double>& at, const std::vector<double>& best,
                                    double chi2_min) {
    std::vector<double> out;
    for (double v : at) out.push_back(profile_at(i, v, best) - chi2_min);
    return out;
}

FitResult Fitter::fit(bool profile_errors) {
    const std::size_t n = parameters_.size();
    std::vector<double> start;
    for (const FitParameter& p : parameters_) start.push_back(p.start);
    double chi2_min = 0.0;
    const std::vector<double> best = minimise(start, -1, &chi2_min);
    if (!std::isfinite(chi2_min)) throw std::runtime_error("fit: the chi2 is not finite at the minimum");

    FitResult r;
    // Hessian by central differences with each parameter's step.
    gsl_matrix* h = gsl_matrix_alloc(n, n);
    if (!h) throw std::runtime_error("fit: cannot allocate the Hessian");
    auto at = [&](std::size_t i, double di, std::size_t j, double dj) {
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
    if (finite && gsl_linalg_cholesky_decomp1(h) == GSL_SUCCESS && gsl_linalg_cholesky_invert(h) == GSL_SUCCESS)
        for (std::size_t i = 0; i < n; ++i) hessian_error[i] = std::sqrt(2.0 * gsl_matrix_get(h, i, i));
    gsl_matrix_free(h);

    for (std::size_t i = 0; i < n; ++i) {
        const FitParameter& p = parameters_[i];
        ParameterResult pr;
        pr.name = p.name;
        pr.value = best[i];
        pr.error_hessian = hessian_error[i];
        if (profile_errors) {
            const double d0 = std::isfinite(hessian_error[i]) ? hessian_error[i] : p.step;
            double crossing[2];
            for (int side = 0; side < 2; ++side) {
                const double sign = side ? 1.0 : -1.0;
                const double edge = side ? p.hi : p.lo;
                auto g = [&](double u) { return profile_at(i, best[i] + sign * u, best) - chi2_min - 1.0; };
                double d = d0;
                double gd = g(d);
                while (gd < 0.0 && std::fabs(best[i] + sign * d - edge) > 0.0) {
                    d = std::min(2.0 * d, std::fabs(edge - best[i]));
                    gd = g(d);
                }
                crossing[side] = gd < 0.0 ? inf : root_1d(g, 0.0, d, 1e-4 * d0);
            }
            pr.error_minus = crossing[0];
            pr.error_plus = crossing[1];
            pr.error = 0.5 * (crossing[0] + crossing[1]);
        } else {
            pr.error = pr.error_minus = pr.error_plus = hessian_error[i];
        }
        r.parameters.push_back(pr);
    }

    const double norm = norm_index_ >= 0 ? best[static_cast<std::size_t>(norm_index_)] : 1.0;
    int bins = 0, free_norms = 0;
    r.chi2 = 0.0;
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        TermResult tr;
        tr.dataset = terms_[t].dataset->info->name;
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
    r.ndf = bins - static_cast<int>(n) - free_norms;
    r.p_value = r.ndf > 0 ? gsl_cdf_chisq_Q(r.chi2, r.ndf) : std::numeric_limits<double>::quiet_NaN();
    r.predictions = predictions_;
    r.evaluations = evaluations();
    return r;
}

std::string to_json(const FitResult& r) {
    std::ostringstream o;
    o << "{\n  \"parameters\": {";
    for (std::size_t i = 0; i < r.parameters.size(); ++i) {
        const ParameterResult& p = r.parameters[i];
        o << (i ? ",\n" : "\n") << "    " << quoted(p.name) << ": {\"value\": " << number(p.value)
          << ", \"error\": " << number(p.error) << ", \"error_minus\": " << number(p.error_minus)
          << ", \"error_plus\": " << number(p.error_plus) << ", \"error_hessian\": " << number(p.error_hessian) << "}";
    }
    o << "\n  },\n  \"chi2\": " << number(r.chi2) << ",\n  \"ndf\": " << r.ndf
      << ",\n  \"p_value\": " << number(r.p_value) << ",\n  \"datasets\": [";
    for (std::size_t t = 0; t < r.terms.size(); ++t) {
        const TermResult& tr = r.terms[t];
        o << (t ? ",\n" : "\n") << "    {\"name\": " << quoted(tr.dataset) << ", \"chi2\": " << number(tr.chi2)
          << ", \"bins\": " << tr.bins << ", \"norm\": " << number(tr.norm) << "}";
    }
    o << "\n  ],\n  \"predictions\": " << r.predictions << ",\n  \"evaluations\": " << r.evaluations << "\n}\n";
    return o.str();
}

}  // namespace confront
