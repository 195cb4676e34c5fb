#include "qekit/fit/Minimise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "qekit/confront/FitSetup.h"
#include "qekit/numerics/Gsl.h"
#include "qekit/numerics/Solve.h"

namespace fit {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

namespace numerics = qekit::numerics;
using confront::significant;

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

// The scan: the parameter k at `points` values spanning its range,
// log-spaced when the range is positive (m_A and norm are scales), the other
// parameters minimised at each, from the previous point's optimum.
constexpr int scan_points = 41;       // 8% steps over m_A's 0.2-5 GeV
constexpr double refine_above = 9.0;  // Delta chi2 of a scan valley worth refining

}  // namespace

std::string where(const std::vector<Parameter>& parameters, const std::vector<double>& values) {
    std::string s;
    for (std::size_t i = 0; i < parameters.size(); ++i)
        s += (i ? ", " : "") + parameters[i].name + " = " + significant(values[i], 6);
    return s;
}

std::vector<double> local_minimum(Objective& objective, std::vector<double> start, int fixed, double* chi2_out) {
    const std::vector<Parameter>& parameters = objective.parameters();
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (static_cast<int>(i) != fixed) free.push_back(i);
    if (free.empty()) {
        *chi2_out = objective.chi2(start);
        return start;
    }
    if (free.size() == 1) {
        const std::size_t k = free[0];
        const Parameter& p = parameters[k];
        std::vector<double> v = start;
        auto f = [&](double x) {
            v[k] = x;
            return objective.chi2(v);
        };
        const double x = minimise_1d(f, start[k], p.step, p.lo, p.hi, 1e-5 * p.step, chi2_out);
        start[k] = x;
        return start;
    }
    struct Context {
        Objective* self;
        std::vector<double>* v;
        const std::vector<std::size_t>* free;
    };
    std::vector<double> v = start;
    Context ctx{&objective, &v, &free};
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
        gsl_vector_set(steps.get(), j, parameters[free[j]].step);
        min_step = std::min(min_step, parameters[free[j]].step);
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

std::size_t scanned_parameter(std::size_t n, int norm_index) {
    std::size_t k = 0;
    while (k < n && static_cast<int>(k) == norm_index) ++k;
    return k == n ? 0 : k;
}

namespace {

// The scan of parameter k over its range; throws when the chi^2 is not
// finite anywhere or does not depend on k.
void scan(Objective& objective, const std::vector<double>& start, std::size_t k, Minima& m,
          std::vector<std::vector<double>>& grid_best) {
    const Parameter& scanned = objective.parameters()[k];
    const int points = scan_points;
    const bool logarithmic = scanned.lo > 0.0;
    const double span = logarithmic ? std::log(scanned.hi / scanned.lo) : scanned.hi - scanned.lo;
    m.grid.assign(points, 0.0);
    m.grid_chi2.assign(points, 0.0);
    grid_best.assign(points, {});
    std::vector<double> from = start;
    for (int j = 0; j < points; ++j) {
        const double u = static_cast<double>(j) / (points - 1);
        m.grid[j] = j == 0            ? scanned.lo
                    : j == points - 1 ? scanned.hi
                    : logarithmic     ? scanned.lo * std::exp(u * span)
                                      : scanned.lo + u * span;
        from[k] = m.grid[j];
        objective.stage("range scan", j, points);
        grid_best[j] = local_minimum(objective, from, static_cast<int>(k), &m.grid_chi2[j]);
        if (std::isfinite(m.grid_chi2[j])) from = grid_best[j];
    }
    double scan_lo = inf, scan_hi = -inf;
    for (double c : m.grid_chi2)
        if (std::isfinite(c)) {
            scan_lo = std::min(scan_lo, c);
            scan_hi = std::max(scan_hi, c);
        }
    const std::string range = significant(scanned.lo, 6) + " to " + significant(scanned.hi, 6);
    if (!std::isfinite(scan_lo))
        throw std::runtime_error("fit: the chi2 is not finite anywhere in " + scanned.name + "'s range " + range);
    // Unchanged to rounding: the model does not depend on the parameter, or
    // the data cannot tell (no events, a zero prediction).
    if (scan_hi - scan_lo <= 1e-9 * (1.0 + std::fabs(scan_lo)))
        throw std::invalid_argument("fit: the chi2 does not depend on " + scanned.name + " (" +
                                    significant(scan_lo, 6) + " at every value from " + range + "): nothing to fit");
}

}  // namespace

Minima minimise(Objective& objective, const std::vector<double>& start, std::size_t k) {
    const Parameter& scanned = objective.parameters()[k];
    const int points = scan_points;
    const bool logarithmic = scanned.lo > 0.0;
    const double span = logarithmic ? std::log(scanned.hi / scanned.lo) : scanned.hi - scanned.lo;
    auto grid_unit = [&](double x) {  // position in units of the scan's step
        return (logarithmic ? std::log(x / scanned.lo) : x - scanned.lo) / span * (points - 1);
    };
    Minima m;
    m.scanned = k;
    std::vector<std::vector<double>> grid_best;
    scan(objective, start, k, m, grid_best);

    // The minimum reached from the start values, then every valley of the
    // scan refined; the deepest is the result.
    double chi2_min = 0.0;
    objective.stage("minimise", 0, 1);
    std::vector<double> best = local_minimum(objective, start, -1, &chi2_min);
    std::vector<Valley> others;
    auto same_valley = [&](const std::vector<double>& a, const std::vector<double>& b) {
        return std::fabs(grid_unit(a[k]) - grid_unit(b[k])) < 0.5;
    };
    std::vector<int> valleys;  // the scan's points to refine
    for (int j = 0; j < points; ++j) {
        const double c = m.grid_chi2[j];
        if (!std::isfinite(c) || (j > 0 && !(c < m.grid_chi2[j - 1])) || (j < points - 1 && !(c <= m.grid_chi2[j + 1])))
            continue;
        // The start's own valley (no scan point between, and none lower than
        // the start's minimum), and valleys too
        // high to come within reach of the best fit when refined (a step of
        // the scan is about 1.5 errors of m_A, a drop of ~1 in chi2 at most).
        if ((std::fabs(grid_unit(m.grid[j]) - grid_unit(best[k])) <= 1.0 && c >= chi2_min) ||
            c > chi2_min + refine_above)
            continue;
        valleys.push_back(j);
    }
    for (std::size_t v = 0; v < valleys.size(); ++v) {
        const int j = valleys[v];
        objective.stage("minimise", static_cast<long>(v) + 1, static_cast<long>(valleys.size()) + 1);
        Valley found{{}, 0.0};
        found.values = local_minimum(objective, grid_best[j], -1, &found.chi2);
        if (!std::isfinite(found.chi2) || same_valley(found.values, best)) continue;
        bool known = false;
        for (Valley& o : others)
            if (same_valley(o.values, found.values)) {
                if (found.chi2 < o.chi2) o = found;
                known = true;
            }
        if (!known) others.push_back(found);
    }
    const auto deeper_first = [](const Valley& a, const Valley& b) { return a.chi2 < b.chi2; };
    std::sort(others.begin(), others.end(), deeper_first);
    if (!std::isfinite(chi2_min) || (!others.empty() && others.front().chi2 < chi2_min)) {
        Valley deeper = others.front();
        others.erase(others.begin());
        if (std::isfinite(chi2_min)) {
            others.push_back({best, chi2_min});
            std::sort(others.begin(), others.end(), deeper_first);
        }
        best = deeper.values;
        chi2_min = deeper.chi2;
    }
    if (!std::isfinite(chi2_min))
        throw std::runtime_error("fit: the chi2 is not finite at " + where(objective.parameters(), best));
    m.best = std::move(best);
    m.chi2 = chi2_min;
    m.others = std::move(others);
    return m;
}

}  // namespace fit
