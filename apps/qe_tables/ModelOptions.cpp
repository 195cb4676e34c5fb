/*
 * Turns the command line's model options into checked model configurations. Registration binds one
 * option per row of the field table to members that start at the default preset's values, and
 * CLI11 writes the parsed values into them. Afterwards the options that were given, and the preset
 * in any case, are copied into a request, and fields::resolve fills in the rest. So add_to and the
 * parsing must come before the model, shape and warning queries. Bad combinations end as
 * UsageError with the options' own spelling.
 */
#include "ModelOptions.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "CliSupport.h"
#include "qekit/confront/AxialFit.h"

namespace qe_tables {

namespace {

// Keeps empty pieces, so "1,,2" gives "1", "" and "2", and an empty text gives one empty item; the
// result is never empty. After a trailing comma start equals the text's length, where find returns
// npos and substr returns "" instead of throwing.
std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

}  // namespace

CLI::Validator fermi_momentum_floor() { return value_check(fermi_floor_problem, ""); }

std::string check_axial_masses(const std::string& text) { return axial_masses_problem(text); }

// Expects text that check_axial_masses has accepted: std::stod throws on an item that does not
// start with a number. The result holds at least one mass, which is why take can call front() on
// it.
std::vector<double> axial_masses(const std::string& text) {
    std::vector<double> masses;
    for (const std::string& item : split_commas(text)) masses.push_back(std::stod(item));
    return masses;
}

// Static because it initializes config_, the first member, before the others exist. An empty
// request resolves to the defaults that the help shows.
ModelConfig ModelOptions::default_config() { return fields::resolve(fields::ModelRequest{}); }

void ModelOptions::add_to(CLI::App& app) {
    // Must precede the loop: capture_default_str in add_field copies the text of masses_ at the
    // moment it is called, and an empty string would be shown as the default.
    masses_ = number_text(config_.m_A);
    // The options keep references to this object's members, so the object must stay in place until
    // parsing is over. The stored pointers belong to app and are valid only as long as it lives.
    for (const fields::FieldRow& row : fields::field_table())
        options_.emplace_back(row.field, add_field(app, row)->group("Model"));
}

CLI::Option* ModelOptions::add_field(CLI::App& app, const fields::FieldRow& row) {
    using fields::Field;
    const std::string name = option_of(row.field);
    const std::string help = fields::help_of(row.field, option_spelling);
    // A symmetric row hands only its upper limit to a check on the magnitude; other rows are
    // checked against their whole range.
    const auto number = [&](double& value) {
        return app.add_option(name, value, help)
            ->check(row.symmetric ? magnitude_check(row.range.hi) : number_check(row.range));
    };
    switch (row.field) {
        case Field::preset: {
            std::vector<std::string> names;
            for (const compute::ModelPreset& p : compute::model_presets()) names.push_back(p.name);
            return app.add_option(name, preset_, help)->check(CLI::IsMember(names))->capture_default_str();
        }
        case Field::nuclear:
        case Field::gep:
        case Field::gen:
        case Field::gmp:
        case Field::gmn: {
            // The index needs the five enumerators to be consecutive and in the order of this
            // array: gmp minus nuclear is 3, which picks &config_.gmp. Reordering either one alone
            // would bind an option to the wrong member.
            std::string* value[] = {&config_.nuclear, &config_.gep, &config_.gen, &config_.gmp, &config_.gmn};
            return app.add_option(name, *value[static_cast<int>(row.field) - static_cast<int>(Field::nuclear)], help)
                ->check(vocabulary_check(row.vocabulary()))
                ->capture_default_str();
        }
        case Field::axial: {
            // A value that names no registered axial form factor and ends in
            // ".json" is a fit's JSON file (names_axial_file), read in models().
            std::string names;
            for (const std::string& n : axial_names().names) names += (names.empty() ? "" : "|") + n;
            return app.add_option(name, config_.axial, help)
                ->check(CLI::Validator(
                    [](std::string& value) {
                        // CLI11 takes an empty string as "valid", so a file name passes here
                        // unopened, and trouble in reading it surfaces only in models.
                        return names_axial_file(value) ? std::string() : check_name(axial_names(), value);
                    },
                    names))
                ->capture_default_str();
        }
        case Field::m_A:
            // Bound to text since one option carries the whole list; config_.m_A keeps its
            // default, and the masses are parsed from masses_ when needed.
            return app
                .add_option(name, masses_,
                            help + "; sigma and dsigma take several (--ma 0.9,1.05,1.2), one column each")
                ->check(CLI::Validator([](std::string& text) { return check_axial_masses(text); }, "M[,M...]"))
                ->capture_default_str();
        case Field::g_A:
            return number(config_.g_A)->capture_default_str();
        case Field::g_P:
            return number(config_.g_P_fact)->capture_default_str();
        case Field::V_ud:
            return number(config_.V_ud)->capture_default_str();
        case Field::lepton:
            // No default is captured here or for the lepton mass: the empty name and 0.0 are only
            // initial values, copied into a request when the option was given.
            return app.add_option(name, lepton_, help)
                ->check(CLI::Validator([](std::string& value) { return lepton_problem(value); }, "{e,mu,tau}"));
        case Field::m_l:
            return number(lepton_mass_);
        case Field::antineutrino:
            return app.add_flag(name, antineutrino_, help);
        case Field::p_F:
            // The floor comes on top of the range check that number() attaches, and a value has to
            // pass both.
            return number(config_.gas.p_F)->check(fermi_momentum_floor())->capture_default_str();
        case Field::E_B:
            return number(config_.gas.E_B)->capture_default_str();
        case Field::kappa:
            return number(config_.gas.kappa)->capture_default_str();
        case Field::kmax:
            // Its range depends on the sum rules: checked with the shape.
            return app.add_option(name, config_.zexp.kmax, help)->capture_default_str();
        case Field::t_cut:
            return number(config_.zexp.t_cut)->capture_default_str();
        case Field::t0:
            return number(config_.zexp.t0)->capture_default_str();
        case Field::sum_rules:
            // Held as the words "on" and "off", which IsMember enforces; take turns them into a
            // bool.
            return app.add_option(name, zexp_sum_rules_, help + ": on or off")
                ->check(CLI::IsMember({"on", "off"}))
                ->capture_default_str();
        case Field::zexp_a:
            return app.add_option(name, zexp_a_, help)
                ->check(
                    CLI::Validator([](std::string& text) { return zexp_coefficients_problem(text); }, "A1[,A2...]"));
        case Field::target:
            return app.add_option(name, target_, help)
                ->check(vocabulary_check(row.vocabulary()))
                ->capture_default_str();
        case Field::per:
            return app.add_option(name, per_, help)->check(vocabulary_check(row.vocabulary()))->capture_default_str();
        case Field::sf:
            return app.add_option(name, sf_, help);
        case Field::tem:
            return app.add_flag(name, tem_, help);
        case Field::tem_A:
            return number(tem_A_)->capture_default_str();
        case Field::tem_B:
            return number(tem_B_)->capture_default_str();
    }
    // Reached only by a field that has no case above, so a new row in the table needs a case here
    // and another in take.
    throw std::logic_error("a model field without its option");
}

// Counts occurrences instead of comparing values, so an option typed with its default value still
// counts as given. A field without a registered option gives false.
bool ModelOptions::given(fields::Field field) const {
    for (const auto& [f, option] : options_)
        if (f == field) return option->count() > 0;
    return false;
}

// Copies the member without asking whether its option was given. Callers filter first, since a
// default copied into the request would look like the user's choice.
void ModelOptions::take(fields::ModelRequest& s, fields::Field field) const {
    using fields::Field;
    switch (field) {
        case Field::preset:
            s.preset = preset_;
            return;
        case Field::nuclear:
            s.nuclear = config_.nuclear;
            return;
        case Field::gep:
            s.gep = config_.gep;
            return;
        case Field::gen:
            s.gen = config_.gen;
            return;
        case Field::gmp:
            s.gmp = config_.gmp;
            return;
        case Field::gmn:
            s.gmn = config_.gmn;
            return;
        case Field::axial:
            s.axial = config_.axial;
            return;
        case Field::m_A:
            // A request holds a single mass, so "0.9,1.05,1.2" puts 0.9 here; models then gives
            // each configuration its own.
            s.m_A = axial_masses(masses_).front();
            return;
        case Field::g_A:
            s.g_A = config_.g_A;
            return;
        case Field::g_P:
            s.g_P = config_.g_P_fact;
            return;
        case Field::V_ud:
            s.V_ud = config_.V_ud;
            return;
        case Field::lepton:
            s.lepton = lepton_;
            return;
        case Field::m_l:
            s.m_l = lepton_mass_;
            return;
        case Field::antineutrino:
            s.antineutrino = antineutrino_;
            return;
        case Field::p_F:
            s.p_F = config_.gas.p_F;
            return;
        case Field::E_B:
            s.E_B = config_.gas.E_B;
            return;
        case Field::kappa:
            s.kappa = config_.gas.kappa;
            return;
        case Field::kmax:
            s.kmax = config_.zexp.kmax;
            return;
        case Field::t_cut:
            s.t_cut = config_.zexp.t_cut;
            return;
        case Field::t0:
            s.t0 = config_.zexp.t0;
            return;
        case Field::sum_rules:
            s.sum_rules = zexp_sum_rules_ == "on";
            return;
        case Field::zexp_a:
            s.zexp_a = zexp_coefficients(zexp_a_);
            return;
        case Field::target:
            s.target = target_;
            return;
        case Field::per:
            s.per = per_;
            return;
        case Field::sf:
            s.sf = sf_;
            return;
        case Field::tem:
            s.tem = tem_;
            return;
        case Field::tem_A:
            s.tem_A = tem_A_;
            return;
        case Field::tem_B:
            s.tem_B = tem_B_;
            return;
    }
}

// Reads the four shape options alone, without resolving a preset or checking the values against
// each other.
qekit::ZExpansionShape ModelOptions::zexp_shape() const {
    fields::ModelRequest s;
    for (const fields::Field field :
         {fields::Field::kmax, fields::Field::t_cut, fields::Field::t0, fields::Field::sum_rules})
        if (given(field)) take(s, field);
    qekit::ZExpansionShape shape;
    // Each fallback is the value that the default-constructed shape already has, so options not
    // given leave it unchanged.
    shape.kmax = s.kmax.value_or(shape.kmax);
    shape.t_cut = s.t_cut.value_or(shape.t_cut);
    shape.t0 = s.t0.value_or(shape.t0);
    shape.sum_rules = s.sum_rules.value_or(shape.sum_rules);
    return shape;
}

std::vector<ModelConfig> ModelOptions::models(const std::vector<double>& zexp_default) const {
    fields::ModelRequest request;
    // The preset goes in even when it was not typed, so that the request names the one whose
    // defaults the help shows.
    for (const auto& [field, option] : options_)
        if (option->count() > 0 || field == fields::Field::preset) take(request, field);
    // Without --ma the mass comes from the resolved request, not from masses_, whose text is the
    // default preset's value and may not suit another --preset.
    const std::vector<double> masses =
        given(fields::Field::m_A) ? axial_masses(masses_) : std::vector<double>{fields::resolve(request).m_A};
    if (names_axial_file(config_.axial)) {
        try {
            request.axial_fit = confront::read_axial_fit(config_.axial);
        } catch (const confront::ReadError& e) {
            // Rethrown as a usage error that names the option, as for --sf below.
            throw UsageError{std::string("--axial ") + e.what()};
        }
    }
    // The file is read for the spectral function only (the rules refuse it
    // with any other nuclear model).
    if (request.sf && fields::resolve(request).spectral()) {
        try {
            request.spectral_function =
                std::make_shared<nucleus::SpectralFunction>(nucleus::SpectralFunction::read(*request.sf));
        } catch (const std::runtime_error& e) {
            throw UsageError{std::string("--sf ") + e.what()};
        }
    }
    // Tests the request rather than the resolved model: the caller's coefficients step in only
    // when --axial zexp was typed and --zexp-a was not.
    if (!request.zexp_a && request.axial == std::optional<std::string>("zexp") && !zexp_default.empty())
        request.zexp_a = zexp_default;
    // The options' validators have refused bad values already; the rules
    // between them, and any path around a validator, are checked here.
    if (fields::resolve(request).axial != "dipole" && several_masses())
        throw UsageError{"--ma: several axial masses need --axial dipole (the z expansions have no m_A)"};
    // Comes after the files and default coefficients are in the request, so that the rules see it
    // complete.
    if (const auto problem = check(request)) throw UsageError{message(*problem, option_spelling)};
    const ModelConfig config = fields::resolve(request);
    std::vector<ModelConfig> models;
    for (double m_A : masses) {
        ModelConfig m = config;
        m.m_A = m_A;
        // The check above saw only the first mass. With --ma 0.9,1.05 this is where the
        // configuration with 1.05 is validated.
        if (const auto problem = m.validate()) throw UsageError{message(*problem, option_spelling)};
        models.push_back(m);
    }
    return models;
}

// The names follow the order of the field table, not the order in which they were typed.
std::vector<std::string> ModelOptions::given() const {
    std::vector<std::string> names;
    for (const auto& field_option : options_)
        if (field_option.second->count() > 0) names.push_back(field_option.second->get_name());
    return names;
}

std::string ModelOptions::warning() const {
    // With --preset original the default --ga is kept (tables made with it
    // stay as they were); the user is told how to get the published form
    // factor instead.  The modern preset takes the fit's own g_A.
    const compute::ModelPreset* preset = compute::find_model_preset(preset_);
    // Nothing to warn about when the preset takes the fit's g_A, when the user chose --ga, or when
    // --axial was not typed.
    if (!preset || preset->fit_g_A || given(fields::Field::g_A) || !given(fields::Field::axial)) return {};
    const std::optional<double> fit_g_A = compute::zexp_preset_g_A(config_.axial);
    if (!fit_g_A) return {};
    std::ostringstream msg;
    // The stream's usual 6 significant digits could round the g_A that the user is told to type.
    msg.precision(10);
    msg << "--axial " << config_.axial << " uses the default --ga " << preset->g_A << " of --preset " << preset->name
        << ", but its coefficients were fitted with g_A = " << *fit_g_A << ": give --ga " << *fit_g_A
        << " for the published form factor";
    return msg.str();
}

// A comma is enough: the check of --ma refuses empty items, so an accepted text with a comma holds
// at least two masses.
bool ModelOptions::several_masses() const { return masses_.find(',') != std::string::npos; }

}  // namespace qe_tables
