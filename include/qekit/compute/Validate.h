// Validate.h: the ranges of the numbers the engine takes (energies, Q2,
// tolerances, threads), and the checks of a model configuration
// (fields/ModelRequest.h, fields/Table.h) under the names the engine's callers use.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/ConfigProblem.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/fields/Number.h"
#include "qekit/fields/Table.h"

namespace compute {

// Energies and Q2 that the model evaluates without overflow or underflow,
// and where its integrals are verified: 1e-6 to 1e6 GeV, Q2 up to 1e4 GeV^2.
constexpr double lowest_energy = 1e-6;  // GeV
constexpr double highest_energy = 1e6;  // GeV
constexpr double highest_Q2 = 1e4;      // GeV^2
using fields::largest_binding;
using fields::largest_coupling;
using fields::largest_fermi_momentum;
using fields::largest_kappa;
using fields::largest_mass;
using fields::largest_t_cut;
using fields::largest_zexp_coefficient;
// Highest energy of the Fermi gas: its integrals are verified up to here.
constexpr double highest_fermi_gas_energy = 100.0;  // GeV
// Most values one table may hold (its rows times its computed columns): a
// grid of 1e5 x 1e5 points would ask for 80 GB before the first value.
constexpr long most_table_values = 1000000;
// Most worker threads a call may ask for.
constexpr int most_threads = 1024;

using fields::Bound;
using fields::Range;

// The ranges of the engine's numbers, as both faces take them.
constexpr Range q2_low_range{0.0, Bound::at_least, highest_Q2};   // lowest Q2 of a grid or fit, GeV^2
constexpr Range q2_high_range{0.0, Bound::above, highest_Q2};     // highest Q2 of a grid or fit, GeV^2
constexpr Range fit_rtol_range{1e-12, Bound::at_least, 1e-3};     // tolerance of a fit's integrals
constexpr Range threads_range{0, Bound::at_least, most_threads};  // worker threads, 0: one per core
constexpr Range muon_T_range{0.0, Bound::at_least, 1e6};          // kinetic energy T of the muon, GeV
constexpr Range cos_theta_range{-1.0, Bound::at_least, 1.0};      // cos theta of the muon to the beam
constexpr Range prior_width_range{0.0, Bound::at_least, 1000.0};  // width of a fit's prior on z coefficients

using fields::axial_coupling_warning;
using fields::axial_masses_problem;
using fields::fermi_floor_problem;
using fields::lepton_problem;
using fields::magnitude_problem;
using fields::number_text;
using fields::parse_number;
using fields::range_problem;
using fields::zexp_coefficients;
using fields::zexp_coefficients_problem;
using fields::zexp_problem;

// An energy: 0 (when allow_zero) or lowest_energy to highest_energy GeV.
std::string energy_problem(const std::string& text, double value, bool allow_zero);

}  // namespace compute
