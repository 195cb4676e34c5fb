/*
 * Turns a Model into the Elastic object that does the computing and into lines of text that tell
 * the user what was computed. The description builds its own Elastic through make_elastic(), so
 * the threshold and coupling it prints come from the same settings as the results. The fields
 * should have passed validate() first.
 */
#include "qekit/fields/Model.h"

#include <sstream>

namespace fields {

// With a Fermi gas the Elastic is built as "one" and the gas's own name is not handed to it; any
// other nuclear name is passed on. A general z expansion is set as an object with its coefficients
// and covariance, the other axial forms by name. A V_ud of 0 leaves the coupling as Elastic has
// it.
Elastic Model::make_elastic() const {
    Elastic elastic(fermi_gas() ? "one" : nuclear.c_str(), gep.c_str(), gen.c_str(), gmp.c_str(), gmn.c_str(), m_A, g_A,
                    m_l, g_P_fact);
    if (general_zexp())
        elastic.set_axial(qekit::ZExpansion(zexp, zexp_a, g_A, zexp_cov), axial.c_str());
    else
        elastic.set_axial(axial.c_str());
    if (V_ud > 0.0) elastic.set_V_ud(V_ud);
    return elastic;
}

// Returns three lines in a fixed order: the model, the lepton, and F_A with the coupling. The
// overload for several models edits the first, so its "m_A ... GeV" wording and precision of 10
// must stay the same in both.
std::vector<std::string> Model::describe() const {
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
    return {model.str(), lepton_line.str(), coupling.str()};
}

// Describes models taken to differ only in m_A: every other setting is read from the first. For
// masses 0.9 and 1.05, "m_A 0.9 GeV" in the first line becomes "m_A 0.9, 1.05 GeV". An empty list
// makes at(0) throw std::out_of_range.
std::vector<std::string> describe(const std::vector<Model>& models) {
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
    // If the wording is not found, the line stays as it is and shows the first mass alone.
    if (at != std::string::npos) lines.front().replace(at, one.str().size(), all.str());
    return lines;
}

// The name decides before the mass, so the mass is spelled out only for a lepton that is neither
// named here nor massless.
std::string lepton_words(const Model& config) {
    if (config.lepton == "e") return "the electron";
    if (config.lepton == "mu") return "the muon";
    if (config.lepton == "tau") return "the tau";
    if (config.m_l == 0.0) return "a massless lepton";
    std::ostringstream words;
    words.precision(10);
    words << "a lepton of mass " << config.m_l << " GeV";
    return words.str();
}

}  // namespace fields
