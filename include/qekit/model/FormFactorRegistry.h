// FormFactorRegistry.h: every form-factor parametrization the free-nucleon
// model (Elastic) can select by name, one row each.
//
// A row gives the name, the form factor it stands for (its slot), the
// function that evaluates it for a configured Elastic, the magnetic moment it
// normalises G_M by, and its source.  Elastic resolves each configured name
// through these rows once, when the name is set; command-line vocabularies
// and documentation list the names of a slot from here, in row order.
//
// Adding a parametrization: write its formula (one function, paper and
// equation beside it) with an evaluator in the same file, declare the
// evaluator in FormFactorEvaluators.h and add one row in
// FormFactorRegistry.cpp; the name is then known to Elastic, qe_tables and
// their messages.
#pragma once

#include <string>
#include <vector>

class Elastic;

namespace qekit {

struct ZExpansionFit;

// The form factor (or factor) a parametrization provides.
enum class Slot { G_E_p, G_E_n, G_M_p, G_M_n, axial, nuclear };

// Value at q2 (GeV^2, negative for space-like transfers) for a configured
// model; dimensionless.
using FormFactorEvaluator = double (*)(const Elastic& model, double q2);

struct FormFactorRow {
    Slot slot;
    const char* name;
    FormFactorEvaluator evaluate;
    // Nuclear magnetons: G_M(0) of a G_M^p or G_M^n row (mu_p = 1 + 1.794 for
    // the original proton parametrizations, 2.79284734463 of PDG 2024 for
    // BBBA05 and Kelly); 0 for the other slots.
    double magnetic_moment;
    // An axial z expansion: the published fit, completed by its sum rules for
    // the configured g_A; nullptr for every other row.
    const ZExpansionFit* expansion;
    // Paper and equation (or, for the original model's fits, the form).
    const char* reference;
};

// The rows, slot by slot in the order of Slot; within a slot in the order the
// names are listed to users.
struct FormFactorRows {
    const FormFactorRow* first;
    const FormFactorRow* last;  // one past the end
    const FormFactorRow* begin() const { return first; }
    const FormFactorRow* end() const { return last; }
};
FormFactorRows form_factor_rows();

// The row of a name in a slot; nullptr when the slot has no such name.
const FormFactorRow* find_form_factor(Slot slot, const char* name);

// The names of a slot in row order.
std::vector<std::string> form_factor_names(Slot slot);

}  // namespace qekit
