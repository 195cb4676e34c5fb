// Band.h: 1-sigma uncertainty bands of the axial form factor, of dsigma/dq2
// and of sigma(E) from the covariance of the z-expansion coefficients.
//
// F_A is linear in the free coefficients a_1..a_N (the others follow from
// F_A(0) = g_A and the sum rules), and dsigma/dq2 depends on them only through F_A (and F_P, which
// follows F_A).  Linear propagation gives
//   sigma^2(X) = g C g^T,  g_i = dX/da_i,
// with g_i = J_i for F_A, g_i = (d(dsigma/dq2)/dF_A) J_i for dsigma/dq2, and
// g_i = integral of (d(dsigma/dq2)/dF_A) J_i dq2 for sigma(E), the gradient
// integrated alongside sigma on the same points.
//
// Units as in Elastic.h: q2 in GeV^2 (negative), dsigma/dq2 in 1e-38 cm^2/GeV^2,
// sigma in 1e-38 cm^2.  With the dipole axial form factor, or a z expansion
// whose coefficients have no covariance, every error is 0.
#pragma once

#include "qekit/model/Elastic.h"

namespace qekit {

struct ValueError {
    double value, error;
};

// F_A(q2) and its 1-sigma error.
ValueError F_A_band(const Elastic& model, double q2);

// dsigma/dq2 and its 1-sigma error; isign -1 neutrino, +1 antineutrino.
ValueError dsigma_dq2_band(const Elastic& model, double q2, int isign, double e_nu);

// Number of Gauss-Legendre points of sigma_band.
constexpr int band_points = 64;

// sigma(e_nu) and its 1-sigma error, both by one Gauss-Legendre rule of
// band_points points over the allowed range in t = Q/(1 GeV + Q),
// Q = sqrt(-q2) (smooth there: see the adaptive rule of qe_tables).
// sigma agrees with an accurate adaptive quadrature to about 1e-11 relative
// from the threshold to 1e6 GeV (the tests hold it to 1e-9); 0 and 0 at and
// below the threshold.
ValueError sigma_band(const Elastic& model, int isign, double e_nu);

}  // namespace qekit
