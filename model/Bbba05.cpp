/*
 * Evaluates four nucleon form factors at Q2 by forming tau with that nucleon's own mass and
 * passing it to one shared ratio of polynomials.
 */
#include "qekit/model/Bbba05.h"

#include "qekit/model/NucleonConstants.h"

namespace qekit::bbba05 {

double rational(const Rational& r, double tau) {
    const double numerator = r.a[0] + tau * (r.a[1] + tau * r.a[2]);
    // The constant term is fixed at 1, so b[0] goes with tau, not tau^0, and at tau = 0 the ratio
    // is a[0].
    const double denominator = 1.0 + tau * (r.b[0] + tau * (r.b[1] + tau * (r.b[2] + tau * r.b[3])));
    return numerator / denominator;
}

double G_E_p(double Q2, const Coefficients& c) { return rational(c.G_E_p, tau_of(Q2, proton_mass)); }
double G_M_p(double Q2, const Coefficients& c) {
    return proton_moment * rational(c.G_M_p_over_mu, tau_of(Q2, proton_mass));
}
double G_E_n(double Q2, const Coefficients& c) { return rational(c.G_E_n, tau_of(Q2, neutron_mass)); }
// As for the proton, the ratio gives G_M over the moment; the signed moment restores it.
double G_M_n(double Q2, const Coefficients& c) {
    return neutron_moment * rational(c.G_M_n_over_mu, tau_of(Q2, neutron_mass));
}

}  // namespace qekit::bbba05
