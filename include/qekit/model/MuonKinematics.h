// MuonKinematics.h: charged-current quasi-elastic cross-sections in the
// variables an experiment measures, the kinetic energy T and the angle
// theta of the charged lepton (the muon) to the neutrino beam.
//
// Kinematics of nu(k) + N -> mu(k') + N' with the neutrino along z, energy
// e_nu, and the muon of mass m, kinetic energy T, direction cos theta:
//   E_mu = T + m,  p_mu = sqrt(T (T + 2m)),
//   Q2 = -(k - k')^2 = 2 e_nu (E_mu - p_mu cos theta) - m^2,   omega = e_nu - E_mu.
// Jacobian of (Q2, omega) -> (T, cos theta) at fixed e_nu: with
// dE_mu/dT = 1 and dp_mu/dT = E_mu/p_mu,
//   dQ2/dT = 2 e_nu (1 - cos theta E_mu/p_mu),  dQ2/dcos = -2 e_nu p_mu,
//   domega/dT = -1,                             domega/dcos = 0,
// so |det| = |dQ2/dT domega/dcos - dQ2/dcos domega/dT| = 2 e_nu p_mu and
//   d2sigma/dT dcos = 2 e_nu p_mu d2sigma/dQ2 domega.
//
// Fermi gas (rfg::FermiGas): d2sigma/dQ2 domega is a smooth function on its
// allowed region, so d2sigma/dT dcos is one too; it is zero outside.  The
// region's edges (the nuclear band of the Fermi surface, the Pauli bound,
// omega >= 0) are solved, never sampled: at fixed cos theta the band
// condition is a quartic in x = (E_mu + p_mu)/m, at fixed T a quadratic in
// cos theta, at fixed (T, cos theta) a quadratic in e_nu (see
// MuonGasRegions.cpp); every root is then refined by Brent on the gas's own
// omega limits, so that the edges are where d2sigma_dQ2domega stops.
//
// Free nucleon (Elastic, a nucleon of mass M = qekit::m_P at rest, the mass
// its q2 limits use): the final state is two-body, so at fixed e_nu and
// cos theta the muon energy takes at most two values T_i(cos theta).  Where
// the lepton's speed in the centre-of-mass frame is below the frame's own
// (a lepton heavier than the nucleon, as the tau, or a muon within ~1 MeV
// of threshold) its lab angles fill a forward cone cos theta >= cos_edge,
// and each angle inside has two muons, a faster and a slower (in the
// centre-of-mass frame, forward and backward); elsewhere each angle has one.
// With d2sigma/dQ2 domega = dsigma/dQ2 delta(omega - Q2/(2M)), the double
// differential is
//   d2sigma/dT dcos = 2 e_nu p_mu dsigma/dQ2 delta(omega - Q2/(2M))
//                   = sum_i |dQ2/dcos|_i dsigma/dQ2 delta(T - T_i(cos theta)),
// a delta function in T, never a table value.  Its projections are:
//   dsigma/dcos = sum_i |dQ2/dcos|_i dsigma/dQ2,
//     |dQ2/dcos|_i = 2 e_nu p_mu / |1 + (e_nu/M)(1 - cos theta E_mu/p_mu)| at T_i
//   (the recoil factor is the Jacobian of the delta's argument in T: along
//   the two-body curve Q2 = 2M(e_nu - E_mu), so 2 e_nu p_mu alone would
//   overcount forward angles); it diverges as (cos - cos_edge)^(-1/2) at the
//   cone's edge, integrably, and is zero outside;
//   dsigma/dT = |dQ2/dT|_2-body dsigma/dQ2 = 2M dsigma/dQ2.
//
// Units: energies, masses and T in GeV, Q2 in GeV^2; d2sigma/dT dcos in
// 1e-38 cm^2/GeV, dsigma/dT in 1e-38 cm^2/GeV, dsigma/dcos in 1e-38 cm^2,
// per target nucleon.  isign as in Elastic: -1 neutrino, +1 antineutrino.
#pragma once

#include <functional>
#include <vector>

#include "qekit/model/Elastic.h"
#include "qekit/model/Rfg.h"

namespace qekit {

// The muon's energy, momentum and the transfer at (e_nu, T, cos theta).
struct MuonKinematics {
    double E_mu, p_mu;  // GeV
    double Q2;          // GeV^2
    double omega;       // GeV
};
MuonKinematics muon_kinematics(double e_nu, double T, double cos_theta, double m);

// |d(Q2, omega)/d(T, cos theta)| = 2 e_nu p_mu, GeV^2.
double jacobian_q2omega_tcos(double e_nu, double T, double m);

// ---------------------------------------------------------------------------
// Relativistic Fermi gas
// ---------------------------------------------------------------------------

// d2sigma/dT dcos, 1e-38 cm^2/GeV; zero outside the allowed region (also for
// T < 0, |cos theta| > 1).
double d2sigma_dTdcos(const rfg::FermiGas& gas, double T, double cos_theta, int isign, double e_nu);

// The allowed T at fixed (e_nu, cos theta): disjoint intervals, ascending
// (usually one).  Empty below threshold.
std::vector<rfg::Interval> allowed_T(const rfg::FermiGas& gas, double cos_theta, int isign, double e_nu);
// The allowed cos theta at fixed (e_nu, T), within [-1, 1].
std::vector<rfg::Interval> allowed_cos(const rfg::FermiGas& gas, double T, int isign, double e_nu);
// The neutrino energies that reach (T, cos theta), within [0, e_max].
std::vector<rfg::Interval> allowed_e_nu(const rfg::FermiGas& gas, double T, double cos_theta, int isign, double e_max);

// Single-differential projections, adaptive (GSL QAG 21) over the allowed
// intervals, each cut where the struck nucleon's lower energy bound switches
// between the kinematic and the Pauli bound (d2sigma/dT dcos bends there), to
// relative tolerance rtol:
//   dsigma/dT = int dcos d2sigma/dT dcos  (1e-38 cm^2/GeV),
//   dsigma/dcos = int dT d2sigma/dT dcos  (1e-38 cm^2).
rfg::Integral dsigma_dT(const rfg::FermiGas& gas, double T, int isign, double e_nu, double rtol = 1e-7);
rfg::Integral dsigma_dcos(const rfg::FermiGas& gas, double cos_theta, int isign, double e_nu, double rtol = 1e-7);

// A cell of the (T, cos theta) plane: T_lo <= T <= T_hi (GeV),
// cos_lo <= cos theta <= cos_hi.
struct MuonCell {
    double T_lo, T_hi, cos_lo, cos_hi;
};

// The cross-section in a cell, int_cell d2sigma/dT dcos dT dcos (1e-38 cm^2,
// not divided by the cell's area): adaptive in cos theta over [cos_lo,
// cos_hi], split where the support's edge crosses T_lo or T_hi (the ends of
// allowed_cos at those energies), and at each angle in T over the allowed
// intervals clipped to [T_lo, T_hi]; to rtol.  For a flux-folded cell, pass
// it to flux_average as f(E).
rfg::Integral sigma_in_cell(const rfg::FermiGas& gas, const MuonCell& cell, int isign, double e_nu, double rtol = 1e-7);

// ---------------------------------------------------------------------------
// Free nucleon (two-body)
// ---------------------------------------------------------------------------

// The muons of angle cos theta at e_nu (GeV): count 0 (at or below the
// threshold Elastic::e_min(), or outside the cone), 1, or 2; T[0] the
// faster, T[1] the slower (kinetic energies, GeV).
struct FreeMuons {
    int count = 0;
    double T[2] = {0.0, 0.0};
};
FreeMuons free_muons(const Elastic& nucleon, double cos_theta, double e_nu);
// The faster muon's T (free_muons(...).T[0]); NaN where there is none.
double free_T(const Elastic& nucleon, double cos_theta, double e_nu);
// cos theta of the cone's edge at e_nu: the muon's angles are cos theta >=
// it; -1 when every angle is reached; NaN at or below threshold.
double free_cone_cos(const Elastic& nucleon, double e_nu);
// The lowest neutrino energy (GeV) whose cone's edge is at cos theta, where
// the two muons of that angle first appear as one, and that muon's T (GeV);
// e_nu = +infinity where no cone's edge passes cos theta (cos <= 0, an angle
// beyond the widest cone, or a massless lepton).
struct FreeConeEdge {
    double e_nu, T, cos;  // GeV, GeV, cos theta of the edge
};
FreeConeEdge free_cone_edge(const Elastic& nucleon, double cos_theta);
// The cone's edge that carries a muon of kinetic energy T (GeV): its
// neutrino energy (+infinity where none does) and angle.
FreeConeEdge free_cone_edge_at_T(const Elastic& nucleon, double T);
// [lowest T, highest T] of the muon: the ends of Elastic's q2 range (the
// slower muon at cos 1 inside a cone, else the backward one; the forward
// one); empty at or below threshold.
rfg::Interval free_T_range(const Elastic& nucleon, double e_nu);
// dsigma/dcos (1e-38 cm^2): of one muon (`muon` 0 the faster, 1 the slower;
// 0 where it does not exist and on the cone's edge itself, a point of no
// cross-section next to which the value diverges integrably) and of both;
// dsigma/dT (1e-38 cm^2/GeV).  0 outside the allowed range and below
// threshold.
double free_dsigma_dcos_of(const Elastic& nucleon, double cos_theta, int isign, double e_nu, int muon);
double free_dsigma_dcos(const Elastic& nucleon, double cos_theta, int isign, double e_nu);
double free_dsigma_dT(const Elastic& nucleon, double T, int isign, double e_nu);
// The angle of the muon of kinetic energy T at e_nu (each T has one):
// cos theta = [E_mu (e_nu + M) - M e_nu - m^2/2] / (e_nu p_mu); outside
// [-1, 1] when no angle gives T.
double free_cos(const Elastic& nucleon, double T, double e_nu);
// The free nucleon's cross-section in a cell (1e-38 cm^2): dsigma/dT
// integrated over the T of [T_lo, T_hi] whose angle free_cos(T) lies in
// [cos_lo, cos_hi] (cut where free_cos crosses the cell's angles, at their
// muons), to relative tolerance rtol.
double free_sigma_in_cell(const Elastic& nucleon, const MuonCell& cell, int isign, double e_nu, double rtol = 1e-9);
// The neutrino energies at which the free nucleon gives a muon of kinetic
// energy T (between the forward and the backward muon), within [0, e_max].
rfg::Interval free_e_nu_range(const Elastic& nucleon, double T, double e_max);

// ---------------------------------------------------------------------------
// Flux averages
// ---------------------------------------------------------------------------

// A flux as a density per GeV (any units) on segments [e_lo, e_hi], linear
// from phi_lo to phi_hi on each; zero elsewhere.
struct FluxPiece {
    double e_lo, e_hi;      // GeV
    double phi_lo, phi_hi;  // per GeV
};

// <f> = int_0^e_max phi(E) f(E) dE / int_0^e_max phi(E) dE, f(E) integrated
// adaptively (to rtol) on each flux segment, split at `breaks` (energies
// where f is not smooth, e.g. the edges of its support).  Throws
// std::invalid_argument when the flux has no weight below e_max.
rfg::Integral flux_average(const std::vector<FluxPiece>& flux, double e_max, const std::function<double(double)>& f,
                           const std::vector<double>& breaks, double rtol);

// The flux average of the free nucleon's dsigma/dcos at cos theta (both
// muons), 1e-38 cm^2: as flux_average, each segment from the threshold or
// the energy whose cone's edge is at this angle (above which dsigma/dcos
// goes as (E - E_edge)^(-1/2)), that one in u = sqrt(E - E_edge).
rfg::Integral free_flux_averaged_dsigma_dcos(const Elastic& nucleon, const std::vector<FluxPiece>& flux, double e_max,
                                             double cos_theta, int isign, double rtol = 1e-6);

// The flux average of d2sigma/dT dcos at (T, cos theta), the energy integral
// split at the edges of allowed_e_nu; 1e-38 cm^2/GeV.
rfg::Integral flux_averaged_d2sigma_dTdcos(const rfg::FermiGas& gas, const std::vector<FluxPiece>& flux, double e_max,
                                           double T, double cos_theta, int isign, double rtol = 1e-6);

// The flux averages of the gas's projections, <dsigma/dT> at T (1e-38
// cm^2/GeV) and <dsigma/dcos> at cos theta (1e-38 cm^2), by fixed
// Gauss-Legendre rules (MuonGasProjections.cpp): the energy outside, on the
// flux's pieces cut where the allowed intervals of the inner variable change
// their layout, the inner variable on those intervals cut at the kinks of
// the struck nucleon's lower energy bound; n and 2n nodes a piece, accepted
// when within rtol, else doubled (at most 4 times; then status GSL_ETOL, the
// last difference as abserr).  Throws std::invalid_argument when the flux has
// no weight below e_max.
rfg::Integral flux_averaged_dsigma_dT(const rfg::FermiGas& gas, const std::vector<FluxPiece>& flux, double e_max,
                                      double T, int isign, double rtol = 1e-6);
rfg::Integral flux_averaged_dsigma_dcos(const rfg::FermiGas& gas, const std::vector<FluxPiece>& flux, double e_max,
                                        double cos_theta, int isign, double rtol = 1e-6);

}  // namespace qekit
