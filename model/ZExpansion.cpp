/*
 * Completes a truncated power series in z from its free coefficients, then gives its slope, its
 * gradient with respect to those coefficients and a propagated error. The main constructor does
 * all the linear algebra once: it checks the shape, solves for the dependent coefficients and
 * stores both the full set a_ and the derivatives da_. Later calls are plain sums over these.
 * F_A_error feeds gradient, which reads da_, into propagate, which folds the result with cov_.
 */
#include "qekit/model/ZExpansion.h"

#include <gsl/gsl_linalg.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "qekit/numerics/Gsl.h"

namespace qekit {

namespace {

// k (k-1) ... (k-n+1), the n-th z-derivative of z^k at z = 1.
double falling(int k, int n) {
    // For n = 0 the empty product gives 1. For n > k a factor of zero enters, as in k = 2, n = 3:
    // 2 * 1 * 0 = 0, so low powers drop out of high derivatives without a special case.
    double p = 1.0;
    for (int j = 0; j < n; ++j) p *= static_cast<double>(k - j);
    return p;
}

// Row r of the conditions applied to z^k: r = 0 the value at z0, r = 1..4
// the (r-1)-th derivative at z = 1.
double condition(int r, int k, double z0) { return r == 0 ? std::pow(z0, k) : falling(k, r - 1); }

ZExpansionShape preset_shape(const ZExpansionFit& fit) { return {fit.kmax, fit.t_cut, fit.t0, true}; }

// The fit's array can be longer than the number of free coefficients; the constructor insists on
// exactly free_count() of them, so the tail is cut here.
std::vector<double> free_of(const ZExpansionFit& fit) {
    return {fit.free.begin(), fit.free.begin() + fit.free_count()};
}

// Flattens the leading n x n block row by row, the layout that propagate indexes as cov_[i * n +
// j].
std::vector<double> covariance_of(const ZExpansionFit& fit) {
    const ZMatrix c = covariance(fit);
    const int n = fit.free_count();
    std::vector<double> flat;
    for (int i = 0; i < n; ++i) flat.insert(flat.end(), c[i].begin(), c[i].begin() + n);
    return flat;
}

}  // namespace

// Entries outside the leading n x n block stay zero. Without a published covariance it is built
// from the correlations: a correlation of 0.5 with sigmas 0.2 and 0.4 gives 0.5 * 0.2 * 0.4 =
// 0.04.
ZMatrix covariance(const ZExpansionFit& fit) {
    ZMatrix c{};
    const int n = fit.free_count();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            c[i][j] = fit.covariance_given ? fit.published_covariance[i][j]
                                           : fit.correlation[i][j] * fit.sigma[i] * fit.sigma[j];
    return c;
}

// z vanishes at Q2 = -t0, where a = b. With t_cut = 1, t0 = 0 and Q2 = 3, a = 2 and b = 1 give z =
// 1/3. Q2 below -t_cut makes the root NaN.
double z_of(double Q2, double t_cut, double t0) {
    const double a = std::sqrt(t_cut + Q2);
    const double b = std::sqrt(t_cut - t0);
    return (a - b) / (a + b);
}

// Horner's scheme over the full fixed length, so a fit with a smaller k_max needs zeros in its
// unused high coefficients.
double z_series(const ZCoefficients& a, double z) {
    double sum = a[zexp_kmax];
    for (int k = zexp_kmax - 1; k >= 0; --k) sum = sum * z + a[k];
    return sum;
}

// The vector must not be empty, since back() is read first. With one coefficient the loop is
// skipped and the constant is returned.
double z_series(const std::vector<double>& a, double z) {
    double sum = a.back();
    for (int k = static_cast<int>(a.size()) - 2; k >= 0; --k) sum = sum * z + a[k];
    return sum;
}

ZExpansion::ZExpansion(const ZExpansionFit& fit, double g_A)
    : ZExpansion(preset_shape(fit), free_of(fit), g_A, covariance_of(fit)) {}

// The conditions M x = rhs for the dependent coefficients x (a_0, and with
// the sum rules a_{k_max-3}..a_{k_max}) are solved once by LU decomposition
// for N + 1 right-hand sides: the one of the given coefficients and, for each
// free a_i, minus its own column (the derivative dx/da_i).
ZExpansion::ZExpansion(const ZExpansionShape& shape, std::vector<double> free, double g_A,
                       std::vector<double> covariance)
    : shape_(shape),
      free_(std::move(free)),
      g_A_(g_A),
      sqrt_t_cut_t0_(std::sqrt(shape.t_cut - shape.t0)),
      a_(),
      da_(),
      cov_(std::move(covariance)) {
    // This comes before the coefficient indices are formed: a k_max that is too small would make
    // the dependent and free ranges overlap or run below zero.
    if (shape.kmax < shape.smallest_kmax() || shape.kmax > zexp_largest_kmax)
        throw std::invalid_argument("z expansion: k_max " + std::to_string(shape.kmax) + " is outside " +
                                    std::to_string(shape.smallest_kmax()) + ".." + std::to_string(zexp_largest_kmax));
    const int n_free = shape.free_count();
    if (static_cast<int>(free_.size()) != n_free)
        throw std::invalid_argument("z expansion: " + std::to_string(free_.size()) + " free coefficients given, " +
                                    std::to_string(n_free) + " needed");
    // An empty covariance is accepted and means that no error is propagated.
    if (!cov_.empty() && cov_.size() != free_.size() * free_.size())
        throw std::invalid_argument("z expansion: the covariance is not " + std::to_string(n_free) + " x " +
                                    std::to_string(n_free));
    // The condition is written as a negation so that NaN parameters are rejected too. The square
    // root in the initialiser list has already run by now, but the throw discards it.
    if (!(shape.t_cut > 0.0 && shape.t0 < shape.t_cut))
        throw std::runtime_error("z expansion: needs t_cut > 0 and t0 < t_cut");

    const int n_conditions = shape.sum_rules ? 1 + zexp_sum_rule_count : 1;
    // a_0 is always dependent, and the sum rules add the highest powers. With four sum rules and
    // k_max = 8 the dependent set is 0, 5, 6, 7, 8, which leaves a_1..a_4 free.
    std::vector<int> dependent{0};
    for (int k = shape.kmax - zexp_sum_rule_count + 1; shape.sum_rules && k <= shape.kmax; ++k) dependent.push_back(k);
    const double z0 = z_of(0.0, shape.t_cut, shape.t0);
    const numerics::Matrix M = numerics::make_matrix(n_conditions, n_conditions);
    const numerics::Vector rhs = numerics::make_vector(n_conditions);
    const numerics::Vector x = numerics::make_vector(n_conditions);
    const numerics::Permutation perm = numerics::make_permutation(n_conditions);
    for (int r = 0; r < n_conditions; ++r)
        for (int c = 0; c < n_conditions; ++c) gsl_matrix_set(M.get(), r, c, condition(r, dependent[c], z0));
    int signum = 0;
    // The decomposition overwrites M with its factors, which every later solve reuses together
    // with perm.
    if (gsl_linalg_LU_decomp(M.get(), perm.get(), &signum) != 0)
        throw std::runtime_error("z expansion: the sum-rule conditions are singular");

    // rhs and x are shared between calls, so the solution must be copied out of x before the next
    // solve.
    auto solve = [&](auto rhs_of_row) {
        for (int r = 0; r < n_conditions; ++r) gsl_vector_set(rhs.get(), r, rhs_of_row(r));
        if (gsl_linalg_LU_solve(M.get(), perm.get(), rhs.get(), x.get()) != 0)
            throw std::runtime_error("z expansion: the sum-rule conditions could not be solved");
    };

    a_.assign(shape.kmax + 1, 0.0);
    da_.assign(shape.kmax + 1, std::vector<double>(n_free, 0.0));
    for (int i = 0; i < n_free; ++i) a_[i + 1] = free_[i];
    // The free terms move to the right-hand side: row 0 demands that the series equal g_A at z0,
    // the other rows that the derivatives at z = 1 vanish.
    solve([&](int r) {
        double given = 0.0;
        for (int i = 0; i < n_free; ++i) given += condition(r, i + 1, z0) * free_[i];
        return (r == 0 ? g_A : 0.0) - given;
    });
    for (int c = 0; c < n_conditions; ++c) a_[dependent[c]] = gsl_vector_get(x.get(), c);

    for (int i = 0; i < n_free; ++i) {
        // Free coefficients are independent of one another, so the other free rows keep their
        // zeros in this column. g_A is constant and drops out of the derivative.
        da_[i + 1][i] = 1.0;
        solve([&](int r) { return -condition(r, i + 1, z0); });
        for (int c = 0; c < n_conditions; ++c) da_[dependent[c]][i] = gsl_vector_get(x.get(), c);
    }
}

// The dependent coefficients depend on g_A, so a new object is solved from the same inputs and
// this one stays unchanged.
ZExpansion ZExpansion::with_g_A(double g_A) const { return ZExpansion(shape_, free_, g_A, cov_); }

double ZExpansion::z(double Q2) const {
    const double a = std::sqrt(shape_.t_cut + Q2);
    return (a - sqrt_t_cut_t0_) / (a + sqrt_t_cut_t0_);
}

// z = (a - b)/(a + b) with a = sqrt(t_cut + Q2), b = sqrt(t_cut - t0):
// dz/dQ2 = dz/da da/dQ2 = 2b/(a + b)^2 * 1/(2a) = b/(a (a + b)^2).
double ZExpansion::dF_A_dQ2(double Q2) const {
    const double a = std::sqrt(shape_.t_cut + Q2);
    const double b = sqrt_t_cut_t0_;
    const double zq = (a - b) / (a + b);
    double dF_dz = 0.0;
    // Horner's scheme for sum_k k a_k z^(k-1). For k_max = 2 it gives 2 a_2, then 2 a_2 z + a_1;
    // a_0 does not contribute.
    for (int k = shape_.kmax; k >= 1; --k) dF_dz = dF_dz * zq + k * a_[k];
    return dF_dz * b / (a * (a + b) * (a + b));
}

// The series is linear in its coefficients, so component i is sum_k (da_k/da_i) z^k, including the
// response of the dependent ones. zk carries the running power.
std::vector<double> ZExpansion::gradient(double Q2) const {
    const double zq = z(Q2);
    const std::size_t n = free_.size();
    std::vector<double> g(n, 0.0);
    double zk = 1.0;
    for (int k = 0; k <= shape_.kmax; ++k, zk *= zq)
        for (std::size_t i = 0; i < n; ++i) g[i] += da_[k][i] * zk;
    return g;
}

// Forms the variance g^T C g; g needs one entry per free coefficient.
double ZExpansion::propagate(const std::vector<double>& g) const {
    if (cov_.empty()) return 0.0;
    const std::size_t n = free_.size();
    double var = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) var += g[i] * cov_[i * n + j] * g[j];
    // Rounding can push a variance near zero slightly negative, which would otherwise turn the
    // error into NaN.
    return std::sqrt(var > 0.0 ? var : 0.0);
}

double ZExpansion::F_A_error(double Q2) const { return propagate(gradient(Q2)); }

}  // namespace qekit
