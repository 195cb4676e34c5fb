/*
 * Builds an n-node Gauss rule for a discrete weighted measure. The Stieltjes recurrence yields
 * coefficients that fill a symmetric tridiagonal matrix; its eigenvalues, mapped back from [0, 1],
 * become the nodes, and its eigenvectors give the weights.
 */
#include "qekit/numerics/GaussRule.h"

#include <gsl/gsl_eigen.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qekit::numerics {

GaussRule gauss_rule_of_measure(const std::vector<double>& x, const std::vector<double>& w, int n) {
    if (x.size() != w.size() || x.empty() || n < 1)
        throw std::invalid_argument("a Gauss rule needs a measure of points with weights, and n >= 1");
    const auto [lo_it, hi_it] = std::minmax_element(x.begin(), x.end());
    const double lo = *lo_it, span = *hi_it - *lo_it;
    const std::size_t m = x.size();
    // Stieltjes: p_{k+1} = (t - a_k) p_k - b_k p_{k-1}, a_k = <t p_k, p_k>/<p_k, p_k>,
    // b_k = <p_k, p_k>/<p_{k-1}, p_{k-1}>, on t = (x - lo)/span in [0, 1].
    std::vector<double> t(m), previous(m, 0.0), current(m, 1.0), a(n), b(n, 0.0);
    double mass = 0.0;
    for (std::size_t s = 0; s < m; ++s) {
        // Coinciding points have zero span; t = 0 avoids dividing by it, and the node maps back to
        // lo.
        t[s] = span > 0.0 ? (x[s] - lo) / span : 0.0;
        mass += w[s];
    }
    double norm = mass, norm_before = 0.0;
    for (int k = 0; k < n; ++k) {
        // Negated so that a NaN norm is refused too. Points 0 and 1 of weight 1 give norms 2, 0.5,
        // 0, so n = 3 throws at k = 2.
        if (!(norm > 0.0)) throw std::invalid_argument("the measure has fewer distinct points than the rule's nodes");
        double moment = 0.0;
        for (std::size_t s = 0; s < m; ++s) moment += w[s] * t[s] * current[s] * current[s];
        a[k] = moment / norm;
        if (k > 0) b[k] = norm / norm_before;
        norm_before = norm;
        norm = 0.0;
        for (std::size_t s = 0; s < m; ++s) {
            const double next = (t[s] - a[k]) * current[s] - b[k] * previous[s];
            previous[s] = current[s];
            current[s] = next;
            norm += w[s] * next * next;
        }
    }
    gsl_matrix* J = gsl_matrix_calloc(n, n);
    for (int k = 0; k < n; ++k) {
        gsl_matrix_set(J, k, k, a[k]);
        if (k + 1 < n) {
            // Both norms in this ratio passed the check above, so the root is real.
            const double off = std::sqrt(b[k + 1]);
            gsl_matrix_set(J, k, k + 1, off);
            gsl_matrix_set(J, k + 1, k, off);
        }
    }
    gsl_vector* values = gsl_vector_alloc(n);
    gsl_matrix* vectors = gsl_matrix_alloc(n, n);
    gsl_eigen_symmv_workspace* work = gsl_eigen_symmv_alloc(n);
    gsl_eigen_symmv(J, values, vectors, work);
    // gsl_eigen_symmv leaves the eigenvalues unordered; sorting moves the eigenvectors along with
    // them.
    gsl_eigen_symmv_sort(values, vectors, GSL_EIGEN_SORT_VAL_ASC);
    GaussRule rule;
    for (int j = 0; j < n; ++j) {
        // Eigenvectors have unit length, so the weights sum to mass.
        const double v = gsl_matrix_get(vectors, 0, j);
        rule.x.push_back(lo + span * gsl_vector_get(values, j));
        rule.w.push_back(mass * v * v);
    }
    gsl_eigen_symmv_free(work);
    gsl_matrix_free(vectors);
    gsl_vector_free(values);
    gsl_matrix_free(J);
    return rule;
}

}  // namespace qekit::numerics
