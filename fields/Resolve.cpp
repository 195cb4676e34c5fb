// The model of a request: each field as given, else the preset's.
#include <stdexcept>

#include "qekit/fields/ModelRequest.h"
#include "qekit/fields/Table.h"
#include "qekit/fields/Vocabulary.h"
#include "qekit/model/LocalSeas.h"
#include "qekit/model/Nucleus.h"

namespace fields {

// Tells a value the request set from one that resolve fills in. Without a default label, a
// compiler's switch warnings can point out an enumerator that has no case.
bool given(const ModelRequest& s, Field field) {
    switch (field) {
        case Field::nuclear:
            return s.nuclear.has_value();
        case Field::gep:
            return s.gep.has_value();
        case Field::gen:
            return s.gen.has_value();
        case Field::gmp:
            return s.gmp.has_value();
        case Field::gmn:
            return s.gmn.has_value();
        case Field::axial:
            return s.axial.has_value();
        case Field::m_A:
            return s.m_A.has_value();
        case Field::g_A:
            return s.g_A.has_value();
        case Field::g_P:
            return s.g_P.has_value();
        case Field::m_l:
            return s.m_l.has_value();
        case Field::lepton:
            return s.lepton.has_value();
        case Field::V_ud:
            return s.V_ud.has_value();
        case Field::p_F:
            return s.p_F.has_value();
        case Field::E_B:
            return s.E_B.has_value();
        case Field::kappa:
            return s.kappa.has_value();
        case Field::kmax:
            return s.kmax.has_value();
        case Field::t_cut:
            return s.t_cut.has_value();
        case Field::t0:
            return s.t0.has_value();
        case Field::sum_rules:
            return s.sum_rules.has_value();
        case Field::zexp_a:
            return s.zexp_a.has_value();
        case Field::antineutrino:
            return s.antineutrino.has_value();
        case Field::target:
            return s.target.has_value();
        case Field::tem:
            return s.tem.has_value();
        case Field::per:
            return s.per.has_value();
        case Field::sf:
            return s.sf.has_value();
        case Field::tem_A:
            return s.tem_A.has_value();
        case Field::tem_B:
            return s.tem_B.has_value();
        case Field::preset:
            return true;  // always named: the default preset when not given
    }
    return false;
}

// Builds the model in layers, later ones overwriting earlier: preset, target nucleus, spectral
// function, the request's gas numbers, then a fitted axial form factor. An unknown preset throws;
// an unknown lepton or target does not stop it here.
Model resolve(const ModelRequest& s) {
    const Preset* preset = find_preset(s.preset);
    if (!preset) throw std::invalid_argument("'" + s.preset + "' is not a preset; the presets are " + preset_names());
    Model c;
    c.preset = preset->name;
    c.nuclear = s.nuclear.value_or(preset->nuclear);
    c.gep = s.gep.value_or(preset->gep);
    c.gen = s.gen.value_or(preset->gen);
    c.gmp = s.gmp.value_or(preset->gmp);
    c.gmn = s.gmn.value_or(preset->gmn);
    c.axial = s.axial.value_or(preset->axial);
    c.m_A = s.m_A.value_or(preset->m_A);
    // c.axial must be set by now, since the fit's g_A is looked up by it. A request for
    // zexp_deuterium without g_A gets zexp_fit_g_A if the preset has fit_g_A set, else the
    // preset's g_A.
    c.g_A = preset->g_A;
    if (s.g_A)
        c.g_A = *s.g_A;
    else if (preset->fit_g_A)
        c.g_A = zexp_preset_g_A(c.axial).value_or(preset->g_A);
    c.g_P_fact = s.g_P.value_or(preset->g_P);
    // A named lepton wins over m_l, and m_l over the preset's lepton. With m_l alone the name
    // stays empty; with none of the three the lepton is massless.
    c.lepton.clear();
    c.m_l = 0.0;
    if (s.lepton) {
        c.lepton = *s.lepton;
        c.m_l = lepton_mass(*s.lepton);
    } else if (s.m_l) {
        c.m_l = *s.m_l;
    } else if (*preset->lepton) {
        c.lepton = preset->lepton;
        c.m_l = lepton_mass(c.lepton);
    }
    c.isign = s.antineutrino.value_or(false) ? +1 : -1;
    c.V_ud = s.V_ud.value_or(preset->V_ud);
    c.gas = preset->gas;
    c.target = s.target.value_or(default_target);
    // A target named gives the gas its numbers (carbon's are the preset's);
    // a name no target has is left to check().
    c.per = s.per.value_or("nucleon");
    // Only a target the request names replaces the preset's gas numbers; the default target leaves
    // them alone. Z = 6 and N = 6 give a neutron share of 0.5.
    if (const nucleus::Target* t = nucleus::nucleus_of(c.target); t && s.target) {
        c.gas.p_F = t->p_F;
        c.gas.E_B = t->E_B;
        c.gas.neutron_share = static_cast<double>(t->N) / (t->Z + t->N);
    }
    // The gas keeps a pointer to the sea, not a copy, so the object local_sea refers to has to
    // outlive the model.
    if (const nucleus::Target* t = nucleus::nucleus_of(c.target); t && c.local_gas())
        c.gas.sea = &nucleus::local_sea(*t);
    if (s.spectral_function && c.spectral()) {
        c.gas.spectral = &nucleus::spectral_sea(*s.spectral_function);
        c.sf = s.sf.value_or(s.spectral_function->source());
        c.sf_summary = s.spectral_function->summary();
    }
    // This has to follow the target's block, or the nucleus would overwrite a p_F or E_B the
    // request gave.
    c.gas.p_F = s.p_F.value_or(c.gas.p_F);
    c.gas.E_B = s.E_B.value_or(c.gas.E_B);
    c.gas.kappa = s.kappa.value_or(c.gas.kappa);
    // Either constant alone also turns the enhancement on, the other coming from tem_paper.
    if (s.tem.value_or(false) || s.tem_A || s.tem_B)
        c.gas.tem = {s.tem_A.value_or(tem_paper.A), s.tem_B.value_or(tem_paper.B)};
    c.zexp.kmax = s.kmax.value_or(preset->zexp.kmax);
    c.zexp.t_cut = s.t_cut.value_or(preset->zexp.t_cut);
    c.zexp.t0 = s.t0.value_or(preset->zexp.t0);
    c.zexp.sum_rules = s.sum_rules.value_or(preset->zexp.sum_rules);
    c.zexp_a = s.zexp_a.value_or(std::vector<double>{});
    // A fit replaces shape, coefficients and g_A together, even a g_A the request gave, because
    // they belong to one fit.
    if (s.axial_fit) {
        c.axial = "zexp";
        c.zexp = s.axial_fit->shape;
        c.zexp_a = s.axial_fit->a;
        c.g_A = s.axial_fit->g_A;
        c.zexp_cov = s.axial_fit->covariance;
        c.axial_source = s.axial_fit->source;
    }
    return c;
}

}  // namespace fields
