// CliSupport.h: pieces shared by the qe_tables subcommands: usage errors,
// option validators with short messages, and grid options.
#pragma once

#include <CLI/CLI.hpp>
#include <cmath>
#include <string>

#include "Engine.h"

namespace qe_tables {

// A usage error found after CLI11 accepted the words of the command line:
// one line, exit status 2.
struct UsageError {
    std::string message;
};

// A failure after the command line was accepted: one line, exit status 1.
struct RunError {
    std::string message;
};

// A validator that accepts the names of a vocabulary, with its message.
CLI::Validator vocabulary_check(const Vocabulary& vocabulary);

enum class Bound { above, at_least };

// A number in a range: above (or at least) lo and at most hi.  The messages
// are short ("'x' is not a number", "5 is out of range: it must be above 0
// and at most 1"), CLI11's own print the whole double range.
CLI::Validator number_check(double lo, Bound bound, double hi = HUGE_VAL);

// A finite number with |x| <= limit.
CLI::Validator magnitude_check(double limit);

// Parses a number as the validators accept it; false when it is not one.
bool parse_number(const std::string& text, double& value);

struct GridOptions {
    double lo, hi;
    int points;
    std::string spacing;
};

Spacing spacing_of(const std::string& name);

// Throws UsageError when the grid is empty or a log grid reaches zero.
void check_grid(const GridOptions& g, const char* lo_option, const char* hi_option);

// Adds --band to a subcommand: the 1-sigma error columns of the z expansion.
CLI::Option* add_band_option(CLI::App& command, bool& band, const char* what);

// Throws UsageError when --band is asked of a model without a z-expansion
// axial form factor (its band would be zero).
void check_band(const ModelConfig& model);

// --points 1 computes at the lower end of the grid alone: refused when the
// upper end was given other than as the lower end given too (it would be
// dropped unseen) or with --plot (one point draws no curve).
struct OnePoint {
    const char* computed;   // "sigma"
    const char* lo_option;  // "--emin"
    const char* hi_option;  // "--emax"
    const char* point;      // "energy"
};
void check_one_point(const GridOptions& g, bool lo_given, bool hi_given, bool plot, const OnePoint& what);

// Adds --q2min and --q2max (GeV^2, 0 to highest_Q2) to a subcommand.
void add_q2_range_options(CLI::App& command, GridOptions& grid);

// Adds --points and --grid to a subcommand.
void add_grid_shape_options(CLI::App& command, GridOptions& grid, const char* what);

// Energies and Q2 that the model evaluates without overflow or underflow,
// and where its integrals are verified: 1e-6 to 1e6 GeV, Q2 up to 1e4 GeV^2.
constexpr double lowest_energy = 1e-6;     // GeV
constexpr double highest_energy = 1e6;     // GeV
constexpr double highest_Q2 = 1e4;         // GeV^2
constexpr double largest_coupling = 100.;  // |g_A|, |g_P factor|
constexpr double largest_mass = 100.;      // GeV, m_A and m_l
// The relativistic Fermi gas: nuclear Fermi momenta are 0.1-0.3 GeV, binding
// energies tens of MeV, kappa within a few per cent of 1.
constexpr double largest_fermi_momentum = 1.0;  // GeV
constexpr double largest_binding = 0.5;         // GeV
constexpr double largest_kappa = 2.0;
// Highest energy of --nuclear rfg: its integrals are verified up to here.
constexpr double highest_fermi_gas_energy = 100.0;  // GeV

// An energy option: 0, or from lowest_energy to highest_energy when
// allow_zero; else lowest_energy to highest_energy.
CLI::Validator energy_check(bool allow_zero);

}  // namespace qe_tables
