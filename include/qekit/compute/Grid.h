// Grid.h: evenly spaced grids, linear or logarithmic.
#pragma once

#include <vector>

namespace compute {

// linear: uniform in x; log: uniform in ln x; transfer: for Q2 grids,
// uniform in t = Q/(1 GeV + Q), Q = sqrt(Q2): dense at small Q2, where
// dsigma/dQ2 and the form factors bend most, and sparse in their tails.
enum class Spacing { linear, log, transfer };

// points values from lo to hi, both ends included exactly (lo alone for one
// point).  A log grid needs 0 < lo; the caller validates.
std::vector<double> make_grid(double lo, double hi, int points, Spacing spacing);

}  // namespace compute
