#include "qekit/compute/Config.h"

#include <sstream>

#include "qekit/model/FormFactorRegistry.h"
#include "qekit/model/NucleonConstants.h"

namespace compute {

// The model's names come from its form-factor registry, in its order; the
// nuclear vocabulary adds the Fermi gas of qe_tables.
const Vocabulary& nuclear_names() {
    static const Vocabulary v = [] {
        Vocabulary n{"--nuclear", "nuclear correction", qekit::form_factor_names(qekit::Slot::nuclear)};
        n.names.push_back("rfg");
        return n;
    }();
    return v;
}
const Vocabulary& gep_names() {
    static const Vocabulary v{"--gep", "G_E^p parametrization", qekit::form_factor_names(qekit::Slot::G_E_p)};
    return v;
}
const Vocabulary& gen_names() {
    static const Vocabulary v{"--gen", "G_E^n parametrization", qekit::form_factor_names(qekit::Slot::G_E_n)};
    return v;
}
const Vocabulary& gmp_names() {
    static const Vocabulary v{"--gmp", "G_M^p parametrization", qekit::form_factor_names(qekit::Slot::G_M_p)};
    return v;
}
const Vocabulary& gmn_names() {
    static const Vocabulary v{"--gmn", "G_M^n parametrization", qekit::form_factor_names(qekit::Slot::G_M_n)};
    return v;
}

const Vocabulary& axial_names() {
    // A value that is no name and ends in .json is a fit's file (names_axial_file).
    static const Vocabulary v{"--axial", "axial form factor", qekit::form_factor_names(qekit::Slot::axial),
                              "a fit's .json file"};
    return v;
}

const std::vector<ModelPreset>& model_presets() {
    // |V_ud| and g_A: R. L. Workman et al. (Particle Data Group), Review of
    // Particle Physics, 2024 edition.
    static const std::vector<ModelPreset> presets{
        {"modern", "one", "Ye2018", "Ye2018", "Ye2018", "Ye2018", "dipole", 1.026, -1.2754, 1.0, "mu", 0.97373, true},
        {"original", "SinghD", "Olsson", "zero", "Olsson", "Olsson", "dipole", 1.05, -1.23, 1.0, "", 0.0, false},
    };
    return presets;
}

const ModelPreset* find_model_preset(const std::string& name) {
    for (const ModelPreset& p : model_presets())
        if (name == p.name) return &p;
    return nullptr;
}

const ModelPreset& default_model_preset() { return model_presets().front(); }

std::string model_preset_names() {
    std::string names;
    for (const ModelPreset& p : model_presets()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

std::optional<double> zexp_preset_g_A(const std::string& axial) {
    // Meyer et al. 2016 and MINERvA 2023 completed their coefficients with
    // g_A = -1.2723; the 2025-2026 fits with |F_A(0)| = 1.2754.
    if (axial == "zexp_deuterium" || axial == "zexp_hydrogen") return zexp_fit_g_A;
    if (axial == "zexp_lattice2026" || axial == "zexp_hydrogen2025") return zexp_2025_g_A;
    return std::nullopt;
}

double proton_moment_of(const std::string& gmp) {
    const qekit::FormFactorRow* row = qekit::find_form_factor(qekit::Slot::G_M_p, gmp.c_str());
    return row ? row->magnetic_moment : 1.0 + qekit::mu_p;
}

std::string check_name(const Vocabulary& vocabulary, const std::string& name) {
    for (const std::string& valid : vocabulary.names)
        if (name == valid) return {};
    // The article by the first letter: "an axial form factor", "a G_E^p
    // parametrization" (G read "gee"), "a nuclear correction".
    const std::string what = vocabulary.what;
    const bool vowel = !what.empty() && std::string("aeiouAEIOU").find(what.front()) != std::string::npos;
    std::ostringstream msg;
    msg << "'" << name << "' is not " << (vowel ? "an " : "a ") << what << (vocabulary.or_else ? " (" : "; ")
        << "valid names: ";
    for (std::size_t i = 0; i < vocabulary.names.size(); ++i) msg << (i ? ", " : "") << vocabulary.names[i];
    if (vocabulary.or_else) msg << ") nor " << vocabulary.or_else;
    return msg.str();
}

double lepton_mass(const std::string& name) {
    if (name == "e") return electron_mass;
    if (name == "mu") return muon_mass;
    if (name == "tau") return tau_mass;
    return -1.0;
}

Elastic ModelConfig::make_elastic() const {
    Elastic elastic(fermi_gas() ? "one" : nuclear.c_str(), gep.c_str(), gen.c_str(), gmp.c_str(), gmn.c_str(), m_A, g_A,
                    m_l, g_P_fact);
    if (general_zexp())
        elastic.set_axial(qekit::ZExpansion(zexp, zexp_a, g_A, zexp_cov), axial.c_str());
    else
        elastic.set_axial(axial.c_str());
    if (V_ud > 0.0) elastic.set_V_ud(V_ud);
    return elastic;
}

std::string ModelConfig::check() const {
    const std::pair<const Vocabulary*, const std::string*> fields[] = {
        {&nuclear_names(), &nuclear}, {&gep_names(), &gep}, {&gen_names(), &gen},
        {&gmp_names(), &gmp},         {&gmn_names(), &gmn}, {&axial_names(), &axial}};
    for (const auto& field : fields) {
        const std::string message = check_name(*field.first, *field.second);
        if (!message.empty()) return std::string(field.first->option) + ": " + message;
    }
    return {};
}

std::vector<std::string> ModelConfig::describe() const {
    std::ostringstream model, lepton_line;
    model.precision(10);
    lepton_line.precision(10);
    model << "model: preset " << preset << ", nuclear " << nuclear << ", G_E^p " << gep << ", G_E^n " << gen
          << ", G_M^p " << gmp << ", G_M^n " << gmn << ", m_A " << m_A << " GeV, g_A " << g_A << ", g_P factor "
          << g_P_fact << ", F_A " << axial << ", lepton ";
    // Every field a preset sets is on this line; the lines below say more of
    // the lepton, F_A and the coupling.
    if (!lepton.empty())
        model << lepton;
    else if (m_l == 0.0)
        model << "massless";
    else
        model << "of mass " << m_l << " GeV";
    if (V_ud > 0.0)
        model << ", |V_ud| " << V_ud;
    else
        model << ", coupling 0.9737 G_F^2";
    lepton_line << (isign < 0 ? "neutrino (isign -1)" : "antineutrino (isign +1)") << ", lepton ";
    if (!lepton.empty())
        lepton_line << lepton << " (m_l " << m_l << " GeV)";
    else if (m_l == 0.0)
        lepton_line << "massless (m_l 0 GeV)";
    else
        lepton_line << "of mass m_l " << m_l << " GeV";
    lepton_line << ", threshold E " << make_elastic().e_min() << " GeV";
    std::ostringstream coupling;
    coupling.precision(10);
    coupling << "axial F_A " << axial;
    if (axial == "zexp_deuterium")
        coupling << " (Meyer et al. 2016; m_A unused)";
    else if (axial == "zexp_hydrogen")
        coupling << " (MINERvA 2023; m_A unused)";
    else if (general_zexp()) {
        if (!axial_source.empty())
            coupling << " from " << axial_source << (zexp_cov.empty() ? " (no covariance)" : " with its covariance");
        coupling << " (k_max " << zexp.kmax << ", t_cut " << zexp.t_cut << " GeV^2, t0 " << zexp.t0
                 << " GeV^2, sum rules " << (zexp.sum_rules ? "on" : "off") << ", a_1..a_" << zexp_a.size() << " =";
        for (std::size_t i = 0; i < zexp_a.size(); ++i) coupling << (i ? ", " : " ") << zexp_a[i];
        coupling << "; m_A unused)";
    } else
        coupling << " in m_A";
    coupling << "; coupling G_F^2 x ";
    if (V_ud > 0.0)
        coupling << "|V_ud|^2 = " << make_elastic().ret_coupling() << ", |V_ud| " << V_ud;
    else
        coupling << make_elastic().ret_coupling() << " (the original model's constant)";
    if (!fermi_gas()) return {model.str(), lepton_line.str(), coupling.str()};
    std::ostringstream gas_line;
    gas_line.precision(10);
    gas_line << "nuclear model: relativistic Fermi gas (Smith-Moniz), p_F " << gas.p_F << " GeV, E_B " << gas.E_B
             << " GeV, kappa " << gas.kappa << " (Pauli bound E >= kappa (E'_F - omega + E_B)), lab-frame flux factor "
             << "1/E; per target " << (isign < 0 ? "neutron" : "proton");
    return {model.str(), lepton_line.str(), coupling.str(), gas_line.str()};
}

std::vector<std::string> describe(const std::vector<ModelConfig>& models) {
    std::vector<std::string> lines = models.at(0).describe();
    if (models.size() < 2) return lines;
    std::ostringstream one, all;
    one.precision(10);
    all.precision(10);
    one << "m_A " << models.front().m_A << " GeV";
    all << "m_A ";
    for (std::size_t i = 0; i < models.size(); ++i) all << (i ? ", " : "") << models[i].m_A;
    all << " GeV";
    const std::size_t at = lines.front().find(one.str());
    if (at != std::string::npos) lines.front().replace(at, one.str().size(), all.str());
    return lines;
}

bool names_axial_file(const std::string& name) {
    const std::string suffix = ".json";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return !check_name(axial_names(), name).empty();  // a registered name stays a name
}

std::string lepton_words(const ModelConfig& config) {
    if (config.lepton == "e") return "the electron";
    if (config.lepton == "mu") return "the muon";
    if (config.lepton == "tau") return "the tau";
    if (config.m_l == 0.0) return "a massless lepton";
    std::ostringstream words;
    words.precision(10);
    words << "a lepton of mass " << config.m_l << " GeV";
    return words.str();
}

}  // namespace compute
