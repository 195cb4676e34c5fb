/*
 * Holds the allowed names of five model choices and turns a ModelConfig into an Elastic, an error
 * message or a printed summary. Each vocabulary bundles its command-line option, a description and
 * its valid names, so check() can run one loop over all five and build messages from the same
 * data. An empty string means success throughout the checks. Names, masses and couplings are read
 * from the config's fields at each call, so a later change to a field shows up in the next model
 * or summary.
 */
#include "Config.h"

#include <sstream>

namespace qe_tables {

const Vocabulary& nuclear_names() {
    static const Vocabulary v{"--nuclear", "nuclear correction", {"one", "SinghD", "Gatto"}};
    return v;
}
const Vocabulary& gep_names() {
    static const Vocabulary v{"--gep", "G_E^p parametrization", {"dipole", "Zorv_CS", "Zorv_CS_HallA", "Olsson"}};
    return v;
}
const Vocabulary& gen_names() {
    static const Vocabulary v{"--gen", "G_E^n parametrization", {"zero", "Krutov", "Galster", "Zorv"}};
    return v;
}
const Vocabulary& gmp_names() {
    static const Vocabulary v{"--gmp", "G_M^p parametrization", {"dipole", "Zorv_CS", "Zorv_CS_HallA", "Olsson"}};
    return v;
}
const Vocabulary& gmn_names() {
    static const Vocabulary v{"--gmn", "G_M^n parametrization", {"dipole", "Zorv", "Kubon", "Olsson"}};
    return v;
}

// Matching is exact and case-sensitive: "dipole" passes for --gep, while "Dipole" gives a message
// listing the four valid names in their stored order.
std::string check_name(const Vocabulary& vocabulary, const std::string& name) {
    for (const std::string& valid : vocabulary.names)
        if (name == valid) return {};
    std::ostringstream msg;
    msg << "'" << name << "' is not a " << vocabulary.what << "; valid names: ";
    for (std::size_t i = 0; i < vocabulary.names.size(); ++i) msg << (i ? ", " : "") << vocabulary.names[i];
    return msg.str();
}

// An unknown name gives -1.0, which no real mass can equal, so callers must test for a negative
// result before using it.
double lepton_mass(const std::string& name) {
    if (name == "e") return electron_mass;
    if (name == "mu") return muon_mass;
    if (name == "tau") return tau_mass;
    return -1.0;
}

Elastic ModelConfig::make_elastic() const {
    return Elastic(nuclear.c_str(), gep.c_str(), gen.c_str(), gmp.c_str(), gmn.c_str(), m_A, g_A, m_l, g_P_fact);
}

std::string ModelConfig::check() const {
    // Pointers to the vocabularies stay valid because each accessor returns a reference to a
    // function-local static, built once on first call.
    const std::pair<const Vocabulary*, const std::string*> fields[] = {{&nuclear_names(), &nuclear},
                                                                       {&gep_names(), &gep},
                                                                       {&gen_names(), &gen},
                                                                       {&gmp_names(), &gmp},
                                                                       {&gmn_names(), &gmn}};
    // Stops at the first bad field, so with both gep and gmn wrong only the --gep message is
    // returned.
    for (const auto& field : fields) {
        const std::string message = check_name(*field.first, *field.second);
        if (!message.empty()) return std::string(field.first->option) + ": " + message;
    }
    return {};
}

std::vector<std::string> ModelConfig::describe() const {
    std::ostringstream model, lepton_line;
    // Ten significant digits, since the stream default of six would round masses and couplings in
    // the summary.
    model.precision(10);
    lepton_line.precision(10);
    model << "model: nuclear " << nuclear << ", G_E^p " << gep << ", G_E^n " << gen << ", G_M^p " << gmp << ", G_M^n "
          << gmn << ", m_A " << m_A << " GeV, g_A " << g_A << ", g_P factor " << g_P_fact;
    lepton_line << (isign < 0 ? "neutrino (isign -1)" : "antineutrino (isign +1)") << ", lepton ";
    // A named lepton is shown with its mass; an empty name means the mass stands alone, and
    // exactly zero is worded as massless.
    if (!lepton.empty())
        lepton_line << lepton << " (m_l " << m_l << " GeV)";
    else if (m_l == 0.0)
        lepton_line << "massless (m_l 0 GeV)";
    else
        lepton_line << "of mass m_l " << m_l << " GeV";
    // The threshold comes from a model built out of the current fields, so it follows the m_l
    // printed just before it.
    lepton_line << ", threshold E " << make_elastic().e_min() << " GeV";
    return {model.str(), lepton_line.str()};
}

}  // namespace qe_tables
