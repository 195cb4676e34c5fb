// qe_tables dsigma: dsigma/dQ2 over the allowed Q2 range at one energy; with
// --nuclear rfg also dsigma/dQ2_QE in MiniBooNE's reconstructed Q2_QE.
#include <sstream>

#include "CliSupport.h"
#include "Command.h"
#include "Plot.h"
#include "qekit/compute/NuclearModels.h"

namespace qe_tables {

namespace {

// Parsing fills the members at the end of the class, since add_option binds them by reference.
// run() then refuses what the chosen model cannot do before any table is computed, and hands the
// remaining request to build_dsigma_table.
class DsigmaCommand : public Command {
public:
    explicit DsigmaCommand(CLI::App& parent)
        : Command(parent.add_subcommand("dsigma", "Differential cross-section dsigma/dQ2 over the allowed Q2 range")) {
        CLI::App& c = *app();
        c.add_option("--energy", energy_, "Neutrino energy, GeV, 1e-6 to 1e6")
            ->check(energy_check(false))
            ->capture_default_str();
        c.add_option("--points", points_,
                     "Number of Q2 values; the table holds at most " + std::to_string(most_table_values) +
                         " values (Q2 values x masses of --ma)")
            ->check(number_check(2, Bound::at_least, 100000))
            ->capture_default_str();
        c.add_option("--grid", grid_,
                     "Q2 spacing: transfer (uniform in Q/(1 GeV + Q), dense at small Q2 where dsigma/dQ2 bends) or "
                     "linear")
            ->check(CLI::IsMember({"transfer", "linear"}))
            ->capture_default_str();
        add_band_option(c, band_, "dsigma/dQ2 (a dsigma_dQ2_err column)");
        c.add_option(
             "--variable", variable_,
             "Q2 (true), or Q2QE (reconstructed from the charged lepton by MiniBooNE's formula for the muon; needs "
             "--nuclear rfg)")
            ->check(CLI::IsMember({"Q2", "Q2QE"}))
            ->capture_default_str();
    }

    // --ma may list several masses here: context.models then has an entry for each, and run()
    // passes the whole list on.
    bool several_masses() const override { return true; }

    Outcome run(const Context& context) override {
        const ModelConfig& config = context.models.at(0);
        // The product is taken in double, so it cannot overflow an int. With --points 50 and three
        // masses the size checked is 150, and the text reads "--points 50 x 3 masses of --ma".
        check_table_size(static_cast<double>(points_) * static_cast<double>(context.models.size()),
                         "--points " + std::to_string(points_) + " x " + std::to_string(context.models.size()) +
                             " mass" + (context.models.size() == 1 ? "" : "es") + " of --ma");
        const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(config);
        const Capabilities can = model->capabilities();
        if (band_ && !can.band) throw UsageError{"--band is not available with --nuclear " + config.nuclear};
        if (variable_ == "Q2QE" && !can.q2qe)
            throw UsageError{"--variable Q2QE needs " +
                             nuclear_option_with([](const Capabilities& c) { return c.q2qe; })};
        std::ostringstream msg;
        // The default six digits would print 0.1105432 as 0.110543, so a refusal close to a limit
        // could show another energy than the one typed.
        msg.precision(10);
        // Written as a negation so that a NaN energy is refused too; energy_ > highest_energy
        // would let it through.
        if (!(energy_ <= can.highest_energy)) {
            msg << "--energy " << number_text(energy_) << " GeV: --nuclear " << config.nuclear << " is verified up to "
                << can.highest_energy << " GeV";
            throw UsageError{msg.str()};
        }
        if (!model->reacts(energy_)) {
            msg << "--energy " << energy_ << " GeV " << model->below_threshold(energy_);
            throw UsageError{msg.str()};
        }
        if (band_) check_band(config);
        DsigmaRequest request;
        request.models = context.models;
        request.e_nu = energy_;
        request.points = points_;
        request.variable = variable_ == "Q2QE" ? Variable::Q2QE : Variable::Q2;
        request.spacing = grid_ == "linear" ? Spacing::linear : Spacing::transfer;
        request.band = band_;
        std::vector<std::string> failures;
        // Failures are collected beside the table instead of thrown, and both go into the Outcome.
        Table table = build_dsigma_table(request, &failures);
        table.caption = plot_caption(context.models);
        // front() needs a caption with at least one line; the energy is appended to that first
        // line.
        table.caption.front() += ", E_ν = " + reader_number(energy_) + " GeV";
        return {std::move(table), std::move(failures)};
    }

private:
    // These initial values are also the defaults in the help text, which capture_default_str reads
    // when the options are added.
    double energy_ = 1.0;
    int points_ = 50;
    bool band_ = false;
    std::string grid_ = "transfer";
    std::string variable_ = "Q2";
};

}  // namespace

std::unique_ptr<Command> make_dsigma_command(CLI::App& app, const Environment&) {
    return std::make_unique<DsigmaCommand>(app);
}

}  // namespace qe_tables
