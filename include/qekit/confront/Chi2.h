// Chi2.h: the chi^2 each experiment prescribes for comparing a prediction
// with its numbers.
#pragma once

#include <memory>
#include <vector>

#include "qekit/confront/Datasets.h"

namespace confront {

// chi^2 and the normalisation factor nu by which the prediction was scaled
// at the minimum over nu (1 where nu is not profiled).
struct Chi2Result {
    double chi2;
    double norm;
};

// Event counts n_i against a prediction shape s_i (any normalisation): the
// Poisson likelihood ratio (Baker and Cousins, Nucl. Instrum. Meth. 221
// (1984) 437)
//   chi2 = 2 sum_i [p_i - n_i + n_i ln(n_i / p_i)],  p_i = nu s_i,
// with nu profiled: d chi2/d nu = 0 gives nu = sum n / sum s, and then
// sum p = sum n.  An empty bin contributes 2 p_i.  +infinity when a bin with
// events is predicted empty.
Chi2Result poisson_shape(const std::vector<double>& counts, const std::vector<double>& shape);

// Values d_i with diagonal errors sigma_i and an overall normalisation known
// to sigma_norm (relative):
//   chi2 = sum_i ((d_i - nu p_i) / sigma_i)^2 + ((nu - 1) / sigma_norm)^2,
// with nu profiled in closed form.  chi2 is a parabola in nu,
//   chi2(nu) = S_dd - 2 nu S_dp + nu^2 S_pp + (nu - 1)^2 w,
//   S_xy = sum_i x_i y_i / sigma_i^2,  w = 1/sigma_norm^2,
// so d chi2/d nu = 2 (nu S_pp - S_dp) + 2 (nu - 1) w = 0 at its one minimum
// (d2 chi2/d nu2 = 2 (S_pp + w) > 0):
//   nu = (S_dp + w) / (S_pp + w),
// which lies between 1 (the pull alone) and S_dp/S_pp (the data alone).
// MiniBooNE's tables (Phys. Rev. D 81, 092005 and D 88, 032001) are
// compared so, nu being their lambda.
Chi2Result diagonal_with_pull(const std::vector<double>& data, const std::vector<double>& error,
                              const std::vector<double>& prediction, double sigma_norm);

// (d - p)^T C^-1 (d - p) through the Cholesky factor of C (GSL), computed
// once.  Throws std::invalid_argument when C is not positive definite.
class CovarianceChi2 {
public:
    explicit CovarianceChi2(const Matrix& covariance);
    ~CovarianceChi2();
    CovarianceChi2(const CovarianceChi2&) = delete;
    CovarianceChi2& operator=(const CovarianceChi2&) = delete;
    double operator()(const std::vector<double>& data, const std::vector<double>& prediction) const;

private:
    struct Factor;
    std::unique_ptr<Factor> factor_;
};

// The comparison a dataset prescribes (DatasetInfo::comparison), on its Q2
// bins or, for a table in T_mu and cos(theta_mu), on its cells.
class DatasetChi2 {
public:
    explicit DatasetChi2(const Dataset& dataset);
    Chi2Result operator()(const std::vector<double>& prediction) const;
    // Normalisations profiled without a constraint (they cost a degree of freedom).
    int free_normalisations() const;

private:
    const Dataset* dataset_;
    std::shared_ptr<CovarianceChi2> covariance_;
};

}  // namespace confront
