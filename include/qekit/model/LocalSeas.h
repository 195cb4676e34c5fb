// LocalSeas.h: the sea of the local Fermi gas of each target nucleus, and the
// gas's sea of a spectral function read from a file.
#pragma once

#include "qekit/model/Nucleus.h"
#include "qekit/model/Rfg.h"
#include "qekit/model/SpectralFunction.h"

namespace nucleus {

// The local Fermi gas's sea of `target` (rfg::LocalSea): its charge density
// (de Vries et al. 1987), taken as the density of the nucleons' points and
// normalised to A, at the nodes of local_fermi_shells, each with the
// isoscalar Fermi momentum hbar c (3 pi^2 rho/2)^(1/3).  Built once per
// target and kept for the life of the program (a gas points at it).
const rfg::LocalSea& local_sea(const Target& target);

// The gas's sea (rfg::SpectralSea) of a grid file's spectral function, in
// GeV: its levels the grid's energy bins (centre E_j, width Delta E: the
// removal-energy integral is the midpoint sum over the bins), in each the
// grid's values at the momentum centres, held flat to the grid's edges as
// the file's own interpolation holds them (SpectralFunction::value), zero
// beyond; renormalised to one nucleon (rfg::spectral_norm).  Built once per
// distinct grid and kept for the life of the program (a gas points at it).
const rfg::SpectralSea& spectral_sea(const SpectralFunction& sf);

}  // namespace nucleus
