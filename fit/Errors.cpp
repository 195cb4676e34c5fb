/*
 * Estimates parameter errors around a fit's best point. hessian_errors gets symmetric errors and a
 * covariance from second differences of chi2. profile_errors takes such an error as its first step
 * outwards and searches either side for the point where chi2, minimised again by profile_at, has
 * risen by 1. delta_chi2_pieces counts the separate stretches of a scan below that rise, which
 * shows whether one pair of errors can describe the region. An error that does not exist is NaN,
 * while a solver failure throws.
 */
#include "qekit/fit/Errors.h"

#include <gsl/gsl_linalg.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "qekit/confront/FitSetup.h"
#include "qekit/numerics/Gsl.h"
#include "qekit/numerics/Solve.h"

namespace fit {

namespace {

namespace numerics = qekit::numerics;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Root of g on [a, b] with g(a) < 0 <= g(b), GSL's Brent solver to tol; NaN
// when g does not change sign there; a solver failure is an error, naming
// the crossing sought (`what`).
template <class F>
double root_1d(F g, double a, double b, double tol, const std::string& what) {
    const numerics::Root r = numerics::brent_root(g, std::min(a, b), std::max(a, b), {tol, 0.0, 200});
    if (r.status == GSL_EINVAL) return nan;  // no sign change: the caller reports no crossing
    if (r.status != GSL_SUCCESS)
        throw std::runtime_error("fit: " + what + " was not found: " + numerics::describe(r.status));
    return r.root;
}

}  // namespace

HessianErrors hessian_errors(Objective& objective, const std::vector<double>& best, double chi2_min) {
    const std::vector<Parameter>& parameters = objective.parameters();
    const std::size_t n = parameters.size();
    const numerics::Matrix hessian = numerics::make_matrix(n, n);
    gsl_matrix* h = hessian.get();
    // Two points per diagonal element and four per pair: n = 3 gives 6 + 12 = 18.
    const long hessian_points = static_cast<long>(2 * n + 2 * n * (n - 1));
    long hessian_done = 0;
    // Shifts one or two parameters in a copy of best; the diagonal passes j = i with dj = 0.
    auto at = [&](std::size_t i, double di, std::size_t j, double dj) {
        objective.stage("Hessian", hessian_done++, hessian_points);
        std::vector<double> v = best;
        v[i] += di;
        v[j] += dj;
        return objective.chi2(v);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double hi = parameters[i].step;
        gsl_matrix_set(h, i, i, (at(i, hi, i, 0.0) - 2.0 * chi2_min + at(i, -hi, i, 0.0)) / (hi * hi));
        for (std::size_t j = 0; j < i; ++j) {
            const double hj = parameters[j].step;
            const double hij =
                (at(i, hi, j, hj) - at(i, hi, j, -hj) - at(i, -hi, j, hj) + at(i, -hi, j, -hj)) / (4.0 * hi * hj);
            gsl_matrix_set(h, i, j, hij);
            gsl_matrix_set(h, j, i, hij);
        }
    }
    HessianErrors e;
    e.error.assign(n, nan);
    bool finite = true;
    for (std::size_t i = 0; i < n * n; ++i) finite &= std::isfinite(h->data[i]);
    e.covariance.assign(n * n, nan);
    // The decomposition fails unless the matrix is positive definite, as it may not be away from a
    // true minimum; errors and covariance then keep their NaN.
    if (finite && gsl_linalg_cholesky_decomp1(h) == GSL_SUCCESS && gsl_linalg_cholesky_invert(h) == GSL_SUCCESS) {
        // The factor 2 makes the error the shift that raises chi2 by 1: chi2 = 4 x^2 has second
        // derivative 8, so the error is sqrt(2 / 8) = 0.5, and 4 * 0.5^2 = 1.
        for (std::size_t i = 0; i < n; ++i) e.error[i] = std::sqrt(2.0 * gsl_matrix_get(h, i, i));
        for (std::size_t i = 0; i < n * n; ++i) e.covariance[i] = 2.0 * gsl_matrix_get(h, i / n, i % n);
    }
    return e;
}

double profile_at(Objective& objective, std::size_t i, double value, const std::vector<double>& best,
                  const std::vector<std::vector<double>>& valleys) {
    std::vector<double> start = best;
    start[i] = value;
    double c = 0.0;
    local_minimum(objective, start, static_cast<int>(i), &c);
    // With one parameter there is nothing left to vary, so other starts would give the same value.
    // Otherwise the lowest minimum counts, since the search from best may end in a higher valley.
    if (objective.parameters().size() > 1)
        for (const std::vector<double>& valley : valleys) {
            std::vector<double> other = valley;
            other[i] = value;
            double c_other = 0.0;
            local_minimum(objective, other, static_cast<int>(i), &c_other);
            c = std::min(c, c_other);
        }
    return c;
}

void profile_errors(Objective& objective, std::size_t i, const std::vector<double>& best, double chi2_min,
                    double hessian_error, const std::vector<std::vector<double>>& valleys, ParameterResult& out) {
    const Parameter& p = objective.parameters()[i];
    const double d0 = std::isfinite(hessian_error) ? hessian_error : p.step;
    double crossing[2];
    bool open[2];
    for (int side = 0; side < 2; ++side) {
        objective.stage("profile " + p.name, side, 2);
        const double room = side ? p.hi - best[i] : best[i] - p.lo;
        auto g = [&](double u) {
            const double x = side ? std::min(best[i] + u, p.hi) : std::max(best[i] - u, p.lo);
            return profile_at(objective, i, x, best, valleys) - chi2_min - 1.0;
        };
        double d = std::min(d0, room);
        // No room means that best sits on its limit; -1 then marks the side open without a call of
        // g.
        double gd = room > 0.0 ? g(d) : -1.0;
        // Doubles the step until chi2 has risen by 1 or the limit is reached: d = 0.3 with room 1
        // tries 0.3, 0.6 and 1.
        while (gd < 0.0 && d < room) {
            d = std::min(2.0 * d, room);
            gd = g(d);
        }
        open[side] = gd < 0.0;
        // g is about -1 at 0 and not negative at d, which gives the solver its sign change.
        crossing[side] = open[side]
                             ? nan
                             : root_1d(g, 0.0, d, 1e-4 * d0,
                                       "the Delta chi2 = 1 crossing of " + p.name + (side ? " above" : " below") +
                                           " the best fit " + confront::significant(best[i], 6));
    }
    out.error_minus = crossing[0];
    out.error_plus = crossing[1];
    out.open_below = open[0];
    out.open_above = open[1];
    // NaN when either side is open.
    out.error = 0.5 * (crossing[0] + crossing[1]);
}

int delta_chi2_pieces(const Minima& m, const std::vector<OtherMinimum>& others) {
    const std::size_t k = m.scanned;
    std::vector<std::pair<double, double>> line;
    for (std::size_t j = 0; j < m.grid.size(); ++j) line.push_back({m.grid[j], m.grid_chi2[j] - m.chi2});
    line.push_back({m.best[k], 0.0});
    // The other minima join the scan because a narrow one may fall between two grid points.
    for (const OtherMinimum& o : others) line.push_back({o.values[k], o.delta_chi2});
    std::sort(line.begin(), line.end());
    int pieces = 0;
    bool inside = false;
    for (const auto& point : line) {
        // A piece begins where the sorted line drops below 1: rises of 3, 0.5, 0, 2, 0.8, 4 make
        // two pieces.
        const bool below = point.second < 1.0;
        if (below && !inside) ++pieces;
        inside = below;
    }
    return pieces;
}

}  // namespace fit
