#include "qekit/confront/FitSetup.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "qekit/confront/FreeNucleon.h"

namespace confront {

namespace {

std::string text(double x) {
    std::ostringstream s;
    s.precision(10);
    s << x;
    return s.str();
}

}  // namespace

const std::vector<FreeChoice>& free_choices() {
    // The ranges hold every published m_A (0.9-1.4 GeV) many errors away
    // from the edges, and normalisations from 1/20 to 20.
    static const std::vector<FreeChoice> choices{
        {"m_A", "GeV", 0.05, 0.2, 5.0, "axial dipole mass"},
        {"norm", "", 0.02, 0.05, 20.0, "factor on every prediction"},
    };
    return choices;
}

std::string free_choice_names() {
    std::string s;
    for (const FreeChoice& c : free_choices()) s += (s.empty() ? "" : ", ") + std::string(c.name);
    return s;
}

const FreeChoice* find_free_choice(const std::string& name) {
    for (const FreeChoice& c : free_choices())
        if (name == c.name) return &c;
    return nullptr;
}

std::vector<FitParameter> fit_parameters(const std::vector<std::string>& free, double m_A_start) {
    std::vector<FitParameter> parameters;
    for (const std::string& name : free) {
        const FreeChoice* choice = find_free_choice(name);
        if (!choice)
            throw std::invalid_argument("--free: '" + name + "' is not a parameter; the parameters are " +
                                        free_choice_names());
        for (const FitParameter& p : parameters)
            if (p.name == name) throw std::invalid_argument("--free names " + name + " twice");
        const double start = name == "m_A" ? m_A_start : 1.0;
        if (!(start >= choice->lo && start <= choice->hi))
            throw std::invalid_argument("--ma " + text(start) + ": the fit starts m_A inside its range " +
                                        text(choice->lo) + " to " + text(choice->hi) + " GeV");
        parameters.push_back({name, start, choice->step, choice->lo, choice->hi});
    }
    return parameters;
}

std::size_t parameter_index(const std::vector<FitParameter>& parameters, const std::string& name) {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return i;
    return parameters.size();
}

DatasetModel dataset_model(const DatasetInfo& info, const ModelChoice& choice) {
    const std::string beam = info.isign > 0 ? "a muon-antineutrino beam" : "a muon-neutrino beam";
    if (choice.antineutrino)
        throw std::invalid_argument("--antineutrino does not apply to fit: each dataset fixes its beam (" + info.name +
                                    ": " + beam + ")");
    if (!choice.lepton.empty() && choice.lepton != "mu")
        throw std::invalid_argument("--lepton " + choice.lepton + ": " + info.name + " is " + beam +
                                    "; its charged lepton is the muon");
    if (choice.m_l >= 0.0 && choice.m_l != muon_mass)
        throw std::invalid_argument("--ml " + text(choice.m_l) + ": " + info.name + " is " + beam +
                                    "; its charged lepton is the muon, " + text(muon_mass) + " GeV");
    DatasetModel m;
    m.nuclear_chosen = !choice.nuclear.empty();
    m.nuclear = m.nuclear_chosen ? choice.nuclear : info.default_nuclear;
    m.m_l = muon_mass;
    m.isign = info.isign;
    return m;
}

ModelAt free_nucleon_at(const Elastic& base, int isign, std::size_t m_A_index) {
    return [base, isign, m_A_index](const std::vector<double>& values) {
        Elastic model = base;
        if (m_A_index < values.size()) model.set_m_A(values[m_A_index]);
        return free_nucleon(model, isign);
    };
}

}  // namespace confront
