/*
 * Evaluates nucleon form factors at Q2 = -q2 by forming tau with the proton or neutron mass and
 * feeding it to a rational or Galster shape.
 */
#include "qekit/model/Kelly.h"

#include "qekit/model/NucleonConstants.h"

namespace qekit::kelly {

double rational(const Rational& r, double tau) {
    // Horner form of 1 + b[0] tau + b[1] tau^2 + b[2] tau^3.
    return (1.0 + r.a1 * tau) / (1.0 + tau * (r.b[0] + tau * (r.b[1] + tau * r.b[2])));
}

double G_E_p(double Q2, const Coefficients& c) { return rational(c.G_E_p, tau_of(Q2, proton_mass)); }
double G_M_p(double Q2, const Coefficients& c) {
    return proton_moment * rational(c.G_M_p_over_mu, tau_of(Q2, proton_mass));
}
double G_M_n(double Q2, const Coefficients& c) {
    return neutron_moment * rational(c.G_M_n_over_mu, tau_of(Q2, neutron_mass));
}

// Galster shape with the standard dipole.
double G_E_n(double Q2, const Coefficients& c) {
    const double tau = tau_of(Q2, neutron_mass);
    // At Q2 = Lambda2 the base is 2, a damping of 1/4.
    const double dipole_base = 1.0 + Q2 / c.G_E_n.Lambda2;
    return c.G_E_n.A * tau / (1.0 + c.G_E_n.B * tau) / (dipole_base * dipole_base);
}

}  // namespace qekit::kelly
