// MuonKinematics.cpp: the muon's energy, momentum and the transfer (Q2, omega)
// at (e_nu, T, cos theta), and the Jacobian of (Q2, omega) -> (T, cos theta).
// GeV, GeV^2.  The Fermi gas's allowed regions are in MuonGasRegions.cpp, its
// integrals in MuonGasIntegrals.cpp, the free nucleon's two-body muon in
// MuonFreeNucleon.cpp, the flux averages in MuonFluxAverages.cpp.
#include "qekit/model/MuonKinematics.h"

#include <cmath>

namespace qekit {

MuonKinematics muon_kinematics(double e_nu, double T, double cos_theta, double m) {
    MuonKinematics k;
    k.E_mu = T + m;
    k.p_mu = std::sqrt(T * (T + 2.0 * m));
    k.omega = e_nu - k.E_mu;
    // Q2 = 2 e_nu (E_mu - p_mu cos) - m^2 without its cancellations: with
    // E_mu - p_mu = m^2/(E_mu + p_mu) and 2 e_nu - E_mu - p_mu = 2 omega + m^2/(E_mu + p_mu),
    //   Q2 = m^2 (2 omega + m^2/(E_mu + p_mu))/(E_mu + p_mu) + 2 e_nu p_mu (1 - cos),
    // a sum of terms >= 0 for omega >= 0.  Written as the difference, a
    // forward muon of 10 GeV loses ~10 digits of its Q2 ~ m^2 omega/E_mu, and
    // the gas's lepton bound on omega (dE_mu/dQ2 ~ e_nu E_mu/m^2 there) moves
    // by more than the rounding d2sigma_dTdcos allows.
    const double s = k.E_mu + k.p_mu;
    k.Q2 = (s > 0.0 ? m * m * (2.0 * k.omega + m * m / s) / s : 0.0) + 2.0 * e_nu * k.p_mu * (1.0 - cos_theta);
    return k;
}

double jacobian_q2omega_tcos(double e_nu, double T, double m) { return 2.0 * e_nu * std::sqrt(T * (T + 2.0 * m)); }

}  // namespace qekit
