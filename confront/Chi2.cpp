/*
 * Scores a prediction against a measured dataset and returns chi2 together with the normalisation
 * nu applied to the prediction. A dataset object picks one of three statistics from its comparison
 * setting: Poisson counts with a free scale, independent errors with a constrained scale, or a
 * full covariance with the scale fixed at 1. The covariance is factorised once at construction, so
 * each later evaluation costs a single triangular solve. Vectors are paired by index without
 * length checks, so callers must pass predictions in bin order.
 */
#include "qekit/confront/Chi2.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_linalg.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "qekit/numerics/Gsl.h"

namespace confront {

// Setting nu to sum_n / sum_s minimises the Poisson likelihood ratio analytically. Counts {4, 0}
// with shape {1, 1} give nu = 2 and chi2 = 8 ln 2 = 5.545.
Chi2Result poisson_shape(const std::vector<double>& counts, const std::vector<double>& shape) {
    double sum_n = 0.0, sum_s = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        sum_n += counts[i];
        sum_s += shape[i];
    }
    const double inf = std::numeric_limits<double>::infinity();
    if (!(sum_s > 0.0)) return {inf, 0.0};
    const double nu = sum_n / sum_s;
    double chi2 = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double n = counts[i], p = nu * shape[i];
        if (n > 0.0) {
            // Events where none are predicted have zero likelihood; returning here also avoids
            // dividing by zero in the logarithm.
            if (!(p > 0.0)) return {inf, nu};
            chi2 += 2.0 * (p - n + n * std::log(n / p));
        } else {
            // The limit of n log(n / p) as n goes to 0 is 0, leaving only p.
            chi2 += 2.0 * p;
        }
    }
    return {chi2, nu};
}

Chi2Result diagonal_with_pull(const std::vector<double>& data, const std::vector<double>& error,
                              const std::vector<double>& prediction, double sigma_norm) {
    const double w_norm = 1.0 / (sigma_norm * sigma_norm);
    // The constraint enters as one more measurement, value 1 and prediction 1 with error
    // sigma_norm. For data 12 +- 1, prediction 10 and sigma_norm 0.1, nu = 220 / 200 = 1.1 and
    // chi2 = 1 + 1 = 2.
    double dp = w_norm, pp = w_norm;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const double w = 1.0 / (error[i] * error[i]);
        dp += data[i] * prediction[i] * w;
        pp += prediction[i] * prediction[i] * w;
    }
    const double nu = dp / pp;
    double chi2 = (nu - 1.0) * (nu - 1.0) * w_norm;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const double r = (data[i] - nu * prediction[i]) / error[i];
        chi2 += r * r;
    }
    return {chi2, nu};
}

struct CovarianceChi2::Factor {
    qekit::numerics::Matrix l;
};

CovarianceChi2::CovarianceChi2(const Matrix& covariance) : factor_(std::make_unique<Factor>()) {
    const std::size_t n = covariance.n;
    factor_->l = qekit::numerics::make_matrix(n, n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) gsl_matrix_set(factor_->l.get(), i, j, covariance(i, j));
    if (gsl_linalg_cholesky_decomp1(factor_->l.get()) != GSL_SUCCESS)
        throw std::invalid_argument("covariance matrix is not positive definite");
}

CovarianceChi2::~CovarianceChi2() = default;

double CovarianceChi2::operator()(const std::vector<double>& data, const std::vector<double>& prediction) const {
    // chi2 = |L^-1 r|^2 with C = L L^T: one triangular solve.
    const std::size_t n = data.size();
    const qekit::numerics::Vector residual = qekit::numerics::make_vector(n);
    gsl_vector* r = residual.get();
    for (std::size_t i = 0; i < n; ++i) gsl_vector_set(r, i, data[i] - prediction[i]);
    // Overwrites r with L^-1 r. CblasLower matters: the factor's upper triangle does not hold L.
    gsl_blas_dtrsv(CblasLower, CblasNoTrans, CblasNonUnit, factor_->l.get(), r);
    double chi2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) chi2 += gsl_vector_get(r, i) * gsl_vector_get(r, i);
    return chi2;
}

// Keeps a pointer, so the dataset must outlive this object.
DatasetChi2::DatasetChi2(const Dataset& dataset) : dataset_(&dataset) {
    if (dataset.info->comparison == Comparison::covariance) {
        try {
            covariance_ = std::make_shared<CovarianceChi2>(dataset.covariance);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(dataset.info->covariance_file + ": " + e.what());
        }
    }
}

Chi2Result DatasetChi2::operator()(const std::vector<double>& prediction) const {
    const Binned& d = dataset_->data;
    switch (dataset_->info->comparison) {
        case Comparison::poisson_shape:
            return poisson_shape(d.value, prediction);
        case Comparison::diagonal_with_pull:
            // Muon-cell tables keep their values and errors in cells, not in data.
            if (dataset_->info->variable == BinVariable::muon_cells) {
                const CellTable& c = dataset_->cells;
                return diagonal_with_pull(c.value, c.error, prediction, dataset_->info->normalisation_error);
            }
            return diagonal_with_pull(d.value, d.error, prediction, dataset_->info->normalisation_error);
        case Comparison::covariance:
            return {(*covariance_)(d.value, prediction), 1.0};
    }
    return {std::numeric_limits<double>::infinity(), 1.0};
}

// A pulled nu is not counted, because its penalty term offsets the extra parameter.
int DatasetChi2::free_normalisations() const { return dataset_->info->comparison == Comparison::poisson_shape ? 1 : 0; }

}  // namespace confront
