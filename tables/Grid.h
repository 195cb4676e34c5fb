// Grid.h: evenly spaced grids, linear or logarithmic.
#pragma once

#include <vector>

namespace qe_tables {

enum class Spacing { linear, log };

// points values from lo to hi, both ends included exactly (lo alone for one
// point).  A log grid needs 0 < lo; the caller validates.
std::vector<double> make_grid(double lo, double hi, int points, Spacing spacing);

}  // namespace qe_tables
