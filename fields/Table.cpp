/*
 * Keeps one table of the model's fields and answers from it what a field's help text is, how its
 * range reads and what is wrong with a number. The rows are built once, and row_of finds the one
 * that help_of and number_problem work from. Help strings carry placeholders in braces: help_of
 * fills in {presets} and {limits} and leaves the others to spelled. value_text and numbers_of do
 * not use the table but switch on the field and read a resolved Model, so a new field needs
 * changes in both places.
 */
#include "qekit/fields/Table.h"

#include <sstream>
#include <stdexcept>
#include <utility>

#include "qekit/model/ZExpansion.h"

namespace fields {

namespace {

// The fields of every model.
std::vector<FieldRow> every_model_rows() {
    using K = Kind;
    using S = Scope;
    // Fills the range column of names and flags, for which range_words returns before reading it.
    constexpr Range none{0.0, Bound::at_least, 0.0};
    // The columns are positional: field, keyword, unit, kind, scope, range, symmetric, vocabulary,
    // help text. The vocabulary is a function, not called here, and null for numbers, flags and
    // names without a fixed list, such as preset. A symmetric row must have lo = -hi, because
    // number_problem and range_words then read hi alone.
    return {
        {Field::preset, "preset", "", K::name, S::every_model, none, false, nullptr,
         "Model preset the fields not given are taken from: {presets}"},
        {Field::nuclear, "nuclear", "", K::name, S::every_model, none, false, nuclear_names,
         "Nuclear correction, or {nuclear=rfg}, the relativistic Fermi gas (Smith-Moniz) per target neutron (proton "
         "for {antineutrino}), its nucleon the free one of the other fields, {nuclear=lfg}, the local Fermi gas "
         "of the {target}'s density, or {nuclear=sf}, the impulse approximation with the spectral function of "
         "{sf}"},
        {Field::gep, "gep", "", K::name, S::every_model, none, false, gep_names, "G_E^p parametrization"},
        {Field::gen, "gen", "", K::name, S::every_model, none, false, gen_names, "G_E^n parametrization"},
        {Field::gmp, "gmp", "", K::name, S::every_model, none, false, gmp_names, "G_M^p parametrization"},
        {Field::gmn, "gmn", "", K::name, S::every_model, none, false, gmn_names, "G_M^n parametrization"},
        {Field::axial, "axial", "", K::name, S::every_model, none, false, axial_names,
         "Axial form factor: dipole in {m_A}, a z expansion fitted to deuterium, hydrogen or lattice data (with "
         "1-sigma bands), {axial=zexp}, a z expansion of your own ({kmax}, {t_cut}, {t0}, {sum_rules}, {zexp_a}), "
         "or {axial=FILE.json}, the z expansion of a fit with its covariance, which defines its shape, "
         "coefficients and g_A"},
        {Field::V_ud,
         "V_ud",
         "",
         K::number,
         S::every_model,
         {0.0, Bound::above, 1.0},
         false,
         nullptr,
         "|V_ud| (PDG 2024: " + number_text(modern_preset.V_ud) +
             "): G_F^2 is multiplied by |V_ud|^2 ({preset=original}: by the original model's 0.9737 unless "
             "given)"},
        {Field::m_A,
         "m_A",
         "GeV",
         K::number,
         S::every_model,
         {0.0, Bound::above, largest_mass},
         false,
         nullptr,
         "Axial mass m_A of the dipole F_A"},
        {Field::g_A,
         "g_A",
         "",
         K::number,
         S::every_model,
         {-largest_coupling, Bound::at_least, largest_coupling},
         true,
         nullptr,
         "Axial coupling g_A = F_A(0) < 0 for the neutrino's convention (default: the preset's; with a z-expansion "
         "preset of {axial} the g_A its fit assumed; with {axial=FILE.json} the fit's)"},
        {Field::g_P,
         "g_P",
         "",
         K::number,
         S::every_model,
         {-largest_coupling, Bound::at_least, largest_coupling},
         true,
         nullptr,
         "Factor on the induced pseudoscalar form factor F_P"},
        {Field::lepton, "lepton", "", K::name, S::every_model, none, false, lepton_names,
         "Charged lepton, of its PDG 2024 mass (default: the preset's); excludes {m_l}"},
        {Field::m_l,
         "m_l",
         "GeV",
         K::number,
         S::every_model,
         {0.0, Bound::at_least, largest_mass},
         false,
         nullptr,
         "Charged-lepton mass, instead of {lepton}"},
        {Field::antineutrino, "antineutrino", "", K::flag, S::every_model, none, false, nullptr,
         "Antineutrino scattering (isign +1) instead of neutrino (isign -1)"},
    };
}

// The fields of the Fermi gas and of the general z expansion.
std::vector<FieldRow> gas_and_zexp_rows() {
    using K = Kind;
    using S = Scope;
    constexpr Range none{0.0, Bound::at_least, 0.0};
    // The row's range starts above 0; this higher floor enters the help text only, not the test in
    // number_problem.
    const std::string floor = number_text(rfg::smallest_p_F);
    // The sum rules fix that many coefficients, so one more power leaves one free: were the count
    // 4, kmax would start at 5. The row's range still starts at 1, since it cannot depend on
    // sum_rules.
    const std::string fewest_with_sum_rules = std::to_string(qekit::zexp_sum_rule_count + 1);
    const std::string sum_rule_count = std::to_string(qekit::zexp_sum_rule_count);
    return {
        {Field::p_F,
         "p_F",
         "GeV",
         K::number,
         S::fermi_gas,
         {0.0, Bound::above, largest_fermi_momentum},
         false,
         nullptr,
         "Fermi momentum p_F of {nuclear=rfg} ({limits}; at least " + floor + ")"},
        {Field::E_B,
         "E_B",
         "GeV",
         K::number,
         S::fermi_gas,
         {0.0, Bound::at_least, largest_binding},
         false,
         nullptr,
         "Binding energy E_B of {nuclear=rfg}"},
        {Field::kappa,
         "kappa",
         "",
         K::number,
         S::fermi_gas,
         {0.0, Bound::above, largest_kappa},
         false,
         nullptr,
         "Pauli-blocking scale kappa of {nuclear=rfg}"},
        {Field::target, "target", "", K::name, S::fermi_gas, none, false, target_names,
         "Target nucleus of {nuclear=rfg} and {nuclear=lfg}, or a compound (its nucleus and hydrogen): Z and N, "
         "the defaults of {p_F} and {E_B}, and the density of the local gas (default " +
             std::string(default_target) + ")"},
        {Field::sf, "sf", "", K::name, S::fermi_gas, none, false, nullptr,
         "Spectral-function grid file of {nuclear=sf} (the grid format: n_E n_p, E_min p_min, E_max p_max in "
         "MeV, then per momentum bin its centre and n_E pairs E S, S in MeV^-4), renormalised to one nucleon"},
        {Field::per, "per", "", K::name, S::fermi_gas, none, false, per_names,
         "What the gases' cross-sections are per: a target nucleon (neutron for neutrinos, proton for "
         "{antineutrino}; of a compound its free protons counted), the nucleus, or a molecule of a compound "
         "{target} (its hydrogen's free protons added for {antineutrino})"},
        {Field::tem, "tem", "", K::flag, S::fermi_gas, none, false, nullptr,
         "Transverse enhancement of the bound nucleons' magnetic form factors, G_M -> G_M sqrt(1 + A Q^2 "
         "exp(-Q^2/B)) (Bodek, Budd, Christy, Eur. Phys. J. C 71 (2011) 1726), with {tem_A} and {tem_B}"},
        {Field::tem_A,
         "tem_A",
         "GeV^-2",
         K::number,
         S::fermi_gas,
         {0.0, Bound::at_least, largest_tem_A},
         false,
         nullptr,
         "A of {tem} (default " + number_text(tem_paper.A) + ", the paper's fit to carbon); sets {tem}"},
        {Field::tem_B,
         "tem_B",
         "GeV^2",
         K::number,
         S::fermi_gas,
         {0.0, Bound::above, largest_tem_B},
         false,
         nullptr,
         "B of {tem} (default " + number_text(tem_paper.B) + "); sets {tem}"},
        {Field::kmax,
         "kmax",
         "",
         K::integer,
         S::general_zexp,
         {1.0, Bound::at_least, static_cast<double>(qekit::zexp_largest_kmax)},
         false,
         nullptr,
         "Highest power k_max of {axial=zexp} ({limits}; from " + fewest_with_sum_rules + " with {sum_rules})"},
        {Field::t_cut,
         "t_cut",
         "GeV^2",
         K::number,
         S::general_zexp,
         {0.0, Bound::above, largest_t_cut},
         false,
         nullptr,
         "Cut t_cut of {axial=zexp} ({limits}; default 9 m_pi0^2, m_pi0 of PDG 2024)"},
        {Field::t0,
         "t0",
         "GeV^2",
         K::number,
         S::general_zexp,
         {-largest_t_cut, Bound::at_least, largest_t_cut},
         true,
         nullptr,
         "Expansion point t0 of {axial=zexp}, below {t_cut} ({limits}; default of Meyer et al. 2016)"},
        {Field::sum_rules, "sum_rules", "", K::flag, S::general_zexp, none, false, nullptr,
         "Q^-4 sum rules of {axial=zexp} (they fix " + sum_rule_count + " coefficients)"},
        {Field::zexp_a,
         "zexp_a",
         "",
         K::list,
         S::general_zexp,
         {-largest_zexp_coefficient, Bound::at_least, largest_zexp_coefficient},
         true,
         nullptr,
         "Free coefficients a_1,a_2,... of {axial=zexp} (k_max - " + sum_rule_count +
             " of them with {sum_rules}, k_max without; {limits}); a_0 follows from {g_A}"},
    };
}

// The order set here is the one met when walking field_table: the fields of every model first,
// then those of the gas and the z expansion.
std::vector<FieldRow> make_table() {
    std::vector<FieldRow> rows = every_model_rows();
    for (FieldRow& row : gas_and_zexp_rows()) rows.push_back(std::move(row));
    return rows;
}

// Writes 1 and -0.5 as "1,-0.5", each number in its shortest exact form; an empty list gives an
// empty string.
std::string join(const std::vector<double>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + number_text(values[i]);
    return text;
}

}  // namespace

// Built on the first call and constant afterwards, so a reference from row_of stays valid while
// the program runs.
const std::vector<FieldRow>& field_table() {
    static const std::vector<FieldRow> table = make_table();
    return table;
}

// Searches the table in order. A field without a row is a programming error, not bad input, hence
// logic_error; callers can use the reference without a check.
const FieldRow& row_of(Field field) {
    for (const FieldRow& row : field_table())
        if (row.field == field) return row;
    throw std::logic_error("a model field without its row in the table");
}

// Words the range by the row's shape. V_ud reads "above 0, at most 1"; a symmetric number such as
// g_A reads "|g_A| <= " and its limit; the symmetric list zexp_a reads "each between" its two
// ends; kmax, closed at both ends, reads "1 to" its limit. Names and flags give an empty string.
std::string range_words(const FieldRow& row) {
    if (row.kind == Kind::name || row.kind == Kind::flag) return {};
    const Range& r = row.range;
    if (row.symmetric)
        return row.kind == Kind::list ? "each between " + number_text(-r.hi) + " and " + number_text(r.hi)
                                      : "|" + std::string(row.keyword) + "| <= " + number_text(r.hi);
    if (r.bound == Bound::above) return "above " + number_text(r.lo) + ", at most " + number_text(r.hi);
    return number_text(r.lo) + " to " + number_text(r.hi);
}

// Works in a fixed order: range and unit into limits, then {presets}, then {limits}, and last
// spelled with the caller's spelling. The two markers are replaced before that call so that
// spelled does not meet them.
std::string help_of(Field field, const Spelling& spelling) {
    const FieldRow& row = row_of(field);
    std::string limits = range_words(row);
    // The unit goes in front, so m_A's limits begin "GeV, above 0"; a row without a unit or
    // without a range is left as it is.
    if (*row.unit && !limits.empty()) limits = std::string(row.unit) + ", " + limits;
    std::string text = row.what;
    // The 9 is the length of "{presets}" and the 8 below that of "{limits}", so a renamed marker
    // needs a new count. Only the first occurrence is replaced.
    if (const std::size_t at = text.find("{presets}"); at != std::string::npos) {
        std::string words;
        for (const Preset& p : presets()) words += (words.empty() ? "" : "; ") + preset_words(p);
        text.replace(at, 9, words);
    }
    // A row with the marker decides where its range stands, as p_F does to add its floor;
    // otherwise the range is appended in brackets.
    if (const std::size_t at = text.find("{limits}"); at != std::string::npos)
        text.replace(at, 8, limits);
    else if (!limits.empty())
        text += " (" + limits + ")";
    return spelled(text, spelling);
}

// Returns an empty string for a value in range. The message quotes number_text of the value, not
// what the user typed: 0.10 comes back as 0.1. A symmetric row is judged by |value| <= hi, and
// infinity is refused there as well as NaN.
std::string number_problem(Field field, double value) {
    const FieldRow& row = row_of(field);
    if (row.symmetric) return magnitude_problem(number_text(value), value, row.range.hi);
    return range_problem(number_text(value), value, row.range);
}

// Names are returned as stored and flags as true or false; the remaining numbers and the
// coefficient list go through numbers_of and join. A new name or flag needs its own case, because
// the default would turn it into empty text.
std::string value_text(const Model& m, Field field) {
    switch (field) {
        case Field::preset:
            return m.preset;
        case Field::nuclear:
            return m.nuclear;
        case Field::gep:
            return m.gep;
        case Field::gen:
            return m.gen;
        case Field::gmp:
            return m.gmp;
        case Field::gmn:
            return m.gmn;
        case Field::axial:
            return m.axial;
        case Field::lepton:
            return m.lepton;
        case Field::antineutrino:
            return m.isign > 0 ? "true" : "false";
        case Field::sum_rules:
            return m.zexp.sum_rules ? "true" : "false";
        case Field::kmax:
            return std::to_string(m.zexp.kmax);
        case Field::target:
            return m.target;
        case Field::per:
            return m.per;
        case Field::sf:
            return m.sf;
        case Field::tem:
            return m.gas.tem.on() ? "true" : "false";
        default:
            return join(numbers_of(m, field));
    }
}

// The numeric side of value_text: one element for a number, as many as there are coefficients for
// zexp_a, and none for a name. sum_rules and antineutrino count as 1 or 0. Callers must look at
// the size before taking the first element.
std::vector<double> numbers_of(const Model& m, Field field) {
    switch (field) {
        case Field::m_A:
            return {m.m_A};
        case Field::g_A:
            return {m.g_A};
        case Field::g_P:
            return {m.g_P_fact};
        case Field::m_l:
            return {m.m_l};
        case Field::V_ud:
            // Zero means that no separate |V_ud| applies, so there is no number to show and
            // value_text gives an empty string; preset_words makes the same distinction.
            if (m.V_ud == 0.0) return {};  // the original constant on G_F^2
            return {m.V_ud};
        case Field::p_F:
            return {m.gas.p_F};
        case Field::E_B:
            return {m.gas.E_B};
        case Field::kappa:
            return {m.gas.kappa};
        case Field::tem_A:
            return {m.gas.tem.A};
        case Field::tem_B:
            return {m.gas.tem.B};
        case Field::kmax:
            return {static_cast<double>(m.zexp.kmax)};
        case Field::t_cut:
            return {m.zexp.t_cut};
        case Field::t0:
            return {m.zexp.t0};
        case Field::sum_rules:
            return {m.zexp.sum_rules ? 1.0 : 0.0};
        case Field::antineutrino:
            return {m.isign > 0 ? 1.0 : 0.0};
        case Field::zexp_a:
            return m.zexp_a;
        default:
            return {};
    }
}

std::string preset_words(const Preset& p) {
    std::ostringstream words;
    // A stream keeps six significant digits by default, which would print 0.1234567 as 0.123457.
    words.precision(10);
    // An empty lepton name means a massless one, as in resolve when the request gives neither
    // lepton nor m_l.
    words << p.name << " (" << p.about << ": nuclear " << p.nuclear << ", G_E^p " << p.gep << ", G_E^n " << p.gen
          << ", G_M^p " << p.gmp << ", G_M^n " << p.gmn << ", F_A " << p.axial << " with m_A " << p.m_A
          << " GeV and g_A " << p.g_A << ", F_P factor " << p.g_P << ", lepton " << (*p.lepton ? p.lepton : "massless");
    if (p.V_ud > 0.0)
        words << ", G_F^2 |V_ud|^2 with |V_ud| " << p.V_ud;
    else
        words << ", 0.9737 G_F^2";
    if (p.fit_g_A) words << "; a z-expansion F_A takes the g_A its fit assumed";
    words << ")";
    return words.str();
}

}  // namespace fields
