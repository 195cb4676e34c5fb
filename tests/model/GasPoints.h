// GasPoints.h: what the tests of the gas's seas share: the dipole nucleon
// they are computed with and points over the quasi-elastic region.
#pragma once

#include <utility>
#include <vector>

#include "qekit/model/Elastic.h"

namespace gas_points {

constexpr double m_mu = 0.1056583755;  // GeV, PDG 2024

inline Elastic dipole_nucleon() {
    return Elastic("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.2723, m_mu, 1.0);
}

// Points (Q2, omega) over the quasi-elastic region at e_nu = 1 GeV, both
// sides of the peak and the Pauli-blocked corner at small Q2.
inline std::vector<std::pair<double, double>> region_points() {
    std::vector<std::pair<double, double>> out;
    for (double Q2 : {0.01, 0.05, 0.2, 0.5, 0.9})
        for (double f : {0.0, 0.2, 0.45, 0.5, 0.55, 0.8, 1.0}) {
            const double peak = Q2 / (2.0 * 0.939) + 0.03;
            out.push_back({Q2, peak * (0.4 + 1.3 * f) + 0.001});
        }
    return out;
}

}  // namespace gas_points
