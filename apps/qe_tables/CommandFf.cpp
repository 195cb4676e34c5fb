// qe_tables ff: the form factors of one model on a Q2 grid.
#include "CliSupport.h"
#include "Command.h"
#include "Plot.h"

namespace qe_tables {

namespace {

// The options fill grid_ and band_; run checks them, expands the grid into Q2 values and passes
// those to build_ff_table with the first model.
class FfCommand : public Command {
public:
    explicit FfCommand(CLI::App& parent) : Command(parent.add_subcommand("ff", "Form factors on a Q2 grid")) {
        CLI::App& c = *app();
        add_q2_range_options(c, grid_);
        add_grid_shape_options(c, grid_, "Q2 values");
        add_band_option(c, band_, "F_A (a column F_A_err)");
    }

    Outcome run(const Context& context) override {
        check_grid(grid_, "--q2min", "--q2max");
        // count() tells a typed --q2max 5 from the default 5, which the value alone cannot.
        check_one_point(grid_, app()->get_option("--q2min")->count() > 0, app()->get_option("--q2max")->count() > 0,
                        context.plot, {"the form factors", "--q2min", "--q2max", "Q2"});
        if (band_) check_band(context.models.at(0));
        const std::vector<double> Q2 = make_grid(grid_.lo, grid_.hi, grid_.points, spacing_of(grid_.spacing));
        Table table = build_ff_table(context.models.at(0), Q2, spacing_of(grid_.spacing), band_);
        table.caption = {form_factor_caption({context.models.at(0)})};
        return {std::move(table), {}};
    }

private:
    // With both ends on the grid, 51 linear points are 5/50 = 0.1 GeV^2 apart.
    GridOptions grid_{0.0, 5.0, 51, "linear"};
    bool band_ = false;
};

}  // namespace

std::unique_ptr<Command> make_ff_command(CLI::App& app, const Environment&) { return std::make_unique<FfCommand>(app); }

}  // namespace qe_tables
