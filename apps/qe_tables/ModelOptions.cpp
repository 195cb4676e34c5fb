#include "ModelOptions.h"

#include <algorithm>
#include <sstream>

#include "CliSupport.h"
#include "qekit/confront/AxialFit.h"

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

CLI::Validator fermi_momentum_floor() { return value_check(fermi_floor_problem, ""); }

std::string check_axial_masses(const std::string& text) { return axial_masses_problem(text); }

std::vector<double> axial_masses(const std::string& text) {
    std::vector<double> masses;
    for (const std::string& item : split_commas(text)) masses.push_back(std::stod(item));
    return masses;
}

ModelConfig ModelOptions::default_config() { return compute::config_of(compute::ModelRequest{}); }

void ModelOptions::add_to(CLI::App& app) {
    masses_ = number_text(config_.m_A);
    std::string presets_help = "Model preset the options not given are taken from: " + model_preset_names() +
                               " (modern: free nucleon, the muon, Ye2018 form factors, dipole F_A with m_A 1.026 GeV "
                               "and g_A -1.2754, G_F^2 |V_ud|^2 with |V_ud| 0.97373; original: the original "
                               "driver's model, SinghD, Olsson, G_E^n 0, m_A 1.05 GeV, g_A -1.23, a massless lepton, "
                               "0.9737 G_F^2)";
    std::vector<std::string> preset_list;
    for (const compute::ModelPreset& p : compute::model_presets()) preset_list.push_back(p.name);
    options_.push_back(app.add_option("--preset", preset_, presets_help)
                           ->check(CLI::IsMember(preset_list))
                           ->capture_default_str()
                           ->group("Model"));
    const auto vocabulary_option = [&](const char* name, std::string& field, const Vocabulary& v, const char* help) {
        name_options_.push_back(
            app.add_option(name, field, help)->check(vocabulary_check(v))->capture_default_str()->group("Model"));
        options_.push_back(name_options_.back());
    };
    vocabulary_option("--nuclear", config_.nuclear, nuclear_names(), "Nuclear correction");
    vocabulary_option("--gep", config_.gep, gep_names(), "G_E^p parametrization");
    vocabulary_option("--gen", config_.gen, gen_names(), "G_E^n parametrization");
    vocabulary_option("--gmp", config_.gmp, gmp_names(), "G_M^p parametrization");
    vocabulary_option("--gmn", config_.gmn, gmn_names(), "G_M^n parametrization");
    // A value that names no registered axial form factor and ends in ".json"
    // is a fit's JSON file (compute::names_axial_file), read in models().
    std::string axial_names_text;
    for (const std::string& n : axial_names().names) axial_names_text += (axial_names_text.empty() ? "" : "|") + n;
    name_options_.push_back(
        app.add_option("--axial", config_.axial,
                       "Axial form factor: dipole in m_A, a z expansion fitted to deuterium or hydrogen data, zexp, a "
                       "z expansion of your own (--kmax, --tcut, --t0, --sum-rules, --zexp-a), or FILE.json, the z "
                       "expansion of a qe_tables fit --json file with its covariance")
            ->check(CLI::Validator(
                [](std::string& name) {
                    return names_axial_file(name) ? std::string() : check_name(axial_names(), name);
                },
                axial_names_text))
            ->capture_default_str()
            ->group("Model"));
    options_.push_back(name_options_.back());
    vud_option_ = app.add_option("--vud", config_.V_ud,
                                 "|V_ud|, 0 to 1 (PDG 2024: 0.97373): G_F^2 is multiplied by |V_ud|^2 (--preset "
                                 "original: by the original model's 0.9737 unless given)")
                      ->check(number_check(0.0, Bound::above, 1.0))
                      ->capture_default_str()
                      ->group("Model");
    options_.push_back(vud_option_);
    ma_option_ = app.add_option("--ma", masses_,
                                "Axial mass m_A in GeV (0 to 100); sigma and dsigma take several (--ma "
                                "0.9,1.05,1.2), one column each")
                     ->check(CLI::Validator([](std::string& text) { return check_axial_masses(text); }, "M[,M...]"))
                     ->capture_default_str()
                     ->group("Model");
    options_.push_back(ma_option_);
    ga_option_ = app.add_option("--ga", config_.g_A,
                                "Axial coupling g_A = F_A(0) < 0 for the neutrino's convention, |g_A| <= 100 "
                                "(default: the preset's; with a z-expansion preset of --axial the g_A its fit "
                                "assumed; with --axial FILE.json the fit's)")
                     ->check(magnitude_check(largest_coupling))
                     ->capture_default_str()
                     ->group("Model");
    options_.push_back(ga_option_);
    gp_option_ =
        app.add_option("--gp", config_.g_P_fact, "Factor on the induced pseudoscalar form factor F_P, |factor| <= 100")
            ->check(magnitude_check(largest_coupling))
            ->capture_default_str()
            ->group("Model");
    options_.push_back(gp_option_);
    lepton_option_ =
        app.add_option("--lepton", lepton_,
                       "Charged lepton: e, mu or tau (default: the preset's, the muon; --preset original: massless); "
                       "excludes --ml")
            ->check(CLI::Validator([](std::string& name) { return lepton_problem(name); }, "{e,mu,tau}"))
            ->group("Model");
    mass_option_ = app.add_option("--ml", lepton_mass_, "Charged-lepton mass in GeV, 0 to 100, instead of --lepton")
                       ->check(number_check(0.0, Bound::at_least, largest_mass))
                       ->group("Model");
    options_.push_back(lepton_option_);
    options_.push_back(mass_option_);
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

    zexp_options_.push_back(app.add_option("--kmax", zexp_kmax_,
                                           "Highest power k_max of --axial zexp (5 to 12 with the sum rules, 1 to 12 "
                                           "without)")
                                ->capture_default_str()
                                ->group("Model"));
    zexp_options_.push_back(
        app.add_option("--tcut", zexp_t_cut_,
                       "Cut t_cut of --axial zexp, GeV^2 (0 to 100; default 9 m_pi0^2, m_pi0 of PDG 2024)")
            ->check(number_check(0.0, Bound::above, largest_t_cut))
            ->capture_default_str()
            ->group("Model"));
    zexp_options_.push_back(
        app.add_option("--t0", zexp_t0_,
                       "Expansion point t0 of --axial zexp, GeV^2, below t_cut, |t0| <= 100 (Meyer et al. 2016)")
            ->check(magnitude_check(largest_t_cut))
            ->capture_default_str()
            ->group("Model"));
    zexp_options_.push_back(app.add_option("--sum-rules", zexp_sum_rules_,
                                           "Q^-4 sum rules of --axial zexp: on (they fix four coefficients) or off")
                                ->check(CLI::IsMember({"on", "off"}))
                                ->capture_default_str()
                                ->group("Model"));
    zexp_options_.push_back(
        app.add_option("--zexp-a", zexp_a_,
                       "Free coefficients a_1,a_2,... of --axial zexp (k_max - 4 of them with the sum rules, k_max "
                       "without); a_0 follows from --ga")
            ->check(CLI::Validator([](std::string& text) { return zexp_coefficients_problem(text); }, "A1[,A2...]"))
            ->group("Model"));
    for (CLI::Option* o : zexp_options_) options_.push_back(o);
}

qekit::ZExpansionShape ModelOptions::zexp_shape() const {
    qekit::ZExpansionShape shape;
    if (zexp_options_[0]->count() > 0) shape.kmax = zexp_kmax_;
    if (zexp_options_[1]->count() > 0) shape.t_cut = zexp_t_cut_;
    if (zexp_options_[2]->count() > 0) shape.t0 = zexp_t0_;
    if (zexp_options_[3]->count() > 0) shape.sum_rules = zexp_sum_rules_ == "on";
    return shape;
}

std::vector<ModelConfig> ModelOptions::models(const std::vector<double>& zexp_default) const {
    ModelRequest request;
    request.preset = preset_;
    std::optional<std::string>* names[] = {&request.nuclear, &request.gep, &request.gen,
                                           &request.gmp,     &request.gmn, &request.axial};
    const std::string* values_given[] = {&config_.nuclear, &config_.gep, &config_.gen,
                                         &config_.gmp,     &config_.gmn, &config_.axial};
    for (std::size_t i = 0; i < name_options_.size(); ++i)
        if (name_options_[i]->count() > 0) *names[i] = *values_given[i];
    const std::vector<double> masses =
        ma_option_->count() > 0 ? axial_masses(masses_) : std::vector<double>{compute::config_of(request).m_A};
    if (names_axial_file(config_.axial)) {
        try {
            request.axial_fit = confront::read_axial_fit(config_.axial);
        } catch (const confront::ReadError& e) {
            throw UsageError{std::string("--axial ") + e.what()};
        }
    }
    if (ma_option_->count() > 0) request.m_A = masses.front();
    if (ga_option_->count() > 0) request.g_A = config_.g_A;
    if (gp_option_->count() > 0) request.g_P = config_.g_P_fact;
    if (mass_option_->count() > 0) request.m_l = lepton_mass_;
    if (lepton_option_->count() > 0) request.lepton = lepton_;
    request.antineutrino = antineutrino_;
    if (vud_option_->count() > 0) request.V_ud = config_.V_ud;
    std::optional<double>* gas[] = {&request.p_F, &request.E_B, &request.kappa};
    const double values[] = {config_.gas.p_F, config_.gas.E_B, config_.gas.kappa};
    for (std::size_t i = 0; i < gas_options_.size(); ++i)
        if (gas_options_[i]->count() > 0) *gas[i] = values[i];
    if (zexp_options_[0]->count() > 0) request.kmax = zexp_kmax_;
    if (zexp_options_[1]->count() > 0) request.t_cut = zexp_t_cut_;
    if (zexp_options_[2]->count() > 0) request.t0 = zexp_t0_;
    if (zexp_options_[3]->count() > 0) request.sum_rules = zexp_sum_rules_ == "on";
    if (zexp_options_[4]->count() > 0)
        request.zexp_a = zexp_coefficients(zexp_a_);
    else if (request.axial == std::optional<std::string>("zexp") && !zexp_default.empty())
        request.zexp_a = zexp_default;
    // The options' validators have refused bad values already; the rules
    // between them, and any path around a validator, are checked here.
    if (config_of(request).axial != "dipole" && several_masses())
        throw UsageError{"--ma: several axial masses need --axial dipole (the z expansions have no m_A)"};
    if (const auto problem = check(request)) throw UsageError{message(*problem, option_spelling)};
    const ModelConfig config = config_of(request);
    std::vector<ModelConfig> models;
    for (double m_A : masses) {
        ModelConfig m = config;
        m.m_A = m_A;
        if (const auto problem = m.validate()) throw UsageError{message(*problem, option_spelling)};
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
    // With --preset original the default --ga is kept (tables made with it
    // stay as they were); the user is told how to get the published form
    // factor instead.  The modern preset takes the fit's own g_A.
    const compute::ModelPreset* preset = compute::find_model_preset(preset_);
    if (!preset || preset->fit_g_A || ga_option_->count() > 0 || name_options_.back()->count() == 0) return {};
    const std::optional<double> fit_g_A = compute::zexp_preset_g_A(config_.axial);
    if (!fit_g_A) return {};
    std::ostringstream msg;
    msg.precision(10);
    msg << "--axial " << config_.axial << " uses the default --ga " << preset->g_A << " of --preset " << preset->name
        << ", but its coefficients were fitted with g_A = " << *fit_g_A << ": give --ga " << *fit_g_A
        << " for the published form factor";
    return msg.str();
}

bool ModelOptions::several_masses() const { return masses_.find(',') != std::string::npos; }

}  // namespace qe_tables
