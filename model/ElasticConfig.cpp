// ElasticConfig.cpp: the configuration of an Elastic.  Every parametrization
// name is looked up in the form-factor registry once, when it is set, and
// stored as the function that evaluates it.
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "FormFactorEvaluators.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/FormFactorRegistry.h"

namespace {

// Bounded copy of a configuration name into its fixed field: a name longer
// than the field is truncated, never written past the field's end.
void copy_name(char (&field)[Elastic::NAME_SIZE], const char* name) {
    int i = 0;
    for (; i < Elastic::NAME_SIZE - 1 && name[i] != '\0'; ++i) field[i] = name[i];
    field[i] = '\0';
}

// An unrecognised configuration name ends the run: one line on standard
// output, exit status 1.
[[noreturn]] void fail(const char* line) {
    std::cout << line << std::endl;
    std::exit(1);
}

// A name the registry does not know resolves to one of these: the run stops
// with the message of that form factor when the first evaluation reaches it.
[[noreturn]] double unknown_G_E_p(const Elastic&, double) { fail(" bad intentifier for G_E_p"); }
[[noreturn]] double unknown_G_E_n(const Elastic&, double) { fail(" bad intentifier for G_E_n"); }
[[noreturn]] double unknown_G_M_p(const Elastic&, double) { fail(" bad intentifier for G_M_p"); }
[[noreturn]] double unknown_G_M_n(const Elastic&, double) { fail(" bad intentifier for G_M_n"); }
[[noreturn]] double unknown_nuclear(const Elastic& m, double) {
    std::cout << " In Nuke " << m.ret_nucCorrType() << " is not a valid option" << std::endl;
    std::exit(1);
}

qekit::FormFactorEvaluator resolve(qekit::Slot slot, const char* configured, qekit::FormFactorEvaluator unknown) {
    const qekit::FormFactorRow* row = qekit::find_form_factor(slot, configured);
    return row ? row->evaluate : unknown;
}

}  // namespace

Elastic::Elastic(const char* nucCorrectionType, const char* fun_GEp, const char* fun_GEn, const char* fun_GMp,
                 const char* fun_GMn, double mA, double gAcon, double ml, double gPfact)
    : m_A(mA), g_A_con(gAcon), m_l(ml), g_P_fact(gPfact) {
    set_nucCorrType(nucCorrectionType);
    set_fun_G_E_p(fun_GEp);
    set_fun_G_E_n(fun_GEn);
    set_fun_G_M_p(fun_GMp);
    set_fun_G_M_n(fun_GMn);
    set_axial("dipole");
}

// The stored (possibly truncated) name is the one resolved.
void Elastic::set_nucCorrType(const char* nucCorTyp) {
    copy_name(nucCorrType, nucCorTyp);
    eval_nuke = resolve(qekit::Slot::nuclear, nucCorrType, unknown_nuclear);
}
void Elastic::set_fun_G_E_p(const char* fun_GEp) {
    copy_name(fun_G_E_p, fun_GEp);
    eval_G_E_p = resolve(qekit::Slot::G_E_p, fun_G_E_p, unknown_G_E_p);
}
void Elastic::set_fun_G_E_n(const char* fun_GEn) {
    copy_name(fun_G_E_n, fun_GEn);
    eval_G_E_n = resolve(qekit::Slot::G_E_n, fun_G_E_n, unknown_G_E_n);
}
void Elastic::set_fun_G_M_p(const char* fun_GMp) {
    copy_name(fun_G_M_p, fun_GMp);
    eval_G_M_p = resolve(qekit::Slot::G_M_p, fun_G_M_p, unknown_G_M_p);
}
void Elastic::set_fun_G_M_n(const char* fun_GMn) {
    copy_name(fun_G_M_n, fun_GMn);
    eval_G_M_n = resolve(qekit::Slot::G_M_n, fun_G_M_n, unknown_G_M_n);
}

// An axial row with a published z expansion is completed by its sum rules for
// the configured g_A; the dipole drops any expansion.
void Elastic::set_axial(const char* name) {
    const qekit::FormFactorRow* row = qekit::find_form_factor(qekit::Slot::axial, name);
    if (row == nullptr) {
        std::string valid;
        for (const std::string& n : qekit::form_factor_names(qekit::Slot::axial))
            valid += (valid.empty() ? "" : ", ") + n;
        throw std::invalid_argument("'" + std::string(name) + "' is not an axial form factor; valid names: " + valid);
    }
    if (row->expansion != nullptr) {
        set_axial(*row->expansion, name);
        return;
    }
    if (row->evaluate == qekit::evaluators::F_A_z_expansion)
        throw std::invalid_argument("axial form factor '" + std::string(name) +
                                    "' takes its shape and coefficients: set it with set_axial(ZExpansion, name)");
    zexp.reset();
    eval_F_A = row->evaluate;
    copy_name(axial_name, name);
}

void Elastic::set_axial(const qekit::ZExpansionFit& fit, const char* name) {
    zexp = qekit::ZExpansion(fit, g_A_con);  // made before anything changes
    eval_F_A = qekit::evaluators::F_A_z_expansion;
    copy_name(axial_name, name);
}

void Elastic::set_axial(const qekit::ZExpansion& expansion, const char* name) {
    zexp = expansion.with_g_A(g_A_con);  // made before anything changes
    eval_F_A = qekit::evaluators::F_A_z_expansion;
    copy_name(axial_name, name);
}

// The z expansion is completed by its sum rules for the new F_A(0).
void Elastic::set_g_A_con(double gAcon) {
    if (zexp) zexp = zexp->with_g_A(gAcon);
    g_A_con = gAcon;
}
