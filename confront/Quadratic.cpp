/*
 * Builds a second-order polynomial, one per bin, that stands in for a costlier vector-valued
 * function of n coefficients near a chosen centre. The constructor calls the exact function at the
 * centre, one step up and down along each axis, and once per pair of axes, then turns the
 * differences into alpha_, beta_ and gamma_. After that evaluate needs only these stored arrays
 * and the centre. The free function at the end measures how far such a form lies from an exact
 * prediction.
 */
#include "qekit/confront/Quadratic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace confront {

QuadraticPrediction::QuadraticPrediction(const Exact& exact, std::vector<double> centre, std::vector<double> steps)
    : centre_(std::move(centre)) {
    const std::size_t n = centre_.size();
    if (steps.size() != n) throw std::invalid_argument("quadratic prediction: one step per coefficient");
    // Written as a negation so that a NaN step is refused too.
    for (double h : steps)
        if (!(h > 0.0)) throw std::invalid_argument("quadratic prediction: the steps must be positive");
    // An index equal to n means no shift, so at(i, h, n, 0.0) moves a single coefficient.
    auto at = [&](std::size_t i, double di, std::size_t j, double dj) {
        std::vector<double> a = centre_;
        if (i < n) a[i] += di;
        if (j < n) a[j] += dj;
        std::vector<double> p = exact(a);
        if (p.size() != alpha_.size())
            throw std::runtime_error("quadratic prediction: the predictions differ in their number of bins");
        return p;
    };
    // Must be filled before the first call of at, which compares each later prediction's size with
    // it.
    alpha_ = exact(centre_);
    const std::size_t bins = alpha_.size();
    beta_.assign(bins * n, 0.0);
    gamma_.assign(bins * n * n, 0.0);
    // N(a0 + h e_i) per i, kept for the mixed terms.
    std::vector<std::vector<double>> up(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double h = steps[i];
        up[i] = at(i, h, n, 0.0);
        const std::vector<double> down = at(i, -h, n, 0.0);
        for (std::size_t b = 0; b < bins; ++b) {
            beta_[b * n + i] = (up[i][b] - down[b]) / (2.0 * h);
            // Holds half the second derivative: for N = 3x^2 around 0 with h = 1 this is (3 - 0 +
            // 3) / 2 = 3.
            gamma_[(b * n + i) * n + i] = (up[i][b] - 2.0 * alpha_[b] + down[b]) / (2.0 * h * h);
        }
    }
    // N(a0 + h_i e_i + h_j e_j) - N(a0 + h_i e_i) - N(a0 + h_j e_j) + N(a0)
    // = 2 Gamma_ij h_i h_j.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const std::vector<double> both = at(i, steps[i], j, steps[j]);
            for (std::size_t b = 0; b < bins; ++b) {
                const double g = (both[b] - up[i][b] - up[j][b] + alpha_[b]) / (2.0 * steps[i] * steps[j]);
                gamma_[(b * n + i) * n + j] = g;
                // Both triangles are filled because evaluate sums over each ordered pair. For N =
                // xy with unit steps from 0, g is 1/2 and the two terms add up to xy.
                gamma_[(b * n + j) * n + i] = g;
            }
        }
}

void QuadraticPrediction::evaluate(const std::vector<double>& a, std::vector<double>& out) const {
    const std::size_t n = centre_.size(), bins = alpha_.size();
    if (a.size() != n) throw std::invalid_argument("quadratic prediction: wrong number of coefficients");
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = a[i] - centre_[i];
    out.resize(bins);
    for (std::size_t b = 0; b < bins; ++b) {
        double sum = alpha_[b];
        const double* beta = &beta_[b * n];
        const double* gamma = &gamma_[b * n * n];
        for (std::size_t i = 0; i < n; ++i) {
            double row = beta[i];
            for (std::size_t j = 0; j < n; ++j) row += gamma[i * n + j] * d[j];
            sum += row * d[i];
        }
        out[b] = sum;
    }
}

std::vector<double> QuadraticPrediction::operator()(const std::vector<double>& a) const {
    std::vector<double> out;
    evaluate(a, out);
    return out;
}

double relative_deviation(const std::vector<double>& form, const std::vector<double>& exact) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (form.size() != exact.size()) return inf;
    double scale = 0.0;
    for (double x : exact) {
        if (!std::isfinite(x)) return inf;
        scale = std::max(scale, std::fabs(x));
    }
    double worst = 0.0;
    for (std::size_t b = 0; b < form.size(); ++b) {
        if (!std::isfinite(form[b])) return inf;
        // The floor keeps a bin with a vanishing exact value from dominating: with scale 100, an
        // exact 0 and a form of 1e-11 give 1e-11 / 1e-10 = 0.1.
        const double size = std::max(std::fabs(exact[b]), 1e-12 * scale);
        const double diff = std::fabs(form[b] - exact[b]);
        // Must come before the size test, so that two all-zero vectors deviate by 0 and not by
        // infinity.
        if (diff == 0.0) continue;
        if (!(size > 0.0)) return inf;
        worst = std::max(worst, diff / size);
    }
    return worst;
}

}  // namespace confront
