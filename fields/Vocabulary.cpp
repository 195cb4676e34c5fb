/*
 * Supplies the names a field may take and checks a given name against them. Each list is built
 * once, on the first call of its function, and shared by reference afterwards; the form-factor
 * lists come from qekit's registry, the targets from the nucleus tables, while per and lepton are
 * written out here. check_name turns a list into an empty string or a message, and
 * names_axial_file relies on it to tell a fit's file from a registered name.
 */
#include "qekit/fields/Vocabulary.h"

#include <sstream>

#include "qekit/model/FormFactorRegistry.h"
#include "qekit/model/KitConstants.h"
#include "qekit/model/Nucleus.h"

namespace fields {

// The model's names come from its form-factor registry, in its order; the
// nuclear vocabulary adds the relativistic Fermi gas.
const Vocabulary& nuclear_names() {
    static const Vocabulary v = [] {
        Vocabulary n{Field::nuclear, "nuclear correction", qekit::form_factor_names(qekit::Slot::nuclear)};
        // Appended after the registry's names, so messages list these three last.
        n.names.push_back("rfg");
        n.names.push_back("lfg");
        n.names.push_back("sf");
        return n;
    }();
    return v;
}
const Vocabulary& gep_names() {
    static const Vocabulary v{Field::gep, "G_E^p parametrization", qekit::form_factor_names(qekit::Slot::G_E_p)};
    return v;
}
const Vocabulary& gen_names() {
    static const Vocabulary v{Field::gen, "G_E^n parametrization", qekit::form_factor_names(qekit::Slot::G_E_n)};
    return v;
}
const Vocabulary& gmp_names() {
    static const Vocabulary v{Field::gmp, "G_M^p parametrization", qekit::form_factor_names(qekit::Slot::G_M_p)};
    return v;
}
const Vocabulary& gmn_names() {
    static const Vocabulary v{Field::gmn, "G_M^n parametrization", qekit::form_factor_names(qekit::Slot::G_M_n)};
    return v;
}
const Vocabulary& axial_names() {
    // A value that is no name and ends in .json is a fit's file (names_axial_file).
    static const Vocabulary v{Field::axial, "axial form factor", qekit::form_factor_names(qekit::Slot::axial),
                              "a fit's .json file"};
    return v;
}
const Vocabulary& target_names() {
    static const Vocabulary v = [] {
        Vocabulary t{Field::target, "target nucleus", {}};
        // Nuclei come before compounds, and both count as valid targets.
        for (const nucleus::Target& n : nucleus::targets()) t.names.push_back(n.name);
        for (const nucleus::Compound& c : nucleus::compounds()) t.names.push_back(c.name);
        return t;
    }();
    return v;
}
const Vocabulary& per_names() {
    static const Vocabulary v{Field::per, "normalisation", {"nucleon", "nucleus", "molecule"}};
    return v;
}
const Vocabulary& lepton_names() {
    static const Vocabulary v{Field::lepton, "charged lepton", {"e", "mu", "tau"}};
    return v;
}

// Compares exactly, case included. For a lepton "x" the message reads "'x' is not a charged
// lepton; valid names: e, mu, tau"; with or_else set, the names stand in brackets and "nor a fit's
// .json file" follows.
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

bool names_axial_file(const std::string& name) {
    const std::string suffix = ".json";
    // The length test comes first: it refuses a bare ".json" and keeps the unsigned subtraction
    // from wrapping for shorter names.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return !check_name(axial_names(), name).empty();  // a registered name stays a name
}

// An unregistered name falls back on 1 + mu_p instead of failing.
double proton_moment_of(const std::string& gmp) {
    const qekit::FormFactorRow* row = qekit::find_form_factor(qekit::Slot::G_M_p, gmp.c_str());
    return row ? row->magnetic_moment : 1.0 + qekit::mu_p;
}

// The result -1.0 marks an unknown name; lepton_problem tests for >= 0, so a real mass must not be
// negative.
double lepton_mass(const std::string& name) {
    if (name == "e") return electron_mass;
    if (name == "mu") return muon_mass;
    if (name == "tau") return tau_mass;
    return -1.0;
}

std::string lepton_problem(const std::string& lepton) {
    if (lepton_mass(lepton) >= 0.0) return {};
    return "'" + lepton + "' is not a charged lepton: give e, mu or tau";
}

}  // namespace fields
