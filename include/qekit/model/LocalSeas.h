// LocalSeas.h: the sea of the local Fermi gas of each target nucleus.
#pragma once

#include "qekit/model/Nucleus.h"
#include "qekit/model/Rfg.h"

namespace nucleus {

// The local Fermi gas's sea of `target` (rfg::LocalSea): its charge density
// (de Vries et al. 1987), taken as the density of the nucleons' points and
// normalised to A, at the nodes of local_fermi_shells, each with the
// isoscalar Fermi momentum hbar c (3 pi^2 rho/2)^(1/3).  Built once per
// target and kept for the life of the program (a gas points at it).
const rfg::LocalSea& local_sea(const Target& target);

}  // namespace nucleus
