#include "qekit/model/ZExpansion.h"

#include <gsl/gsl_linalg.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "qekit/numerics/Gsl.h"

namespace qekit {

namespace {

// Coefficients fixed by the conditions: a_0 and a_5..a_8.
constexpr int dependent[] = {0, 5, 6, 7, 8};
constexpr int n_conditions = 5;

// k (k-1) ... (k-n+1), the n-th z-derivative of z^k at z = 1.
double falling(int k, int n) {
    double p = 1.0;
    for (int j = 0; j < n; ++j) p *= static_cast<double>(k - j);
    return p;
}

// Row r of the conditions applied to z^k: r = 0 the value at z0, r = 1..4
// the (r-1)-th derivative at z = 1.
double condition(int r, int k, double z0) { return r == 0 ? std::pow(z0, k) : falling(k, r - 1); }

}  // namespace

ZMatrix covariance(const ZExpansionFit& fit) {
    ZMatrix c{};
    for (int i = 0; i < zexp_free; ++i)
        for (int j = 0; j < zexp_free; ++j) c[i][j] = fit.correlation[i][j] * fit.sigma[i] * fit.sigma[j];
    return c;
}

double z_of(double Q2, double t_cut, double t0) {
    const double a = std::sqrt(t_cut + Q2);
    const double b = std::sqrt(t_cut - t0);
    return (a - b) / (a + b);
}

double z_series(const ZCoefficients& a, double z) {
    double sum = a[zexp_kmax];
    for (int k = zexp_kmax - 1; k >= 0; --k) sum = sum * z + a[k];
    return sum;
}

// The five conditions M x = rhs for x = (a_0, a_5..a_8) are solved once by LU
// decomposition for six right-hand sides: the one of the given coefficients
// and, for each free a_i, minus its own column (the derivative dx/da_i).
ZExpansion::ZExpansion(const ZExpansionFit& fit, double g_A)
    : fit_(fit),
      t_cut_(fit.t_cut),
      t0_(fit.t0),
      sqrt_t_cut_t0_(std::sqrt(fit.t_cut - fit.t0)),
      a_{},
      da_{},
      cov_(qekit::covariance(fit)) {
    if (!(fit.t_cut > 0.0 && fit.t0 < fit.t_cut))
        throw std::runtime_error("z expansion: needs t_cut > 0 and t0 < t_cut");
    const ZFree& free = fit.free;
    const double z0 = z_of(0.0, t_cut_, t0_);
    const numerics::Matrix M = numerics::make_matrix(n_conditions, n_conditions);
    const numerics::Vector rhs = numerics::make_vector(n_conditions);
    const numerics::Vector x = numerics::make_vector(n_conditions);
    const numerics::Permutation perm = numerics::make_permutation(n_conditions);
    for (int r = 0; r < n_conditions; ++r)
        for (int c = 0; c < n_conditions; ++c) gsl_matrix_set(M.get(), r, c, condition(r, dependent[c], z0));
    int signum = 0;
    if (gsl_linalg_LU_decomp(M.get(), perm.get(), &signum) != 0)
        throw std::runtime_error("z expansion: the sum-rule conditions are singular");

    auto solve = [&](auto rhs_of_row) {
        for (int r = 0; r < n_conditions; ++r) gsl_vector_set(rhs.get(), r, rhs_of_row(r));
        if (gsl_linalg_LU_solve(M.get(), perm.get(), rhs.get(), x.get()) != 0)
            throw std::runtime_error("z expansion: the sum-rule conditions could not be solved");
    };

    for (int i = 0; i < zexp_free; ++i) a_[i + 1] = free[i];
    solve([&](int r) {
        double given = 0.0;
        for (int i = 0; i < zexp_free; ++i) given += condition(r, i + 1, z0) * free[i];
        return (r == 0 ? g_A : 0.0) - given;
    });
    for (int c = 0; c < n_conditions; ++c) a_[dependent[c]] = gsl_vector_get(x.get(), c);

    for (int i = 0; i < zexp_free; ++i) {
        da_[i + 1][i] = 1.0;
        solve([&](int r) { return -condition(r, i + 1, z0); });
        for (int c = 0; c < n_conditions; ++c) da_[dependent[c]][i] = gsl_vector_get(x.get(), c);
    }
}

double ZExpansion::z(double Q2) const {
    const double a = std::sqrt(t_cut_ + Q2);
    return (a - sqrt_t_cut_t0_) / (a + sqrt_t_cut_t0_);
}

ZFree ZExpansion::gradient(double Q2) const {
    const double zq = z(Q2);
    ZFree g{};
    double zk = 1.0;
    for (int k = 0; k <= zexp_kmax; ++k, zk *= zq)
        for (int i = 0; i < zexp_free; ++i) g[i] += da_[k][i] * zk;
    return g;
}

double ZExpansion::propagate(const ZFree& g) const {
    double var = 0.0;
    for (int i = 0; i < zexp_free; ++i)
        for (int j = 0; j < zexp_free; ++j) var += g[i] * cov_[i][j] * g[j];
    return std::sqrt(var > 0.0 ? var : 0.0);
}

double ZExpansion::F_A_error(double Q2) const { return propagate(gradient(Q2)); }

}  // namespace qekit
