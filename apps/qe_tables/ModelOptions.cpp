#include "ModelOptions.h"

#include <algorithm>
#include <sstream>

#include "CliSupport.h"

namespace qe_tables {

namespace {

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

// Below rfg::smallest_p_F rounding spoils the gas (see Rfg.h): refused with
// the floor and the reason (after the range check, whose message for 0 or a
// negative p_F stays the same).
CLI::Validator fermi_momentum_floor() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0.0;
            if (!parse_number(text, value) || value >= rfg::smallest_p_F) return {};
            std::ostringstream msg;
            msg << text << " is below " << rfg::smallest_p_F
                << " GeV, the smallest Fermi momentum p_F the gas computes accurately (its limit p_F -> 0 is the "
                   "free nucleon)";
            return msg.str();
        },
        "");
}

std::string check_axial_masses(const std::string& text) {
    const CLI::Validator mass = number_check(0.0, Bound::above, largest_mass);
    for (std::string item : split_commas(text)) {
        if (item.empty()) return "empty value in '" + text + "': give masses as 0.9,1.05,1.2";
        std::string message = mass(item);
        if (!message.empty()) return message;
    }
    return {};
}

std::vector<double> axial_masses(const std::string& text) {
    std::vector<double> masses;
    for (const std::string& item : split_commas(text)) masses.push_back(std::stod(item));
    return masses;
}

void ModelOptions::add_to(CLI::App& app) {
    const auto vocabulary_option = [&](const char* name, std::string& field, const Vocabulary& v, const char* help) {
        options_.push_back(
            app.add_option(name, field, help)->check(vocabulary_check(v))->capture_default_str()->group("Model"));
    };
    vocabulary_option("--nuclear", config_.nuclear, nuclear_names(), "Nuclear correction");
    vocabulary_option("--gep", config_.gep, gep_names(), "G_E^p parametrization");
    vocabulary_option("--gen", config_.gen, gen_names(), "G_E^n parametrization");
    vocabulary_option("--gmp", config_.gmp, gmp_names(), "G_M^p parametrization");
    vocabulary_option("--gmn", config_.gmn, gmn_names(), "G_M^n parametrization");
    vocabulary_option("--axial", config_.axial, axial_names(),
                      "Axial form factor: dipole in m_A, or a z expansion fitted to deuterium or hydrogen data");
    options_.push_back(app.add_option("--vud", config_.V_ud,
                                      "|V_ud|, 0 to 1 (PDG 2024: 0.97373): G_F^2 is multiplied by |V_ud|^2 instead "
                                      "of the original model's 0.9737")
                           ->check(number_check(0.0, Bound::above, 1.0))
                           ->group("Model"));
    options_.push_back(
        app.add_option("--ma", masses_,
                       "Axial mass m_A in GeV (0 to 100); sigma and dsigma take several (--ma 0.9,1.05,1.2), one "
                       "column each")
            ->check(CLI::Validator([](std::string& text) { return check_axial_masses(text); }, "M[,M...]"))
            ->capture_default_str()
            ->group("Model"));
    options_.push_back(app.add_option("--ga", config_.g_A, "Axial coupling g_A = F_A(0), |g_A| <= 100")
                           ->check(magnitude_check(largest_coupling))
                           ->capture_default_str()
                           ->group("Model"));
    options_.push_back(
        app.add_option("--gp", config_.g_P_fact, "Factor on the induced pseudoscalar form factor F_P, |factor| <= 100")
            ->check(magnitude_check(largest_coupling))
            ->capture_default_str()
            ->group("Model"));
    auto* lepton_opt = app.add_option("--lepton", lepton_, "Charged lepton: e, mu or tau (default: massless)")
                           ->check(CLI::IsMember({"e", "mu", "tau"}))
                           ->group("Model");
    auto* ml_opt = app.add_option("--ml", lepton_mass_, "Charged-lepton mass in GeV, 0 to 100 (default 0)")
                       ->check(number_check(0.0, Bound::at_least, largest_mass))
                       ->group("Model");
    lepton_opt->excludes(ml_opt);
    options_.push_back(lepton_opt);
    options_.push_back(ml_opt);
    options_.push_back(
        app.add_flag("--antineutrino", antineutrino_, "Antineutrino scattering (isign +1) instead of neutrino")
            ->group("Model"));
    gas_options_.push_back(
        app.add_option("--pf", config_.gas.p_F, "Fermi momentum p_F of --nuclear rfg, GeV (0.001 to 1)")
            ->check(number_check(0.0, Bound::above, largest_fermi_momentum))
            ->check(fermi_momentum_floor())
            ->capture_default_str()
            ->group("Model"));
    gas_options_.push_back(
        app.add_option("--eb", config_.gas.E_B, "Binding energy E_B of --nuclear rfg, GeV (0 to 0.5)")
            ->check(number_check(0.0, Bound::at_least, largest_binding))
            ->capture_default_str()
            ->group("Model"));
    gas_options_.push_back(
        app.add_option("--kappa", config_.gas.kappa, "Pauli-blocking scale kappa of --nuclear rfg (0 to 2)")
            ->check(number_check(0.0, Bound::above, largest_kappa))
            ->capture_default_str()
            ->group("Model"));
    for (CLI::Option* o : gas_options_) options_.push_back(o);
}

std::vector<ModelConfig> ModelOptions::models() const {
    ModelConfig config = config_;
    if (!lepton_.empty()) {
        config.lepton = lepton_;
        config.m_l = lepton_mass(lepton_);
    } else {
        config.m_l = lepton_mass_;
    }
    config.isign = antineutrino_ ? +1 : -1;
    if (!config.fermi_gas())
        for (const CLI::Option* o : gas_options_)
            if (o->count() > 0) throw UsageError{o->get_name() + " applies to --nuclear rfg only"};
    // The model stops the process at the first unknown name; the validators
    // have caught them already, this repeats it for any path around them.
    if (const std::string message = config.check(); !message.empty()) throw UsageError{message};
    if (config.axial != "dipole" && several_masses())
        throw UsageError{"--ma: several axial masses need --axial dipole (the z expansions have no m_A)"};
    std::vector<ModelConfig> models;
    for (double m_A : axial_masses(masses_)) {
        ModelConfig m = config;
        m.m_A = m_A;
        models.push_back(m);
    }
    return models;
}

std::vector<std::string> ModelOptions::given() const {
    std::vector<std::string> names;
    for (const CLI::Option* option : options_)
        if (option->count() > 0) names.push_back(option->get_name());
    return names;
}

std::string ModelOptions::warning() const {
    // The default --ga is kept (tables made with it stay as they were); the
    // user is told how to get the published form factor instead.
    const auto given_names = given();
    const bool ga_given = std::find(given_names.begin(), given_names.end(), "--ga") != given_names.end();
    if (config_.axial == "dipole" || ga_given) return {};
    std::ostringstream msg;
    msg.precision(10);
    msg << "--axial " << config_.axial << " uses the default --ga " << config_.g_A
        << ", but its coefficients were fitted with g_A = " << zexp_fit_g_A << ": give --ga " << zexp_fit_g_A
        << " for the published form factor";
    return msg.str();
}

bool ModelOptions::several_masses() const { return masses_.find(',') != std::string::npos; }

}  // namespace qe_tables
