// qe_tables ratio: mu_p G_E^p/G_M^p of every proton parametrization, with the
// measurements that a plot list names.
#include <iostream>

#include "CliSupport.h"
#include "Command.h"
#include "Plot.h"
#include "qekit/confront/RatioChi2.h"
#include "qekit/confront/RatioData.h"
#include "qekit/datapath/DataPath.h"

namespace qe_tables {

namespace {

// The shipped file when the option was not given; the user's path as given
// (relative to the working directory) when it was.
std::string resolve(const CLI::Option* option, const std::string& value) {
    if (option->count() > 0) return value;
    const std::string found = qekit::find_data(value);
    // A RunError, not a UsageError: the user typed no path that could be corrected.
    if (found.empty())
        throw RunError{"cannot find the default " + option->get_name() + " file: " + qekit::not_found_message(value)};
    return found;
}

// Has two modes behind one reading step. Both resolve the two files, read them and warn about
// names without data; then --chi2 compares every experiment of the data file with the
// parametrizations, while the default tabulates the curves on a Q2 grid with only the experiments
// of the plot list.
class RatioCommand : public Command {
public:
    // The default paths are copied from env before the options are added, so that
    // capture_default_str can show them in the help.
    RatioCommand(CLI::App& parent, const Environment& env)
        : Command(parent.add_subcommand(
              "ratio", "mu_p G_E^p/G_M^p of every proton parametrization, with the measurements a plot list names")),
          data_file_(env.data_file),
          plot_list_(env.plot_list) {
        CLI::App& c = *app();
        add_q2_range_options(c, grid_);
        add_grid_shape_options(c, grid_, "Q2 values");
        data_opt_ = c.add_option("--data", data_file_, "Ratio data file (default: the shipped example)")
                        ->type_name("FILE")
                        ->capture_default_str();
        plot_opt_ = c.add_option("--plot-list", plot_list_,
                                 "Plot list: the experiments to show, one name a line (default: the shipped example)")
                        ->type_name("FILE")
                        ->capture_default_str();
        c.add_flag("--chi2", chi2_,
                   "Instead of the curves: chi2/ndf of every parametrization against every experiment of the data "
                   "file, and in total");
    }

    // Every proton parametrization is drawn; no model option applies.
    bool uses_model() const override { return false; }

    Outcome run(const Context& context) override {
        // count() looks at what was typed, not at values, so --chi2 --points 101 is refused
        // although 101 is the default.
        if (chi2_)
            // chi2/ndf takes every measured point; a grid of curves has no part in it.
            for (const char* name : {"--q2min", "--q2max", "--points", "--grid"})
                if (app()->get_option(name)->count() > 0)
                    throw UsageError{std::string(name) +
                                     " does not apply to ratio --chi2, which compares every measured point"};
        check_grid(grid_, "--q2min", "--q2max");
        // The bounds' typed state is passed along because the values cannot show it: 0 and 10 are
        // also the defaults.
        if (!chi2_)
            check_one_point(grid_, app()->get_option("--q2min")->count() > 0, app()->get_option("--q2max")->count() > 0,
                            context.plot, {"the curves", "--q2min", "--q2max", "Q2"});
        const std::string data_file = resolve(data_opt_, data_file_);
        const std::string plot_list = resolve(plot_opt_, plot_list_);
        confront::RatioData data = confront::read_ratio_data(data_file, plot_list);
        // The reader reports failure through this field, so it is tested before anything else in
        // data is used.
        if (!data.error.empty()) throw RunError{data.error};
        // A listed name without data is only a warning, and the run goes on with the experiments
        // that were found.
        for (const std::string& name : data.not_found)
            context.err << "qe_tables: warning: " << plot_list << " names '" << name << "', which " << data_file
                        << " has no " << confront::proton_ratio_label << " block for\n";
        // Must be built before the curve table, which moves data.experiments away and would leave
        // its size unreliable.
        const std::string notes = "data: " + std::to_string(data.experiments.size()) + " experiments of " + plot_list +
                                  " (" + std::to_string(data.entries) + " entries) from " + data_file + " (" +
                                  std::to_string(data.blocks) + " " + confront::proton_ratio_label +
                                  " blocks); columns Q2 [GeV^2], value, error";
        if (chi2_) {
            // data.all is every experiment of the file, whereas data.experiments follows the plot
            // list. An empty data.all leaves nothing to compare.
            if (data.all.empty())
                throw RunError{data_file + ": no " + std::string(confront::proton_ratio_label) +
                               " block: nothing to compare"};
            for (std::size_t k = 0; k < data.all.size(); ++k)
                if (data.all[k].x.empty())
                    throw RunError{
                        data_file + ":" + (data.all_lines[k] > 0 ? std::to_string(data.all_lines[k]) + ":" : "") +
                        " experiment '" + data.all[k].experiment + "' has no points: chi2/ndf needs at least one"};
            // The plot: a chart by experiment name, chi2/ndf on a log axis.
            Outcome outcome{confront::build_ratio_chi2_table(data.all, "data: " + data_file), {}};
            outcome.table.title = "qe_tables ratio --chi2: " + outcome.table.title;
            // Names are taken in the order of data.all, the same list the table was built from.
            std::vector<std::string> names;
            for (const Measurement& m : data.all) names.push_back(m.experiment);
            // Copied after the title is set, so the plot sees the final table. The closure owns
            // this copy and the names, and stays valid once outcome has been returned.
            const Table drawn = outcome.table;
            outcome.plot = [drawn, names](const std::string& file, const std::string& gnuplot) {
                return draw_script(
                    [&](const std::string& output, const std::string& format) {
                        return ratio_chi2_script(drawn, names, output, format);
                    },
                    file, gnuplot);
            };
            return outcome;
        }
        // The spacing goes in twice: once to place the Q2 values, once for the table itself.
        // data.experiments is moved from and must not be read afterwards.
        Table table = build_ratio_table(make_grid(grid_.lo, grid_.hi, grid_.points, spacing_of(grid_.spacing)),
                                        std::move(data.experiments), notes, spacing_of(grid_.spacing));
        table.caption = {
            "Proton form-factor ratio μ_p G_E^p/G_M^p: each parametrization's own G_E^p and G_M^p, "
            "and the measurements of the plot list"};
        return {std::move(table), {}};
    }

private:
    // By default 101 values from 0 to 10 GeV^2: with both ends counted, a linear step of 0.1.
    GridOptions grid_{0.0, 10.0, 101, "linear"};
    std::string data_file_, plot_list_;
    CLI::Option* data_opt_ = nullptr;
    CLI::Option* plot_opt_ = nullptr;
    bool chi2_ = false;
};

}  // namespace

// env is needed only during construction, since the command keeps its own copies of both paths.
std::unique_ptr<Command> make_ratio_command(CLI::App& app, const Environment& env) {
    return std::make_unique<RatioCommand>(app, env);
}

}  // namespace qe_tables
