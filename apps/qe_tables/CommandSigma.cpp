// qe_tables sigma: sigma(E) on an energy grid.
#include <algorithm>
#include <sstream>

#include "CliSupport.h"
#include "Command.h"
#include "Plot.h"
#include "qekit/compute/NuclearModels.h"

namespace qe_tables {

namespace {

// Registers the "sigma" subcommand and turns its parsed options into one request for the table
// engine. The constructor binds each option to a member, so parsing fills the members before run()
// reads them. run() first settles the lower energy from the model's threshold, then rejects
// combinations the model cannot serve, and only then builds the table. Failures reported by the
// engine travel back beside the table, while unusable options end in a UsageError.
class SigmaCommand : public Command {
public:
    explicit SigmaCommand(CLI::App& parent)
        : Command(parent.add_subcommand("sigma", "Total cross-section sigma(E) on an energy grid")) {
        CLI::App& c = *app();
        // The pointer is kept because count() later tells a typed --emin from the default. No
        // default is captured for the help, since the real one depends on the model's threshold.
        emin_ = c.add_option("--emin", grid_.lo,
                             "Lowest energy, GeV: 0, or 1e-6 to 1e6 (default 0.1, or the threshold when higher)")
                    ->check(energy_check(true));
        emax_ = c.add_option("--emax", grid_.hi, "Highest energy, GeV, 1e-6 to 1e6")
                    ->check(energy_check(false))
                    ->capture_default_str();
        add_grid_shape_options(c, grid_, "energies");
        // get_option throws for an unknown name, so the shared grid options must already have been
        // added.
        c.get_option("--points")
            ->description("Number of energies; the table holds at most " + std::to_string(most_table_values) +
                          " values (energies x masses of --ma x methods)");
        c.add_option("--method", method_,
                     "trapezoid (the model's sigma), midpoint (sigma_old), adaptive (GSL), or all three; "
                     "--nuclear rfg: adaptive")
            ->check(CLI::IsMember({"trapezoid", "midpoint", "adaptive", "all"}))
            ->capture_default_str();
        // A stream keeps a very small tolerance readable, where std::to_string would round it to
        // six decimals.
        std::ostringstream rtol_help;
        rtol_help << "Relative tolerance of the adaptive integration, " << smallest_rtol << " to 0.1";
        c.add_option("--rtol", rtol_, rtol_help.str())
            ->check(number_check(smallest_rtol, Bound::at_least, 0.1))
            ->capture_default_str();
        add_band_option(c, band_, "each sigma (an _err column after each)");
        c.add_option("--threads", threads_, "Threads for the energies (0: one per core)")
            ->check(number_check(threads_range))
            ->capture_default_str();
    }

    bool several_masses() const override { return true; }

    Outcome run(const Context& context) override {
        check_one_point(grid_, emin_->count() > 0, emax_->count() > 0, context.plot,
                        {"sigma", "--emin", "--emax", "energy"});
        // The threshold, the capabilities and the band check come from the first model alone,
        // while the table covers them all.
        const ModelConfig& config = context.models.at(0);
        const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(config);
        const Capabilities can = model->capabilities();
        const double threshold = model->nucleon().e_min();
        // Only the default moves: with a threshold of 0.11 GeV the grid starts at 0.11 instead of
        // 0.1, while a typed --emin stays as given.
        if (emin_->count() == 0) grid_.lo = std::max(grid_.lo, threshold);
        if (emin_->count() == 0 && grid_.points > 1 && !(grid_.hi > grid_.lo)) {
            std::ostringstream msg;
            msg.precision(10);
            msg << "the threshold " << threshold << " GeV (lepton mass " << config.m_l << " GeV) lies above --emax "
                << grid_.hi << " GeV" << (emax_->count() == 0 ? " (the default)" : "") << ": raise --emax";
            throw UsageError{msg.str()};
        }
        check_grid(grid_, "--emin", "--emax");
        // The option's IsMember check leaves only "adaptive" for the last branch, so a name added
        // there needs a branch here too.
        std::vector<Method> methods;
        if (method_ == "all")
            methods = {Method::trapezoid, Method::midpoint, Method::adaptive};
        else if (method_ == "trapezoid")
            methods = {Method::trapezoid};
        else if (method_ == "midpoint")
            methods = {Method::midpoint};
        else
            methods = {Method::adaptive};
        if (band_ && !can.band) throw UsageError{"--band is not available with --nuclear " + config.nuclear};
        // One rule the model lacks rejects the whole request, so "all" fails as well.
        for (Method m : methods)
            if (!can.offers(m))
                throw UsageError{"--method " + method_ + " is a free-nucleon rule: --nuclear " + config.nuclear +
                                 " integrates adaptively"};
        // Written as a negated <= so that a NaN limit is refused too.
        if (!(grid_.hi <= can.highest_energy)) {
            std::ostringstream msg;
            msg << "--emax " << number_text(grid_.hi) << " GeV: --nuclear " << config.nuclear << " is verified up to "
                << can.highest_energy << " GeV";
            throw UsageError{msg.str()};
        }
        if (band_) check_band(config);
        const std::size_t n_methods = methods.size();
        // Counts sigma values only, without the band's error columns: 50 points x 2 masses x 3
        // methods is 300.
        check_table_size(static_cast<double>(grid_.points) * static_cast<double>(context.models.size() * n_methods),
                         "--points " + std::to_string(grid_.points) + " x " + std::to_string(context.models.size()) +
                             " mass" + (context.models.size() == 1 ? "" : "es") + " of --ma x " +
                             std::to_string(n_methods) + " method" + (n_methods == 1 ? "" : "s"));
        SigmaRequest request;
        request.models = context.models;
        request.methods = methods;
        request.e_min = grid_.lo;
        request.e_max = grid_.hi;
        request.points = grid_.points;
        request.spacing = spacing_of(grid_.spacing);
        request.rtol = rtol_;
        request.threads = threads_ == 0 ? default_threads() : threads_;
        request.band = band_;
        SigmaOutcome outcome = build_sigma_table(request, context.progress);
        outcome.table.caption = plot_caption(context.models);
        // One curve: named for what it is rather than for its integration rule.
        if (context.models.size() == 1 && request.methods.size() == 1)
            outcome.table.columns.at(1).legend = band_ ? "σ with its 1σ band" : "σ";
        // Members of a local are not moved implicitly, hence the explicit moves.
        return {std::move(outcome.table), std::move(outcome.failures)};
    }

private:
    // The parser holds references to these members, so the object must stay where it was
    // constructed.
    GridOptions grid_{0.1, 100.0, 50, "log"};
    std::string method_ = "adaptive";
    double rtol_ = 1e-6;
    int threads_ = 0;
    bool band_ = false;
    CLI::Option* emin_ = nullptr;
    CLI::Option* emax_ = nullptr;
};

}  // namespace

std::unique_ptr<Command> make_sigma_command(CLI::App& app, const Environment&) {
    return std::make_unique<SigmaCommand>(app);
}

}  // namespace qe_tables
