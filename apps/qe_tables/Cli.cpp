// The qe_tables command line: the top-level options, the subcommands (one
// file each, Command*.cpp), parsing, and writing the table.
#include "Cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "CliSupport.h"
#include "Command.h"
#include "ModelOptions.h"
#include "Plot.h"
#include "ProgressLine.h"

namespace qe_tables {

namespace {

// The model and the data reader write their rare diagnostics (a trapezoid
// refinement that runs out of stages, an unexpected keyword in a data file)
// to standard output; while tables are computed they go to standard error,
// so that standard output holds nothing but the table.
class LibraryMessagesToStderr {
public:
    LibraryMessagesToStderr() : saved_(std::cout.rdbuf(std::cerr.rdbuf())) {}
    ~LibraryMessagesToStderr() { std::cout.rdbuf(saved_); }
    LibraryMessagesToStderr(const LibraryMessagesToStderr&) = delete;
    LibraryMessagesToStderr& operator=(const LibraryMessagesToStderr&) = delete;

private:
    std::streambuf* saved_;
};

std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

std::string subcommand_names(const std::vector<std::unique_ptr<Command>>& commands) {
    std::string names;
    for (const auto& c : commands) names += (names.empty() ? "" : ", ") + c->app()->get_name();
    return names;
}

// The words CLI11 could not place, from the top level and every subcommand.
std::vector<std::string> leftovers(const CLI::App& app, const std::vector<std::unique_ptr<Command>>& commands) {
    std::vector<std::string> words = app.remaining();
    for (const auto& c : commands)
        for (const std::string& w : c->app()->remaining()) words.push_back(w);
    return words;
}

// A message for words CLI11 could not place: a missing or misspelt
// subcommand, an option of another subcommand, an unknown option, a stray
// value.  Empty when there is nothing better to say than CLI11's message.
std::string explain_leftovers(const CLI::App& app, const std::vector<std::unique_ptr<Command>>& commands) {
    const std::vector<std::string> words = leftovers(app, commands);
    const Command* parsed = nullptr;
    for (const auto& c : commands)
        if (c->app()->parsed()) parsed = c.get();
    for (const std::string& word : words) {
        if (word.size() > 1 && word[0] == '-') {
            const std::string name = word.substr(0, word.find('='));
            // An option of the subcommand given before it: CLI11 reads the
            // words before a subcommand as the top level's only.
            if (parsed != nullptr && parsed->app()->get_option_no_throw(name) != nullptr)
                return name + " is an option of " + parsed->app()->get_name() + ": put it after " +
                       parsed->app()->get_name();
            for (const auto& c : commands)
                if (c.get() != parsed && c->app()->get_option_no_throw(name) != nullptr)
                    return name + " is an option of " + c->app()->get_name() +
                           (parsed ? ", not of " + parsed->app()->get_name()
                                   : std::string(": put it after ") + c->app()->get_name());
            return "unknown option " + name;
        }
    }
    if (!words.empty()) {
        if (parsed == nullptr)
            return "'" + words.front() + "' is not a subcommand; the subcommands are " + subcommand_names(commands);
        return "unexpected argument '" + words.front() + "' for " + parsed->app()->get_name();
    }
    return {};
}

// The first value of the table that is not a finite number, as a message;
// empty when there is none.
std::string first_non_finite(const Table& table) {
    for (const std::vector<double>& row : table.rows)
        for (std::size_t j = 1; j < row.size(); ++j)
            if (!std::isfinite(row[j]))
                return table.columns[j].name + " is not a finite number at " + table.columns[0].name + " = " +
                       format_number(row[0]);
    return {};
}

// Flushes standard output and tells whether everything written to it
// arrived: a full disk or a closed pipe must not pass as a complete table.
// On failure, one line on err.
bool flushed(std::ostream& out, std::ostream& err, const char* what) {
    errno = 0;
    out.flush();
    if (out.good()) return true;
    const int error = errno;
    err << "qe_tables: cannot write " << what << " to standard output"
        << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
    return false;
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const Environment& env) {
    CLI::App app{
        "qe_tables: tables and plots of charged-current quasi-elastic neutrino-nucleon scattering.\n"
        "Units: E in GeV, Q2 = -q2 in GeV^2, sigma in 1e-38 cm^2, dsigma/dQ2 in 1e-38 cm^2/GeV^2.",
        "qe_tables"};
    app.set_version_flag("--version", "qe_tables 1.0.0");
    app.require_subcommand(1);
    // Model and output options may stand before or after the subcommand.
    app.fallthrough();

    ModelOptions model_options;
    model_options.add_to(app);
    bool csv = false;
    std::string plot_file;
    app.add_flag("--csv", csv, "Comma-separated output (one header row; no comment lines but the result of fit)")
        ->group("Output");
    bool quiet = false;
    app.add_flag("--quiet", quiet, "No progress line on standard error (shown on a terminal for work over 2 s)")
        ->group("Output");
    CLI::Option* plot_opt =
        app.add_option("--plot", plot_file, "Also draw the table with gnuplot into FILE.png or FILE.svg")
            ->type_name("FILE")
            ->group("Output");

    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(make_sigma_command(app, env));
    commands.push_back(make_dsigma_command(app, env));
    commands.push_back(make_ff_command(app, env));
    commands.push_back(make_ratio_command(app, env));
    commands.push_back(make_fit_command(app, env));
    commands.push_back(make_d2sigma_command(app, env));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return flushed(out, err, "the help") ? 0 : 1;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return flushed(out, err, "the help") ? 0 : 1;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return flushed(out, err, "the version") ? 0 : 1;
    } catch (const CLI::ParseError& e) {
        std::string message = one_line(e.what());
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr || dynamic_cast<const CLI::RequiredError*>(&e))
            if (const std::string better = explain_leftovers(app, commands); !better.empty()) message = better;
        err << "qe_tables: " << message << " (see qe_tables --help)\n";
        return 2;
    }

    Command* command = nullptr;
    for (const auto& c : commands)
        if (c->app()->parsed()) command = c.get();

    const bool plot = plot_opt->count() > 0;
    // The progress line lives until the plot is drawn (a fit's plot computes
    // profiles); it is blanked before anything else is written.
    std::unique_ptr<ProgressLine> progress;
    const auto clear_progress = [&progress]() {
        if (progress) progress->clear();
    };
    Outcome outcome;
    try {
        if (plot && plot_file.empty()) throw UsageError{"--plot needs a file name"};
        if (plot && plot_format(plot_file).empty())
            throw UsageError{"--plot: '" + plot_file + "' must end in .png or .svg"};
        const std::string name = command->app()->get_name();
        if (!command->uses_model())
            if (const std::vector<std::string> given = model_options.given(); !given.empty())
                throw UsageError{given.front() + " does not apply to " + name +
                                 ", which draws every parametrization; the model options are for sigma, dsigma "
                                 "and ff"};
        if (model_options.several_masses() && !command->several_masses())
            throw UsageError{"--ma takes several values only for sigma and dsigma"};
        Context context{model_options.models(command->zexp_default(model_options.zexp_shape())), model_options.given(),
                        env, err, plot};
        if (env.terminal && !quiet)
            progress = std::make_unique<ProgressLine>(err, name, steady_seconds, env.progress_delay);
        context.progress = progress.get();
        if (command->uses_model()) {
            if (const std::string warning = model_options.warning(); !warning.empty())
                err << "qe_tables: warning: " << warning << '\n';
            if (const std::string warning = axial_coupling_warning(context.models.at(0).g_A, option_spelling);
                !warning.empty())
                err << "qe_tables: warning: " << warning << '\n';
        }
        // Known before any computing: whether the plot can be drawn at all.
        if (plot) {
            check_plot_target(plot_file);
            if (find_program(env.gnuplot).empty()) {
                err << "qe_tables: cannot draw " << plot_file << ": " << env.gnuplot
                    << " not found (Debian package gnuplot-nox)\n";
                return 1;
            }
        }
        LibraryMessagesToStderr redirect;
        outcome = command->run(context);
        clear_progress();
    } catch (const UsageError& e) {
        clear_progress();
        err << "qe_tables: " << e.message << " (see qe_tables --help)\n";
        return 2;
    } catch (const RunError& e) {
        clear_progress();
        err << "qe_tables: " << e.message << '\n';
        return 1;
    }

    // A value that is not a number and that no failure explains is a fault
    // of its own: never a NaN with exit status 0.
    if (outcome.failures.empty())
        if (const std::string message = first_non_finite(outcome.table); !message.empty())
            outcome.failures.push_back(message);

    int status = 0;
    for (const std::string& failure : outcome.failures) {
        err << "qe_tables: " << failure << '\n';
        status = 1;
    }
    // The plot is drawn first: a plot that fails leaves standard output
    // empty, so that no table passes for the result of a run that failed.
    if (plot) {
        const std::string message =
            outcome.plot ? outcome.plot(plot_file, env.gnuplot) : draw_plot(outcome.table, plot_file, env.gnuplot);
        clear_progress();
        if (!message.empty()) {
            err << "qe_tables: " << message << '\n';
            return 1;
        }
    }
    if (csv)
        write_csv(outcome.table, out);
    else
        write_text(outcome.table, out);
    if (!flushed(out, err, "the table")) {
        // A table that did not arrive fails the run: no plot stays for it.
        if (plot) std::remove(plot_file.c_str());
        return 1;
    }
    return status;
}

}  // namespace qe_tables
