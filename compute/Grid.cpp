/*
 * Turns a range and a point count into ordered samples, spaced evenly in the value, in its
 * logarithm or in t = sqrt(x)/(1 + sqrt(x)).
 */
#include "qekit/compute/Grid.h"

#include <cmath>

namespace compute {

std::vector<double> make_grid(double lo, double hi, int points, Spacing spacing) {
    std::vector<double> grid;
    if (points <= 0) return grid;
    grid.reserve(static_cast<std::size_t>(points));
    if (points == 1) {
        grid.push_back(lo);
        return grid;
    }
    // A double, so i / n below keeps its fraction: five points give f = 0, 0.25, 0.5, 0.75, 1.
    const double n = points - 1;
    for (int i = 0; i < points; ++i) {
        const double f = i / n;
        double x;
        if (spacing == Spacing::log) {
            x = std::exp(std::log(lo) + f * (std::log(hi) - std::log(lo)));
        } else if (spacing == Spacing::transfer) {
            const double t_lo = std::sqrt(lo) / (1.0 + std::sqrt(lo));
            const double t_hi = std::sqrt(hi) / (1.0 + std::sqrt(hi));
            const double t = t_lo + f * (t_hi - t_lo);
            // Inverts t: for 0 to 1 in three points the middle t is 0.25, so Q = 1/3 and x =
            // 0.111.
            const double Q = t / (1.0 - t);
            x = Q * Q;
        } else {
            x = lo + f * (hi - lo);
        }
        grid.push_back(x);
    }
    // The ends exactly as asked, whatever exp(log()) rounded them to.
    grid.front() = lo;
    grid.back() = hi;
    return grid;
}

}  // namespace compute
