#include "Config.h"

#include <charconv>
#include <cstdlib>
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

std::string check_name(const Vocabulary& vocabulary, const std::string& name) {
    for (const std::string& valid : vocabulary.names)
        if (name == valid) return {};
    std::ostringstream msg;
    msg << "'" << name << "' is not a " << vocabulary.what << "; valid names: ";
    for (std::size_t i = 0; i < vocabulary.names.size(); ++i) msg << (i ? ", " : "") << vocabulary.names[i];
    return msg.str();
}

namespace {

// The range test shared by the text and value forms; text is what the
// message shows.
std::string range_message(const std::string& text, double value, double lo, Lower lower, double hi) {
    const bool low_ok = lower == Lower::above ? value > lo : value >= lo;
    if (low_ok && value <= hi && !std::isinf(value)) return {};
    std::ostringstream msg;
    msg << text << " is out of range: it must be " << (lower == Lower::above ? "above " : "at least ") << lo;
    if (hi != HUGE_VAL) msg << " and at most " << hi;
    return msg.str();
}

// strtod of the whole text; false for an empty text, trailing characters or
// no number at all.
bool read_number(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && *end == '\0';
}

}  // namespace

std::string number_text(double value) {
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string check_number_text(const std::string& text, double lo, Lower lower, double hi) {
    double value = 0.0;
    if (!read_number(text, value) || std::isnan(value)) return "'" + text + "' is not a number";
    return range_message(text, value, lo, lower, hi);
}

std::string check_number(double value, double lo, Lower lower, double hi) {
    const bool low_ok = lower == Lower::above ? value > lo : value >= lo;
    if (low_ok && value <= hi && !std::isinf(value)) return {};  // the common case, without formatting
    if (std::isnan(value)) return "'" + number_text(value) + "' is not a number";
    return range_message(number_text(value), value, lo, lower, hi);
}

std::string check_finite_text(const std::string& text) {
    double value = 0.0;
    if (!read_number(text, value) || !std::isfinite(value)) return "'" + text + "' is not a finite number";
    return {};
}

std::string check_finite(double value) {
    if (std::isfinite(value)) return {};
    return "'" + number_text(value) + "' is not a finite number";
}

std::string check_member(const std::string& text, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (text == name) return {};
    std::string set;
    for (const std::string& name : names) set += (set.empty() ? "" : ",") + name;
    return text + " not in {" + set + "}";
}

const std::vector<std::string>& lepton_names() {
    static const std::vector<std::string> names{"e", "mu", "tau"};
    return names;
}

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
    const std::pair<const Vocabulary*, const std::string*> fields[] = {{&nuclear_names(), &nuclear},
                                                                       {&gep_names(), &gep},
                                                                       {&gen_names(), &gen},
                                                                       {&gmp_names(), &gmp},
                                                                       {&gmn_names(), &gmn}};
    for (const auto& field : fields) {
        const std::string message = check_name(*field.first, *field.second);
        if (!message.empty()) return std::string(field.first->option) + ": " + message;
    }
    const std::pair<const char*, std::string> numbers[] = {{"--ma", check_number(m_A, 0.0, Lower::above)},
                                                           {"--ga", check_finite(g_A)},
                                                           {"--gp", check_finite(g_P_fact)},
                                                           {"--ml", check_number(m_l, 0.0, Lower::at_least)}};
    for (const auto& number : numbers)
        if (!number.second.empty()) return std::string(number.first) + ": " + number.second;
    if (!lepton.empty()) {
        const std::string message = check_member(lepton, lepton_names());
        if (!message.empty()) return "--lepton: " + message;
    }
    return {};
}

std::vector<std::string> ModelConfig::describe() const {
    std::ostringstream model, lepton_line;
    model.precision(10);
    lepton_line.precision(10);
    model << "model: nuclear " << nuclear << ", G_E^p " << gep << ", G_E^n " << gen << ", G_M^p " << gmp << ", G_M^n "
          << gmn << ", m_A " << m_A << " GeV, g_A " << g_A << ", g_P factor " << g_P_fact;
    lepton_line << (isign < 0 ? "neutrino (isign -1)" : "antineutrino (isign +1)") << ", lepton ";
    if (!lepton.empty())
        lepton_line << lepton << " (m_l " << m_l << " GeV)";
    else if (m_l == 0.0)
        lepton_line << "massless (m_l 0 GeV)";
    else
        lepton_line << "of mass m_l " << m_l << " GeV";
    lepton_line << ", threshold E " << make_elastic().e_min() << " GeV";
    return {model.str(), lepton_line.str()};
}

}  // namespace qe_tables
