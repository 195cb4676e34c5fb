// MuonInternal.h (internal to the model library): what the sources of the
// cross-sections in the muon's variables share: the gas's lowest energy
// transfer, the smooth pieces of its allowed intervals and a flux's linear
// segments below the highest energy.  GeV.
#pragma once

#include <functional>
#include <vector>

#include "qekit/model/MuonKinematics.h"

namespace qekit::detail {

// The lowest energy transfer the gas allows (GeV): omega >= 0 and, below
// omega_P = E'_F + E_B - E_F/kappa, the Pauli bound lies above E_F
// (MuonGasRegions.cpp).  The muon's T at fixed e_nu ends at
// e_nu - m - lowest_omega.
double lowest_omega(const rfg::FermiGas& gas, int isign);

// The allowed intervals of cos theta at fixed (T = fixed, e_nu) (`over_cos`)
// or of T at fixed (cos theta = fixed, e_nu), each cut where the lower end of
// the struck nucleon's energy switches between the kinematic and the Pauli
// bound (d2sigma/dT dcos bends there): pieces on which d2sigma/dT dcos is
// smooth, except that on a piece with `root` (T from 0) it goes as
// sqrt(T - lo) (MuonGasProjections.cpp).
struct SmoothPiece {
    double lo, hi;
    bool root;
};
std::vector<SmoothPiece> smooth_pieces(const rfg::FermiGas& gas, int isign, bool over_cos, double fixed, double e_nu);

// A spectral sea of several levels (removal energies) is integrated level by
// level (FermiGas::spectral_level), each a gas of one removal energy whose
// kinks are cut: the sum of f over the levels, each to rtol of its own
// value; a level's failed status counts unless its error is within rtol of
// the sum.  Empty (value 0) for a gas of one removal energy.
bool by_levels(const rfg::FermiGas& gas);
rfg::Integral sum_over_levels(const rfg::FermiGas& gas, double rtol,
                              const std::function<rfg::Integral(const rfg::FermiGas&)>& f);

// Intervals of the muon's x (cos theta at fixed T when over_cos, else T at
// fixed cos theta) cut again where a spectral sea's E limit crosses a bend
// of its S (FermiGas::bends_along, from bend_samples samples an interval):
// adaptive rules read the many small jumps of the second derivative there as
// noise.  Unchanged for a global or local gas.
constexpr int bend_samples = 128;
std::vector<rfg::Interval> cut_at_bends(const rfg::FermiGas& gas, int isign, double e_nu, bool over_cos, double fixed,
                                        const std::vector<rfg::Interval>& pieces);

// One piece of a flux below e_max: phi(E) = phi_lo + slope (E - lo) per GeV
// on [lo, hi] (the slope that of the whole piece, cut at e_max or not).
struct FluxSegment {
    double lo, hi;  // GeV
    double phi_lo, slope;
    double phi(double E) const { return phi_lo + slope * (E - lo); }
};

// The pieces of `flux` below e_max (empty ones left out) and total, the
// integral of phi over them (the trapezoid, exact for linear phi).  Throws
// std::invalid_argument when the flux has no weight below e_max.
std::vector<FluxSegment> flux_below(const std::vector<FluxPiece>& flux, double e_max, double& total);

}  // namespace qekit::detail
