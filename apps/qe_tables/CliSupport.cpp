/*
 * Turns range and name rules into CLI11 validators, which run while the command line is parsed,
 * and holds the checks that need several options at once, which run after parsing and throw
 * UsageError. A validator accepts a word by returning an empty string and refuses it by returning
 * the message. The option adders bind CLI11 straight to the caller's flag or GridOptions, so that
 * object must stay in place until parsing ends, and a grid must hold its defaults before its
 * options are added, because capture_default_str reads them at that moment.
 */
#include "CliSupport.h"

#include <sstream>

#include "qekit/compute/NuclearModels.h"

namespace qe_tables {

// The validator keeps a reference to the vocabulary, not a copy, so the vocabulary must outlive
// every option that uses it. The names joined by "|" serve as its description in the help.
CLI::Validator vocabulary_check(const Vocabulary& vocabulary) {
    std::string names;
    for (const std::string& n : vocabulary.names) names += (names.empty() ? "" : "|") + n;
    return CLI::Validator([&vocabulary](std::string& name) { return check_name(vocabulary, name); }, names);
}

CLI::Option* add_band_option(CLI::App& command, bool& band, const char* what) {
    return command.add_flag(
        "--band", band,
        std::string("Add the 1-sigma error of ") + what +
            " from the covariance of the axial z expansion (needs --axial zexp_... or a fit's --axial FILE.json)");
}

void check_band(const ModelConfig& model) {
    if (model.axial == "dipole")
        throw UsageError{
            "--band needs a z-expansion axial form factor (--axial zexp_deuterium or zexp_hydrogen): the dipole has "
            "no covariance"};
    // Tested before the general case below, which would also match a model read from a file but
    // would blame --zexp-a instead of the file.
    if (model.general_zexp() && !model.axial_source.empty() && model.zexp_cov.empty())
        throw UsageError{"--band needs a covariance of the z-expansion coefficients: " + model.axial_source +
                         " has none (its Hessian was not positive definite)"};
    if (model.general_zexp() && model.zexp_cov.empty())
        throw UsageError{
            "--band needs a covariance of the z-expansion coefficients: --axial zexp_deuterium and zexp_hydrogen "
            "have one, --axial zexp (coefficients given by --zexp-a) has none"};
}

std::string nuclear_option_with(bool (*has)(const Capabilities&)) {
    std::string names;
    for (const std::string& name : nuclear_model_names_with(has)) names += (names.empty() ? "" : " or ") + name;
    return "--nuclear " + names;
}

namespace {

// A validator that parses the text and hands it with its value to problem.
template <typename Problem>
CLI::Validator parsed(Problem problem, const std::string& description) {
    // The lambda holds its own copy of problem, so it stays valid after this function returns. The
    // value is read only once parse_number has succeeded.
    return CLI::Validator(
        [problem](std::string& text) -> std::string {
            double value;
            if (!parse_number(text, value)) return "'" + text + "' is not a number";
            return problem(text, value);
        },
        description);
}

}  // namespace

// The description follows the bounds: 1, at_least and 100000 give ">= 1, <= 100000". With hi left
// at HUGE_VAL the upper part is dropped from the help.
CLI::Validator number_check(double lo, Bound bound, double hi) {
    std::ostringstream desc;
    desc << (bound == Bound::above ? "> " : ">= ") << lo;
    if (hi != HUGE_VAL) desc << ", <= " << hi;
    const Range range{lo, bound, hi};
    return parsed([range](const std::string& text, double value) { return range_problem(text, value, range); },
                  desc.str());
}

// Does not go through parsed(), because its message for unreadable text differs: "not a finite
// number".
CLI::Validator magnitude_check(double limit) {
    std::ostringstream desc;
    desc << "|x| <= " << limit;
    return CLI::Validator(
        [limit](std::string& text) -> std::string {
            double value;
            if (!parse_number(text, value)) return "'" + text + "' is not a finite number";
            return magnitude_problem(text, value, limit);
        },
        desc.str());
}

CLI::Validator energy_check(bool allow_zero) {
    std::ostringstream desc;
    desc << (allow_zero ? "0 or " : "") << lowest_energy << " to " << highest_energy;
    return parsed(
        [allow_zero](const std::string& text, double value) { return energy_problem(text, value, allow_zero); },
        desc.str());
}

CLI::Validator value_check(std::string (*problem)(const std::string&, double), const std::string& description) {
    return parsed(problem, description);
}

Spacing spacing_of(const std::string& name) { return name == "log" ? Spacing::log : Spacing::linear; }

// A single point needs no upper end, so the order of the ends is tested from two points on, and
// equal ends are then refused. The log test holds for one point too. Both conditions are negated
// so that a NaN is refused as well.
void check_grid(const GridOptions& g, const char* lo_option, const char* hi_option) {
    if (g.points > 1 && !(g.hi > g.lo)) throw UsageError{std::string(hi_option) + " must be above " + lo_option};
    if (g.spacing == "log" && !(g.lo > 0.0))
        throw UsageError{std::string("a log grid needs ") + lo_option + " above 0"};
}

// The count is a double so that a product of two sizes cannot overflow before the test: 100000 x
// 100000 is 1e10, beyond a 32-bit integer. Exactly most_table_values is still accepted.
void check_table_size(double values, const std::string& what) {
    if (values <= static_cast<double>(most_table_values)) return;
    throw UsageError{what + " = " + number_text(values) + " values: a table holds at most " +
                     std::to_string(most_table_values) + " values; ask for fewer"};
}

void check_one_point(const GridOptions& g, bool lo_given, bool hi_given, bool plot, const OnePoint& what) {
    if (g.points != 1) return;
    // One point is the lower end: an upper end elsewhere would be dropped unseen.
    if (hi_given && !(lo_given && g.hi == g.lo))
        throw UsageError{std::string("--points 1 computes ") + what.computed + " at " + what.lo_option +
                         " alone: give " + what.hi_option + " equal to " + what.lo_option +
                         ", or leave it out, or ask for 2 or more points"};
    if (plot) throw UsageError{std::string("--plot needs 2 or more --points: one ") + what.point + " draws no curve"};
}

void add_q2_range_options(CLI::App& command, GridOptions& grid) {
    command.add_option("--q2min", grid.lo, "Lowest Q2, GeV^2")
        ->check(number_check(q2_low_range))
        ->capture_default_str();
    command.add_option("--q2max", grid.hi, "Highest Q2, GeV^2")
        ->check(number_check(q2_high_range))
        ->capture_default_str();
}

void add_grid_shape_options(CLI::App& command, GridOptions& grid, const char* what) {
    command.add_option("--points", grid.points, std::string("Number of ") + what)
        ->check(number_check(1, Bound::at_least, 100000))
        ->capture_default_str();
    command.add_option("--grid", grid.spacing, std::string(what) + " spacing")
        ->check(CLI::IsMember({"log", "linear"}))
        ->capture_default_str();
}

}  // namespace qe_tables
