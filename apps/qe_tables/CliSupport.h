// CliSupport.h: pieces shared by the qe_tables subcommands: usage errors,
// option validators with short messages, and grid options.
#pragma once

#include <CLI/CLI.hpp>
#include <cmath>
#include <string>

#include "Engine.h"
#include "ModelSpelling.h"
#include "qekit/compute/Validate.h"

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

// A number in a range: above (or at least) lo and at most hi.  The messages
// are short ("'x' is not a number", "5 is out of range: it must be above 0
// and at most 1"), CLI11's own print the whole double range.
CLI::Validator number_check(double lo, Bound bound, double hi = HUGE_VAL);
inline CLI::Validator number_check(const Range& range) { return number_check(range.lo, range.bound, range.hi); }

// A finite number with |x| <= limit.
CLI::Validator magnitude_check(double limit);

// A check of Validate.h as a validator: problem(text, value) on the parsed
// value, "'x' is not a number" for text that is not one.
CLI::Validator value_check(std::string (*problem)(const std::string&, double), const std::string& description);

struct GridOptions {
    double lo, hi;
    int points;
    std::string spacing;
};

Spacing spacing_of(const std::string& name);

// Throws UsageError when the grid is empty or a log grid reaches zero.
void check_grid(const GridOptions& g, const char* lo_option, const char* hi_option);

// Throws UsageError when a table of `values` values (its rows times its
// computed columns) would exceed most_table_values; `what` says how they
// multiply ("--points 100000 x 20 masses of --ma").
void check_table_size(double values, const std::string& what);

// Adds --band to a subcommand: the 1-sigma error columns of the z expansion.
CLI::Option* add_band_option(CLI::App& command, bool& band, const char* what);

// Throws UsageError when --band is asked of a model without a z-expansion
// axial form factor (its band would be zero).
void check_band(const ModelConfig& model);

// "--nuclear rfg" (names joined by " or "): the nuclear models that have a
// capability, for a refusal that points to them.
std::string nuclear_option_with(bool (*has)(const Capabilities&));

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

// An energy option: 0, or from lowest_energy to highest_energy when
// allow_zero; else lowest_energy to highest_energy.
CLI::Validator energy_check(bool allow_zero);

}  // namespace qe_tables
