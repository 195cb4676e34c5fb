// RfgMuonNodes.cpp: the gas's d2sigma/dT dcos at one point of the muon's
// kinematics as a quadratic in the axial form factor, the one-pass form of
// qekit::d2sigma_dTdcos (MuonGasIntegrals.cpp) for the fixed rules of the
// flux- and cell-averaged predictions, which evaluate it at millions of
// points per prediction.
//
// d2sigma/dT dcos = 2 e_nu |k'| d2sigma/dQ2 domega (Q2 = 2 e_nu (E_mu - |k'|
// cos) - m^2, omega = e_nu - E_mu: dQ2/dcos = 2 e_nu |k'|, domega/dT = 1),
// and d2sigma/dQ2 domega = sum_i W_i c_i (RfgResponse.cpp) with W_i
// quadratic in F_A (responses_in_F_A, Rfg.h).
#include <cmath>

#include "RfgInternal.h"
#include "qekit/model/MuonKinematics.h"

namespace rfg {

using detail::sum_w;

AxialQuadratic FermiGas::d2sigma_dTdcos_in_F_A(double T, double cos_theta, int isign, double e_nu) const {
    AxialQuadratic out;
    if (!(T >= 0.0) || !(std::fabs(cos_theta) <= 1.0) || !(e_nu > 0.0)) return out;
    const Reaction r = reaction(isign);
    const qekit::MuonKinematics k = qekit::muon_kinematics(e_nu, T, cos_theta, r.m);
    out.Q2 = k.Q2;
    if (!(k.omega >= 0.0) || !(k.Q2 >= 0.0)) return out;
    const Interval w = omega_range(r, k.Q2, e_nu);
    // At cos theta = +-1 the point lies on the lepton bound of the omega
    // range (its largest omega at that Q2); rounding may put it a few ulp
    // beyond.
    double omega = k.omega;
    if (omega > w.hi && omega - w.hi <= 1e-12 * e_nu) omega = w.hi;
    if (w.empty() || !(omega >= w.lo && omega <= w.hi)) return out;
    const std::array<double, 5> c = d2sigma_coefficients(r, k.Q2, omega, e_nu);
    const ResponsesInFA W = nucleon_responses_in_F_A(k.Q2);
    const double jacobian = 2.0 * e_nu * k.p_mu;
    out.a = jacobian * sum_w(W.constant, c);
    out.b = jacobian * sum_w(W.linear, c);
    out.c = jacobian * sum_w(W.square, c);
    return out;
}

}  // namespace rfg
