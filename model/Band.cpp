#include "qekit/model/Band.h"

#include <cmath>
#include <vector>

#include "qekit/numerics/Quadrature.h"

namespace qekit {

namespace q_sub = numerics::q_substitution;

namespace {

// The model's z expansion when its coefficients have a covariance, else
// nullptr: a band of zero width follows the model's plain path.
const ZExpansion* banded(const Elastic& model) {
    const ZExpansion* z = model.axial_expansion();
    return z && z->has_covariance() ? z : nullptr;
}

}  // namespace

ValueError F_A_band(const Elastic& model, double q2) {
    const ZExpansion* z = banded(model);
    return {model.F_A(q2), z ? z->F_A_error(-q2) : 0.0};
}

ValueError dsigma_dq2_band(const Elastic& model, double q2, int isign, double e_nu) {
    const ZExpansion* z = banded(model);
    if (!z) return {model.dsigma_dq2(q2, isign, e_nu), 0.0};
    const Elastic::DsigmaSlope d = model.dsigma_dq2_slope(q2, isign, e_nu);
    return {d.value, std::fabs(d.d_dF_A) * z->F_A_error(-q2)};
}

// q2 = -Q^2 with Q = t/(1 - t) GeV: dq2 = -2 Q dQ/dt dt, dQ/dt = 1/(1-t)^2;
// integrating from q2_min down to q2_max turns the sign into +.
ValueError sigma_band(const Elastic& model, int isign, double e_nu) {
    if (e_nu <= model.e_min()) return {0.0, 0.0};
    const ZExpansion* z = banded(model);
    const double t_lo = q_sub::t_of_q2(model.q2_min(e_nu));
    const double t_hi = q_sub::t_of_q2(model.q2_max(e_nu));
    const numerics::GaussLegendre& rule = numerics::gauss_legendre(band_points);
    double sigma = 0.0;
    std::vector<double> gradient(z ? z->free().size() : 0, 0.0);
    for (int i = 0; i < band_points; ++i) {
        const auto [t, w] = rule.node(t_lo, t_hi, i);
        const double one_minus_t = 1.0 - t;
        const double Q = q_sub::q_of_t(t);
        const double jacobian = 2.0 * Q / (one_minus_t * one_minus_t);
        const double q2 = -(Q * Q);
        if (!z) {
            sigma += w * jacobian * model.dsigma_dq2(q2, isign, e_nu);
            continue;
        }
        const Elastic::DsigmaSlope d = model.dsigma_dq2_slope(q2, isign, e_nu);
        sigma += w * jacobian * d.value;
        const std::vector<double> J = z->gradient(Q * Q);
        for (std::size_t k = 0; k < J.size(); ++k) gradient[k] += w * jacobian * d.d_dF_A * J[k];
    }
    return {sigma, z ? z->propagate(gradient) : 0.0};
}

}  // namespace qekit
