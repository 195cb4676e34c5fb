// ModelOptions.h: the model options of qe_tables (--nuclear, --gep, ...,
// --ma, --lepton, --antineutrino), taken before or after the subcommand.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "Engine.h"
#include "ModelSpelling.h"
#include "qekit/fields/Table.h"

namespace qe_tables {

class ModelOptions {
public:
    // Adds the options to the top-level command, in the group "Model".
    void add_to(CLI::App& app);

    // The configured models, one per axial mass of --ma (in the order
    // given).  Throws UsageError for a combination CLI11 cannot check.
    // `zexp_default`: the coefficients of --axial zexp when --zexp-a is not
    // given (empty: they must be).
    std::vector<ModelConfig> models(const std::vector<double>& zexp_default = {}) const;
    // The z-expansion shape of the options (their defaults where not given).
    qekit::ZExpansionShape zexp_shape() const;

    // The model options given on the command line, as their option names
    // ("--ma", "--lepton", ...): for a subcommand that takes none.
    std::vector<std::string> given() const;

    // Whether --ma named more than one mass.
    bool several_masses() const;

    // A warning for a combination that runs but may not be what was meant;
    // empty when there is none.  With --preset original, a z-expansion axial
    // form factor with the default --ga: the expansion's sum rules then hold
    // for F_A(0) = -1.23, not for the g_A its coefficients were fitted with.
    std::string warning() const;

private:
    // Adds the option of one field of the model's table.
    CLI::Option* add_field(CLI::App& app, const fields::FieldRow& row);
    // The value of a field given on the command line, into the request.
    void take(fields::ModelRequest& asked, fields::Field field) const;
    bool given(fields::Field field) const;

    // The fields as the help shows their defaults: those of the default
    // preset.
    ModelConfig config_ = default_config();
    static ModelConfig default_config();
    std::string preset_ = compute::default_model_preset().name;
    std::string masses_;
    std::string lepton_;
    double lepton_mass_ = 0.0;
    bool antineutrino_ = false;
    std::string zexp_sum_rules_ = "on";
    std::string zexp_a_;
    std::string target_ = fields::default_target;
    std::string per_ = "nucleon";
    std::string sf_;
    bool tem_ = false;
    double tem_A_ = fields::tem_paper.A, tem_B_ = fields::tem_paper.B;
    std::vector<std::pair<fields::Field, CLI::Option*>> options_;  // in the order of the table
};

// The Fermi momentum's floor, rfg::smallest_p_F (GeV): below it rounding
// spoils the gas.  Its message names the floor and the reason.
CLI::Validator fermi_momentum_floor();

// Axial masses from the text of --ma: numbers separated by commas, each
// above 0 GeV and at most 100 GeV.  Empty when they are valid, else the
// message ("empty value in '1,,2'").
std::string check_axial_masses(const std::string& text);
std::vector<double> axial_masses(const std::string& text);

}  // namespace qe_tables
