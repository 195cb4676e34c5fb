/*
 * Turns one qe_tables command line into a table, an optional plot and an exit status. run() binds
 * the options to local variables, lets CLI11 parse into them, gathers the model settings, calls
 * the builder of the chosen subcommand and writes the resulting Table as text or CSV. Single words
 * are rejected by the validators during parsing; conditions that join several options throw
 * UsageError afterwards, and both end with status 2. An unreadable data file, a plot that cannot
 * be drawn or a warning from the sigma integration gives status 1. While a table is built,
 * std::cout is redirected, and the redirection must end before the table is written.
 */
#include "Cli.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

#include "Config.h"
#include "Grid.h"
#include "Plot.h"
#include "RatioData.h"
#include "Tables.h"

namespace qe_tables {

namespace {

// A usage error found after CLI11 accepted the words of the command line.
struct UsageError {
    // Text without program name or newline; the handler in run() adds both and points to --help.
    std::string message;
};

// The model and the data reader write their rare diagnostics (a trapezoid
// refinement that runs out of stages, an unexpected keyword in a data file)
// to standard output; while tables are computed they go to standard error,
// so that standard output holds nothing but the table.
class LibraryMessagesToStderr {
public:
    // rdbuf(new) installs the buffer of std::cerr and returns the old one, so a single call both
    // redirects and saves. The buffers stay owned by their streams; this class holds a borrowed
    // pointer.
    LibraryMessagesToStderr() : saved_(std::cout.rdbuf(std::cerr.rdbuf())) {}
    // Runs on normal exit, early return and exception alike, so the redirection cannot outlast its
    // scope.
    ~LibraryMessagesToStderr() { std::cout.rdbuf(saved_); }
    // A copy would hold the same saved buffer and restore it when the copy dies, ending the
    // redirection too early.
    LibraryMessagesToStderr(const LibraryMessagesToStderr&) = delete;
    LibraryMessagesToStderr& operator=(const LibraryMessagesToStderr&) = delete;

private:
    std::streambuf* saved_;
};

// Flattens a message for a one-line report: trailing newlines and spaces are dropped first, then
// inner newlines become spaces, so "a\nb\n" gives "a b". Without the first step the final newline
// would turn into a stray space before the text appended in run().
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Wraps check_name() as a CLI11 validator, where an empty returned string means the word is
// accepted. The lambda keeps a reference to the vocabulary, so the vocabulary must outlive the
// parser that holds the validator.
CLI::Validator vocabulary_check(const Vocabulary& vocabulary) {
    std::string names;
    // The names joined as "a|b|c" become the validator's description, which the help text shows
    // beside the option.
    for (const std::string& n : vocabulary.names) names += (names.empty() ? "" : "|") + n;
    return CLI::Validator([&vocabulary](std::string& name) { return check_name(vocabulary, name); }, names);
}

// Numeric checks with short messages (CLI11's own print the whole double
// range for a word that is not a number).
enum class Bound { above, at_least };

// The lower bound is open or closed according to bound, the upper one is inclusive, and hi left at
// HUGE_VAL means no upper limit. The bounds also form the description shown in the help, for
// example "> 0" or ">= 1, <= 100000".
CLI::Validator number_check(double lo, Bound bound, double hi = HUGE_VAL) {
    std::ostringstream desc;
    desc << (bound == Bound::above ? "> " : ">= ") << lo;
    if (hi != HUGE_VAL) desc << ", <= " << hi;
    return CLI::Validator(
        [lo, bound, hi](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // The whole word must be consumed: "1.2x" stops strtod at the x and is refused, and a
            // word without any number leaves end at its start. "nan" parses but is refused here,
            // since it would fail the range test with a misleading message.
            if (text.empty() || end == text.c_str() || *end != '\0' || std::isnan(value))
                return "'" + text + "' is not a number";
            const bool low_ok = bound == Bound::above ? value > lo : value >= lo;
            // Infinity needs its own test: with hi at HUGE_VAL, "inf" or an overflowing "1e999"
            // would pass value <= hi. As an example, number_check(0.0, Bound::above) refuses "0"
            // with "0 is out of range: it must be above 0".
            if (!low_ok || !(value <= hi) || std::isinf(value)) {
                std::ostringstream msg;
                msg << text << " is out of range: it must be " << (bound == Bound::above ? "above " : "at least ")
                    << lo;
                if (hi != HUGE_VAL) msg << " and at most " << hi;
                return msg.str();
            }
            return {};
        },
        desc.str());
}

// For couplings and factors that may be zero or negative: no range, but nan, inf and overflowing
// words are refused. The empty description adds no range to the help.
CLI::Validator finite_check() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(value))
                return "'" + text + "' is not a finite number";
            return {};
        },
        "");
}

// Targets of the grid options of one subcommand. The initial values are the defaults that CLI11
// overwrites; lo and hi are in GeV for sigma and in GeV^2 for the Q2 grids.
struct GridOptions {
    double lo, hi;
    int points;
    std::string spacing;
};

// Any word other than "log" gives linear spacing, so it relies on the IsMember check of the --grid
// options to have refused other words.
Spacing spacing_of(const std::string& name) { return name == "log" ? Spacing::log : Spacing::linear; }

// Checks that need two options at once, which a validator on one option cannot see. The option
// names are passed in so that the message speaks of --emin or --q2min as the user typed it.
void check_grid(const GridOptions& g, const char* lo_option, const char* hi_option) {
    // One point needs no interval, so --points 1 with equal bounds passes; two or more points need
    // hi strictly above lo.
    if (g.points > 1 && !(g.hi > g.lo)) throw UsageError{std::string(hi_option) + " must be above " + lo_option};
    // A logarithm needs a positive start, even for one point. With the default --q2min 0, asking
    // ff for --grid log alone is therefore refused until --q2min is raised.
    if (g.spacing == "log" && !(g.lo > 0.0))
        throw UsageError{std::string("a log grid needs ") + lo_option + " above 0"};
}

}  // namespace

// Output and messages go to the streams passed in, and paths and the gnuplot command come from
// env. Returns 0 on success, 1 when something failed or warned while running, 2 for a command line
// that cannot be used.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const Environment& env) {
    CLI::App app{
        "qe_tables: tables and plots of charged-current quasi-elastic neutrino-nucleon scattering.\n"
        "Units: E in GeV, Q2 = -q2 in GeV^2, sigma in 1e-38 cm^2, dsigma/dQ2 in 1e-38 cm^2/GeV^2.",
        "qe_tables"};
    app.set_version_flag("--version", "qe_tables 1.0.0");
    // Exactly one subcommand: none at all is a parse error and ends with status 2.
    app.require_subcommand(1);
    // Model and output options may stand before or after the subcommand.
    app.fallthrough();

    // The options write straight into this object. capture_default_str() reads the values at the
    // moment an option is added, so defaults must be set before the add_option calls.
    ModelConfig config;
    // Seeded with the default mass, so there is one model when --ma is not given; values from the
    // command line replace the seed rather than add to it.
    std::vector<double> axial_masses{config.m_A};
    // Empty means --lepton was not given, and the mass then comes from lepton_mass_option.
    std::string lepton;
    double lepton_mass_option = 0.0;
    bool antineutrino = false, csv = false;
    std::string plot_file;

    app.add_option("--nuclear", config.nuclear, "Nuclear correction")
        ->check(vocabulary_check(nuclear_names()))
        ->capture_default_str()
        ->group("Model");
    app.add_option("--gep", config.gep, "G_E^p parametrization")
        ->check(vocabulary_check(gep_names()))
        ->capture_default_str()
        ->group("Model");
    app.add_option("--gen", config.gen, "G_E^n parametrization")
        ->check(vocabulary_check(gen_names()))
        ->capture_default_str()
        ->group("Model");
    app.add_option("--gmp", config.gmp, "G_M^p parametrization")
        ->check(vocabulary_check(gmp_names()))
        ->capture_default_str()
        ->group("Model");
    app.add_option("--gmn", config.gmn, "G_M^n parametrization")
        ->check(vocabulary_check(gmn_names()))
        ->capture_default_str()
        ->group("Model");
    // The delimiter splits the word before the check runs, so 0.9,1.05,1.2 is checked as three
    // numbers.
    app.add_option("--ma", axial_masses,
                   "Axial mass m_A in GeV; sigma and dsigma take several (--ma 0.9,1.05,1.2), one column each")
        ->delimiter(',')
        ->check(number_check(0.0, Bound::above))
        ->capture_default_str()
        ->group("Model");
    app.add_option("--ga", config.g_A, "Axial coupling g_A = F_A(0)")
        ->check(finite_check())
        ->capture_default_str()
        ->group("Model");
    app.add_option("--gp", config.g_P_fact, "Factor on the induced pseudoscalar form factor F_P")
        ->check(finite_check())
        ->capture_default_str()
        ->group("Model");
    auto* lepton_opt = app.add_option("--lepton", lepton, "Charged lepton: e, mu or tau (default: massless)")
                           ->check(CLI::IsMember({"e", "mu", "tau"}))
                           ->group("Model");
    auto* ml_opt = app.add_option("--ml", lepton_mass_option, "Charged-lepton mass in GeV (default 0)")
                       ->check(number_check(0.0, Bound::at_least))
                       ->group("Model");
    // Both options set the same mass, so giving both is a parse error instead of a silent choice
    // between them.
    lepton_opt->excludes(ml_opt);
    app.add_flag("--antineutrino", antineutrino, "Antineutrino scattering (isign +1) instead of neutrino")
        ->group("Model");
    app.add_flag("--csv", csv, "Comma-separated output (one header row, no comment lines)")->group("Output");
    app.add_option("--plot", plot_file, "Also draw the table with gnuplot into FILE.png or FILE.svg")
        ->type_name("FILE")
        ->group("Output");

    // sigma
    CLI::App* sigma_cmd = app.add_subcommand("sigma", "Total cross-section sigma(E) on an energy grid");
    GridOptions e_grid{0.1, 100.0, 50, "log"};
    std::string method = "adaptive";
    double rtol = 1e-6;
    int threads = 0;
    // The option is kept because its count() later tells a typed --emin from the default. No
    // default is captured for the help, since the real one depends on the threshold.
    auto* emin_opt =
        sigma_cmd->add_option("--emin", e_grid.lo, "Lowest energy, GeV (default 0.1, or the threshold when higher)")
            ->check(number_check(0.0, Bound::at_least));
    sigma_cmd->add_option("--emax", e_grid.hi, "Highest energy, GeV")
        ->check(number_check(0.0, Bound::above))
        ->capture_default_str();
    sigma_cmd->add_option("--points", e_grid.points, "Number of energies")
        ->check(number_check(1, Bound::at_least, 100000))
        ->capture_default_str();
    sigma_cmd->add_option("--grid", e_grid.spacing, "Energy spacing")
        ->check(CLI::IsMember({"log", "linear"}))
        ->capture_default_str();
    sigma_cmd
        ->add_option("--method", method,
                     "trapezoid (the model's sigma), midpoint (sigma_old), adaptive (GSL), or all three")
        ->check(CLI::IsMember({"trapezoid", "midpoint", "adaptive", "all"}))
        ->capture_default_str();
    sigma_cmd->add_option("--rtol", rtol, "Relative tolerance of the adaptive integration")
        ->check(number_check(1e-13, Bound::at_least, 0.1))
        ->capture_default_str();
    // 0 is a request for default_threads(), replaced when the SigmaRequest is filled.
    sigma_cmd->add_option("--threads", threads, "Threads for the energies (0: one per core)")
        ->check(number_check(0, Bound::at_least, 1024))
        ->capture_default_str();

    // dsigma
    CLI::App* dsigma_cmd =
        app.add_subcommand("dsigma", "Differential cross-section dsigma/dQ2 over the allowed Q2 range");
    double energy = 1.0;
    int dsigma_points = 50;
    dsigma_cmd->add_option("--energy", energy, "Neutrino energy, GeV")
        ->check(number_check(0.0, Bound::above))
        ->capture_default_str();
    // At least two points, since the table spans the allowed range from end to end.
    dsigma_cmd->add_option("--points", dsigma_points, "Number of Q2 values")
        ->check(number_check(2, Bound::at_least, 100000))
        ->capture_default_str();

    // ff
    CLI::App* ff_cmd = app.add_subcommand("ff", "Form factors on a Q2 grid");
    GridOptions ff_grid{0.0, 5.0, 51, "linear"};
    ff_cmd->add_option("--q2min", ff_grid.lo, "Lowest Q2, GeV^2")
        ->check(number_check(0.0, Bound::at_least))
        ->capture_default_str();
    ff_cmd->add_option("--q2max", ff_grid.hi, "Highest Q2, GeV^2")
        ->check(number_check(0.0, Bound::above))
        ->capture_default_str();
    ff_cmd->add_option("--points", ff_grid.points, "Number of Q2 values")
        ->check(number_check(1, Bound::at_least, 100000))
        ->capture_default_str();
    ff_cmd->add_option("--grid", ff_grid.spacing, "Q2 spacing")
        ->check(CLI::IsMember({"log", "linear"}))
        ->capture_default_str();

    // ratio
    CLI::App* ratio_cmd = app.add_subcommand(
        "ratio", "mu_p G_E^p/G_M^p of every proton parametrization, with the measurements a plot list names");
    GridOptions ratio_grid{0.0, 10.0, 101, "linear"};
    // Copies, because the options may overwrite them while env is const.
    std::string data_file = env.data_file, plot_list = env.plot_list;
    ratio_cmd->add_option("--q2min", ratio_grid.lo, "Lowest Q2, GeV^2")
        ->check(number_check(0.0, Bound::at_least))
        ->capture_default_str();
    ratio_cmd->add_option("--q2max", ratio_grid.hi, "Highest Q2, GeV^2")
        ->check(number_check(0.0, Bound::above))
        ->capture_default_str();
    ratio_cmd->add_option("--points", ratio_grid.points, "Number of Q2 values")
        ->check(number_check(1, Bound::at_least, 100000))
        ->capture_default_str();
    ratio_cmd->add_option("--grid", ratio_grid.spacing, "Q2 spacing")
        ->check(CLI::IsMember({"log", "linear"}))
        ->capture_default_str();
    // The path is not tested during parsing; a file that cannot be read shows up in data.error and
    // gives status 1, not the usage status 2.
    ratio_cmd->add_option("--data", data_file, "Ratio data file")->type_name("FILE")->capture_default_str();
    ratio_cmd->add_option("--plot-list", plot_list, "Plot list: the experiments to show, one name a line")
        ->type_name("FILE")
        ->capture_default_str();

    // CLI11 reports help and version requests as exceptions derived from ParseError. Their
    // handlers must stand before the general one, or --help would end as an error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "qe_tables: " << one_line(e.what()) << " (see qe_tables --help)\n";
        return 2;
    }

    // Declared outside the try block because they are written after it, once std::cout has its own
    // buffer back.
    Table table;
    std::vector<std::string> warnings;
    try {
        // The exclusion above guarantees that at most one of the two options was typed, so testing
        // the name is enough to choose the source of the mass.
        if (!lepton.empty()) {
            config.lepton = lepton;
            config.m_l = lepton_mass(lepton);
        } else {
            config.m_l = lepton_mass_option;
        }
        config.isign = antineutrino ? +1 : -1;
        // An empty plot_format() means the ending is not supported. Testing it here refuses the
        // command before a long computation rather than after it.
        if (!plot_file.empty() && plot_format(plot_file).empty())
            throw UsageError{"--plot: '" + plot_file + "' must end in .png or .svg"};
        const bool several_masses = axial_masses.size() > 1;
        if (several_masses && !sigma_cmd->parsed() && !dsigma_cmd->parsed())
            throw UsageError{"--ma takes several values only for sigma and dsigma"};
        // The model stops the process at the first unknown name; the CLI
        // validators have caught them already, this repeats it for any path
        // that bypasses them.
        if (const std::string message = config.check(); !message.empty()) throw UsageError{message};
        std::vector<ModelConfig> models;
        // Each model is a copy of config that differs in m_A alone. The order of --ma is kept, and
        // with it the order of the models handed to sigma and dsigma.
        for (double m_A : axial_masses) {
            ModelConfig m = config;
            m.m_A = m_A;
            models.push_back(m);
        }
        if (!plot_file.empty() && find_program(env.gnuplot).empty()) {
            // Known before any computing: no plot can be drawn.
            err << "qe_tables: cannot draw " << plot_file << ": " << env.gnuplot
                << " not found (Debian package gnuplot-nox)\n";
            return 1;
        }

        // Lives until the end of the try block. The table is written below it, so when out is
        // std::cout the rows reach standard output and not the redirected stream.
        LibraryMessagesToStderr redirect;
        if (sigma_cmd->parsed()) {
            const double threshold = config.make_elastic().e_min();
            // Raises the default start only: with a threshold of 3.5 GeV the default 0.1 becomes
            // 3.5, while a typed --emin is left as given.
            if (emin_opt->count() == 0) e_grid.lo = std::max(e_grid.lo, threshold);
            // Must follow the raise, so that an --emax below the threshold is refused: 2 against a
            // raised start of 3.5 fails, though it would pass against 0.1.
            check_grid(e_grid, "--emin", "--emax");
            SigmaRequest request;
            request.models = models;
            if (method == "all")
                request.methods = {Method::trapezoid, Method::midpoint, Method::adaptive};
            else if (method == "trapezoid")
                request.methods = {Method::trapezoid};
            else if (method == "midpoint")
                request.methods = {Method::midpoint};
            else
                request.methods = {Method::adaptive};
            request.e_min = e_grid.lo;
            request.e_max = e_grid.hi;
            request.points = e_grid.points;
            request.spacing = spacing_of(e_grid.spacing);
            request.rtol = rtol;
            request.threads = threads == 0 ? default_threads() : threads;
            Progress progress(env.progress, "qe_tables sigma");
            SigmaOutcome outcome = build_sigma_table(request, &progress);
            table = std::move(outcome.table);
            warnings = std::move(outcome.warnings);
        } else if (dsigma_cmd->parsed()) {
            const double threshold = config.make_elastic().e_min();
            // At the threshold itself the allowed Q2 range shrinks to a point, so equality is
            // refused too.
            if (!(energy > threshold)) {
                std::ostringstream msg;
                // With the default six digits, 0.11012341 and 0.11012342 would both print as
                // 0.110123 and the message would contradict itself.
                msg.precision(10);
                msg << "--energy " << energy << " GeV is not above the threshold " << threshold << " GeV";
                throw UsageError{msg.str()};
            }
            table = build_dsigma_table(models, energy, dsigma_points);
        } else if (ff_cmd->parsed()) {
            check_grid(ff_grid, "--q2min", "--q2max");
            table =
                build_ff_table(config, make_grid(ff_grid.lo, ff_grid.hi, ff_grid.points, spacing_of(ff_grid.spacing)));
        } else if (ratio_cmd->parsed()) {
            check_grid(ratio_grid, "--q2min", "--q2max");
            RatioData data = read_ratio_data(data_file, plot_list);
            // Returning from here still runs the destructor of redirect.
            if (!data.error.empty()) {
                err << "qe_tables: " << data.error << '\n';
                return 1;
            }
            // Names without data are reported directly and not added to warnings, so the table is
            // still drawn up and the status stays 0.
            for (const std::string& name : data.not_found)
                err << "qe_tables: warning: " << plot_list << " names '" << name << "', which " << data_file
                    << " has no " << proton_ratio_label << " block for\n";
            // Built before the call below, which moves data.experiments away; its size must be
            // read first.
            const std::string notes = "data: " + std::to_string(data.experiments.size()) + " experiments of " +
                                      plot_list + " (" + std::to_string(data.entries) + " entries) from " + data_file +
                                      " (" + std::to_string(data.blocks) + " " + proton_ratio_label +
                                      " blocks); columns Q2 [GeV^2], value, error";
            table = build_ratio_table(
                make_grid(ratio_grid.lo, ratio_grid.hi, ratio_grid.points, spacing_of(ratio_grid.spacing)),
                std::move(data.experiments), notes);
        }
    } catch (const UsageError& e) {
        err << "qe_tables: " << e.message << " (see qe_tables --help)\n";
        return 2;
    }

    // The table is written before the plot is attempted, so a gnuplot failure does not cost the
    // user the numbers.
    if (csv)
        write_csv(table, out);
    else
        write_text(table, out);
    // Pushes the table out before any message, which keeps their order when both streams share a
    // terminal.
    out.flush();
    int status = 0;
    // The table stands, but a warning turns the status to 1 so that scripts notice it.
    for (const std::string& w : warnings) {
        err << "qe_tables: " << w << '\n';
        status = 1;
    }
    if (!plot_file.empty()) {
        // draw_plot() returns an empty string on success and the reason otherwise.
        const std::string message = draw_plot(table, plot_file, env.gnuplot);
        if (!message.empty()) {
            err << "qe_tables: " << message << '\n';
            status = 1;
        }
    }
    return status;
}

}  // namespace qe_tables
