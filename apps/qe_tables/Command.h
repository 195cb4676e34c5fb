// Command.h: one qe_tables subcommand: its options, and the table it builds.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "Engine.h"

namespace qe_tables {

// What a subcommand's run gets.
struct Context {
    std::vector<ModelConfig> models;               // one per axial mass of --ma
    std::vector<std::string> model_options_given;  // e.g. "--nuclear", as given on the command line
    const Environment& env;
    std::ostream& err;                      // warnings that do not fail the run
    bool plot = false;                      // --plot was given: the table will also be drawn
    compute::Progress* progress = nullptr;  // where long work reports (the progress line), or null
};

// What it returns: the table, and failures found while computing it (each a
// line on standard error, exit status 1; the table is still written, with
// the affected values marked nan).
struct Outcome {
    Table table;
    std::vector<std::string> failures;
    // A plot of its own instead of the table's (file, gnuplot program) ->
    // message, empty on success; unset for the table's plot.
    std::function<std::string(const std::string&, const std::string&)> plot = {};
};

class Command {
public:
    explicit Command(CLI::App* app) : app_(app) {}
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    CLI::App* app() const { return app_; }

    // Whether the model options apply (a subcommand that takes none refuses
    // them, rather than ignoring them).
    virtual bool uses_model() const { return true; }
    // Whether --ma may name several masses.
    virtual bool several_masses() const { return false; }
    // --axial zexp without --zexp-a: the coefficients this command starts
    // from (fit), or empty when it needs them given.
    virtual std::vector<double> zexp_default(const qekit::ZExpansionShape&) const { return {}; }

    // Builds the table; throws UsageError or RunError.
    virtual Outcome run(const Context& context) = 0;

private:
    CLI::App* app_;
};

// The subcommands, one file each.
std::unique_ptr<Command> make_sigma_command(CLI::App& app, const Environment& env);
std::unique_ptr<Command> make_dsigma_command(CLI::App& app, const Environment& env);
std::unique_ptr<Command> make_ff_command(CLI::App& app, const Environment& env);
std::unique_ptr<Command> make_ratio_command(CLI::App& app, const Environment& env);
std::unique_ptr<Command> make_fit_command(CLI::App& app, const Environment& env);
std::unique_ptr<Command> make_d2sigma_command(CLI::App& app, const Environment& env);

}  // namespace qe_tables
