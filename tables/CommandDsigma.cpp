// qe_tables dsigma: dsigma/dQ2 over the allowed Q2 range at one energy.
#include <sstream>

#include "CliSupport.h"
#include "Command.h"

namespace qe_tables {

namespace {

// The constructor gives CLI11 references to the members, which are filled during parsing and read
// by run(). The object must therefore keep its address from construction on; the factory below
// holds it by unique_ptr.
class DsigmaCommand : public Command {
public:
    explicit DsigmaCommand(CLI::App& parent)
        : Command(parent.add_subcommand("dsigma", "Differential cross-section dsigma/dQ2 over the allowed Q2 range")) {
        CLI::App& c = *app();
        c.add_option("--energy", energy_, "Neutrino energy, GeV, 1e-6 to 1e6")
            ->check(energy_check(false))
            ->capture_default_str();
        c.add_option("--points", points_, "Number of Q2 values")
            ->check(number_check(2, Bound::at_least, 100000))
            ->capture_default_str();
        c.add_option("--grid", grid_,
                     "Q2 spacing: transfer (uniform in Q/(1 GeV + Q), dense at small Q2 where dsigma/dQ2 bends) or "
                     "linear")
            ->check(CLI::IsMember({"transfer", "linear"}))
            ->capture_default_str();
        add_band_option(c, band_, "dsigma/dQ2 (a dsigma_dQ2_err column)");
    }

    bool several_masses() const override { return true; }

    Outcome run(const Context& context) override {
        // The threshold is taken from the first model; at(0) throws if the list is empty.
        const double threshold = context.models.at(0).make_elastic().e_min();
        // Strictly above: at the threshold the Q2 range has no width to place points_ values in.
        if (!(energy_ > threshold)) {
            std::ostringstream msg;
            // Ten digits keep an energy just below the threshold distinguishable from it in the
            // message.
            msg.precision(10);
            msg << "--energy " << energy_ << " GeV is not above the threshold " << threshold << " GeV";
            throw UsageError{msg.str()};
        }
        // Runs ahead of the table, so a model refused for the band costs no computing.
        if (band_) check_band(context.models.at(0));
        return {build_dsigma_table(context.models, energy_, points_,
                                   grid_ == "linear" ? Spacing::linear : Spacing::transfer, band_),
                {}};
    }

private:
    // These initial values are the defaults printed in the help.
    double energy_ = 1.0;
    int points_ = 50;
    bool band_ = false;
    std::string grid_ = "transfer";
};

}  // namespace

std::unique_ptr<Command> make_dsigma_command(CLI::App& app, const Environment&) {
    return std::make_unique<DsigmaCommand>(app);
}

}  // namespace qe_tables
