// The checks of a model: each field's value by the table's range, then the
// rules between the fields.  Every face meets the same checks; only the
// spelling of the field in the message differs.
#include <sstream>
#include <string>
#include <utility>

#include "qekit/fields/ModelRequest.h"
#include "qekit/fields/Table.h"
#include "qekit/model/Nucleus.h"

namespace fields {

namespace {

// Lets the checks that answer with a text, empty when all is well, be chained like those that
// answer with a Problem: empty text becomes nullopt, any other text becomes the detail of a value
// problem on the given field.
std::optional<Problem> value_problem(Field field, std::string detail) {
    if (detail.empty()) return std::nullopt;
    return Problem{Problem::Kind::value, field, std::move(detail)};
}

// Tests one number against the field's row of the table; number_problem supplies the text and
// value_problem turns an empty one into nullopt.
std::optional<Problem> range_check(Field field, double value) {
    return value_problem(field, number_problem(field, value));
}

// g_A = F_A(0) = 0: F_A/g_A and the axial radius r_A^2 = -(6/g_A) dF_A/dQ2
// divide by it, and the dipole g_A/(1 + Q2/m_A^2)^2 vanishes, leaving a fit
// of m_A nothing to fit.
std::optional<Problem> axial_coupling_check(double g_A) {
    // The range goes first, so a value outside it gets the range message; the exact test for 0
    // below then covers a zero that the range itself lets through.
    if (auto p = range_check(Field::g_A, g_A)) return p;
    if (g_A == 0.0)
        return Problem{Problem::Kind::value, Field::g_A,
                       "0 leaves F_A/g_A and r_A^2 undefined (both divide by g_A = F_A(0)); this code's "
                       "convention is g_A < 0, e.g. " +
                           number_text(zexp_fit_g_A)};
    return std::nullopt;
}

// All six names are looked up while the array is built, and the array's order decides which is
// reported: with both nuclear and gmn unknown, only nuclear is named.
std::optional<Problem> names_check(const std::string& nuclear, const std::string& gep, const std::string& gen,
                                   const std::string& gmp, const std::string& gmn, const std::string& axial) {
    const std::pair<Field, std::string> names[] = {{Field::nuclear, check_name(nuclear_names(), nuclear)},
                                                   {Field::gep, check_name(gep_names(), gep)},
                                                   {Field::gen, check_name(gen_names(), gen)},
                                                   {Field::gmp, check_name(gmp_names(), gmp)},
                                                   {Field::gmn, check_name(gmn_names(), gmn)},
                                                   {Field::axial, check_name(axial_names(), axial)}};
    for (const auto& [field, detail] : names)
        if (auto p = value_problem(field, detail)) return p;
    return std::nullopt;
}

// The fields of the z expansion's shape and coefficients, and whether each
// was given.
std::vector<std::pair<Field, bool>> zexp_fields_given(const ModelRequest& s) {
    // What counts is that a field was given, not its value: sum_rules given as false is still true
    // in this list, so the rules that use it can refuse the field.
    return {{Field::kmax, s.kmax.has_value()},
            {Field::t_cut, s.t_cut.has_value()},
            {Field::t0, s.t0.has_value()},
            {Field::sum_rules, s.sum_rules.has_value()},
            {Field::zexp_a, s.zexp_a.has_value()}};
}

// The rules between the fields of the axial form factor: an m_A only with
// the dipole, the z expansion's fields only with axial zexp, and none of
// them (nor another g_A) with a fit's file.
std::optional<Problem> axial_rules(const ModelRequest& s, const Model& c) {
    // F_A of a z expansion is fixed by its coefficients and g_A: an axial
    // mass given would be ignored unseen.
    if (s.m_A && (s.axial_fit || c.axial != "dipole"))
        return Problem{Problem::Kind::value, Field::m_A,
                       "the z expansion (" + std::string(s.axial_fit ? s.axial_fit->source : c.axial) +
                           ") has no m_A: its F_A is fixed by its coefficients and g_A; leave it out, or use "
                           "the dipole"};
    // With a fit, any shape or coefficient field is refused even if it repeats the fit's own
    // value. A g_A is treated more gently below: one exactly equal to the fit's passes, since the
    // coefficients hold for it.
    if (s.axial_fit) {
        // The file holds the whole expansion: its shape, its coefficients and
        // the g_A they were completed with.
        for (const auto& [field, given] : zexp_fields_given(s))
            if (given) return Problem{Problem::Kind::fit_file, field, {}};
        if (s.g_A && *s.g_A != s.axial_fit->g_A)
            return Problem{Problem::Kind::value, Field::g_A,
                           number_text(*s.g_A) + " differs from g_A = " + number_text(s.axial_fit->g_A) + " of " +
                               s.axial_fit->source + ", whose coefficients hold for that g_A: leave it out"};
    } else if (c.axial != "zexp") {
        // Only the name "zexp" takes these fields. The named expansions, such as "zexp_deuterium",
        // refuse them just as the dipole does.
        for (const auto& [field, given] : zexp_fields_given(s))
            if (given) return Problem{Problem::Kind::zexp_only, field, {}};
    }
    return std::nullopt;
}

}  // namespace

// Returns an empty text when the value is high enough. The caller passes the number's spelling
// separately, so the message can quote it as the user wrote it. A NaN fails the comparison and is
// therefore reported too.
std::string fermi_floor_problem(const std::string& text, double value) {
    // Below rfg::smallest_p_F rounding spoils the gas (see Rfg.h).
    if (value >= rfg::smallest_p_F) return {};
    std::ostringstream msg;
    msg << text << " is below " << rfg::smallest_p_F
        << " GeV, the smallest Fermi momentum p_F the gas computes accurately (its limit p_F -> 0 is the free "
           "nucleon)";
    return msg.str();
}

// A positive g_A is allowed, so this gives a text to show and not a Problem that would stop the
// run. Zero, negative and NaN values give an empty text; zero is refused by axial_coupling_check
// instead.
std::string axial_coupling_warning(double g_A, const Spelling& spelling) {
    if (!(g_A > 0.0)) return {};
    return std::string(spelling.field(Field::g_A)) + " " + number_text(g_A) +
           " is positive: this code's convention is g_A = F_A(0) < 0 (" + number_text(zexp_fit_g_A) +
           "); a positive g_A flips the vector-axial interference term, so that a neutrino scatters as an "
           "antineutrino would";
}

// Checks a comma-separated list of masses and returns the text for the first bad item, or an empty
// text when all pass. For "0.9,1.05" the first comma is at 3, so the item is "0.9" and the next
// start is 4; no further comma is found, so "1.05" is the last item.
std::string axial_masses_problem(const std::string& text) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty list, a doubled comma and a trailing comma all end here: in "0.9," the second
        // item starts at the end of the text and is empty.
        if (item.empty()) return "empty value in '" + text + "': give masses as 0.9,1.05,1.2";
        double value = 0.0;
        if (!parse_number(item, value)) return "'" + item + "' is not a number";
        // Each mass meets the same table range as a single m_A, so a list cannot hold a value that
        // would be refused on its own.
        if (std::string p = range_problem(item, value, row_of(Field::m_A).range); !p.empty()) return p;
        // The end is tested only after the item has passed, so that the last item is checked like
        // the others.
        if (comma == std::string::npos) return {};
        start = comma + 1;
    }
}

// Walks the list as axial_masses_problem does, but judges only the spelling and finiteness of each
// item. How many coefficients are needed and how large they may be is left to zexp_problem, which
// knows the shape.
std::string zexp_coefficients_problem(const std::string& text) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) return "empty value in '" + text + "': give the coefficients as 2.3,-0.6,-3.8,2.3";
        double value = 0.0;
        if (!parse_number(item, value)) return "'" + item + "' is not a number";
        if (!std::isfinite(value)) return "'" + item + "' is not a finite number";
        if (comma == std::string::npos) return {};
        start = comma + 1;
    }
}

// Expects a text that zexp_coefficients_problem has accepted: the result of parse_number is not
// looked at here. The order is kept, so the first item is a_1, and "2.3,-0.6" gives two values.
std::vector<double> zexp_coefficients(const std::string& text) {
    std::vector<double> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        double value = 0.0;
        parse_number(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), value);
        values.push_back(value);
        if (comma == std::string::npos) return values;
        start = comma + 1;
    }
}

// The shape first (k_max, the cut, the expansion point), then the number and
// the values of the free coefficients it needs.
std::optional<Problem> zexp_problem(const qekit::ZExpansionShape& shape, const std::vector<double>& a) {
    const std::string rules = shape.sum_rules ? "with the sum rules on" : "with the sum rules off";
    // The lower limit depends on whether the sum rules are on, hence their mention in the message.
    // This test comes before free_count() is used, so the count is taken only for a k_max within
    // its limits.
    if (shape.kmax < shape.smallest_kmax() || shape.kmax > qekit::zexp_largest_kmax)
        return Problem{Problem::Kind::value, Field::kmax,
                       std::to_string(shape.kmax) + " is out of range: " + rules + " it must be from " +
                           std::to_string(shape.smallest_kmax()) + " to " + std::to_string(qekit::zexp_largest_kmax)};
    if (auto p = range_check(Field::t_cut, shape.t_cut)) return p;
    if (auto p = range_check(Field::t0, shape.t0)) return p;
    // Equality is refused as well: in z = (sqrt(t_cut + Q2) - sqrt(t_cut - t0)) / (sqrt(t_cut +
    // Q2) + sqrt(t_cut - t0)), t0 = t_cut gives z = 1 at every Q2, and a larger t0 has no real
    // root.
    if (!(shape.t0 < shape.t_cut))
        return Problem{Problem::Kind::value, Field::t0,
                       number_text(shape.t0) + " GeV^2 is not below t_cut = " + number_text(shape.t_cut) +
                           " GeV^2: z(Q2) needs t0 < t_cut"};
    const int needed = shape.free_count();
    // The count must match exactly, as a missing or an extra coefficient would leave it unclear
    // which a_k are meant.
    if (static_cast<int>(a.size()) != needed)
        return Problem{Problem::Kind::value, Field::zexp_a,
                       std::to_string(a.size()) + " coefficient" + (a.size() == 1 ? "" : "s") + " given; k_max " +
                           std::to_string(shape.kmax) + " " + rules + " needs " + std::to_string(needed) + " (a_1..a_" +
                           std::to_string(needed) + ")"};
    // Only the upper end of the table's range is read; it is applied to |a_k|, so the limits are
    // symmetric about 0.
    const double largest = row_of(Field::zexp_a).range.hi;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Finiteness must be tested before size: a NaN compares false with the limit below and
        // would pass it. The messages count from 1, so a[0] is reported as a_1.
        if (!std::isfinite(a[i]))
            return Problem{Problem::Kind::value, Field::zexp_a,
                           "a_" + std::to_string(i + 1) + " = " + number_text(a[i]) + " is not a finite number"};
        if (std::abs(a[i]) > largest)
            return Problem{Problem::Kind::value, Field::zexp_a,
                           "a_" + std::to_string(i + 1) + " = " + number_text(a[i]) +
                               " is out of range: each coefficient must lie between " + number_text(-largest) +
                               " and " + number_text(largest) +
                               " (published fits have |a_k| < 5; a fit searches -20 to 20)"};
    }
    return std::nullopt;
}

// Checks a complete model, whose fields all hold values, and returns the first problem found. It
// cannot tell a given value from a preset's, so the rules about which fields may be given together
// stand in check(), which calls this last.
std::optional<Problem> Model::validate() const {
    if (auto p = names_check(nuclear, gep, gen, gmp, gmn, axial)) return p;
    if (auto p = range_check(Field::m_A, m_A)) return p;
    if (auto p = axial_coupling_check(g_A)) return p;
    if (auto p = range_check(Field::g_P, g_P_fact)) return p;
    if (auto p = range_check(Field::m_l, m_l)) return p;
    if (V_ud != 0.0)  // 0: the original constant on G_F^2
        if (auto p = range_check(Field::V_ud, V_ud)) return p;
    // An empty lepton means that the mass alone describes it, and any m_l in range will do. A
    // named lepton must carry exactly the mass lepton_mass() gives for that name; the comparison
    // has no tolerance.
    if (!lepton.empty()) {
        if (auto p = value_problem(Field::lepton, lepton_problem(lepton))) return p;
        if (lepton_mass(lepton) != m_l)
            return Problem{Problem::Kind::value, Field::m_l,
                           number_text(m_l) + " GeV is not the mass of lepton " + lepton};
    }
    if (auto p = range_check(Field::p_F, gas.p_F)) return p;
    if (auto p = range_check(Field::E_B, gas.E_B)) return p;
    if (auto p = range_check(Field::kappa, gas.kappa)) return p;
    // The floor is tested apart from the table's range above, because its message explains the
    // limit of the gas computation.
    if (auto p = value_problem(Field::p_F, fermi_floor_problem(number_text(gas.p_F), gas.p_F))) return p;
    if (auto p = value_problem(Field::target, check_name(target_names(), target))) return p;
    if (auto p = value_problem(Field::per, check_name(per_names(), per))) return p;
    if (per == "nucleus" && nucleus::find_compound(target))
        return Problem{Problem::Kind::value, Field::per,
                       "a compound " + target + " is no nucleus: its cross-sections are per nucleon or molecule"};
    if (auto p = range_check(Field::tem_A, gas.tem.A)) return p;
    if (auto p = range_check(Field::tem_B, gas.tem.B)) return p;
    // The Problem is filed under the nuclear field, while its text names isign itself.
    if (isign != -1 && isign != +1)
        return Problem{Problem::Kind::value, Field::nuclear,
                       "isign " + std::to_string(isign) + " is neither -1 (neutrino) nor +1 (antineutrino)"};
    // The shape and coefficients matter only for the general expansion; with another axial form
    // they are not looked at.
    if (general_zexp()) {
        if (auto p = zexp_problem(zexp, zexp_a)) return p;
        // The covariance is a flat list of N x N entries, so 4 coefficients need 16. An empty one
        // is accepted and means that none was given.
        if (!zexp_cov.empty() && zexp_cov.size() != zexp_a.size() * zexp_a.size())
            return Problem{Problem::Kind::value, Field::zexp_a,
                           "the covariance has " + std::to_string(zexp_cov.size()) + " entries, not " +
                               std::to_string(zexp_a.size() * zexp_a.size()) +
                               " (N x N for N = " + std::to_string(zexp_a.size()) + " coefficients)"};
    }
    return std::nullopt;
}

// Checks a request, in which each field may be given or left out, and returns the first problem.
// It works on both views: s shows what was asked for, while c, the resolved model, shows the
// settings that result once the preset is applied.
std::optional<Problem> check(const ModelRequest& s) {
    if (!find_preset(s.preset))
        return Problem{Problem::Kind::value, Field::preset,
                       "'" + s.preset + "' is not a preset; the presets are " + preset_names()};
    // The names first (the model ends the process on a name it does not
    // know), then the numbers as given, then the rules between the fields.
    const Model c = resolve(s);
    // With a fit's file the axial name is tested as "zexp", whatever name c.axial holds.
    if (auto p = names_check(c.nuclear, c.gep, c.gen, c.gmp, c.gmn, s.axial_fit ? "zexp" : c.axial)) return p;
    if (s.m_A)
        if (auto p = range_check(Field::m_A, *s.m_A)) return p;
    if (s.g_A)
        if (auto p = axial_coupling_check(*s.g_A)) return p;
    if (s.g_P)
        if (auto p = range_check(Field::g_P, *s.g_P)) return p;
    if (s.m_l)
        if (auto p = range_check(Field::m_l, *s.m_l)) return p;
    // A V_ud of 0 that was asked for meets the range check here, whereas validate() lets 0 through
    // as the mark for the constant coupling.
    if (s.V_ud)
        if (auto p = range_check(Field::V_ud, *s.V_ud)) return p;
    if (s.lepton) {
        if (auto p = value_problem(Field::lepton, lepton_problem(*s.lepton))) return p;
        // The lepton's name already fixes its mass, so giving m_l too is refused even when the two
        // agree. The last member is the other field of the message "lepton excludes m_l".
        if (s.m_l) return Problem{Problem::Kind::excludes, Field::lepton, {}, Field::m_l};
    }
    // Holds pointers to the optionals of the request: *value asks whether the field was given and
    // **value reads its number. The list serves again below, where a model without a Fermi gas
    // refuses these fields.
    const std::pair<Field, const std::optional<double>*> gas[] = {
        {Field::p_F, &s.p_F}, {Field::E_B, &s.E_B}, {Field::kappa, &s.kappa}};
    for (const auto& [field, value] : gas)
        if (*value)
            if (auto p = range_check(field, **value)) return p;
    if (s.p_F)
        if (auto p = value_problem(Field::p_F, fermi_floor_problem(number_text(*s.p_F), *s.p_F))) return p;
    if (s.target)
        if (auto p = value_problem(Field::target, check_name(target_names(), *s.target))) return p;
    if (s.per)
        if (auto p = value_problem(Field::per, check_name(per_names(), *s.per))) return p;
    for (const auto& [field, value] : {std::pair{Field::tem_A, &s.tem_A}, std::pair{Field::tem_B, &s.tem_B}})
        if (*value)
            if (auto p = range_check(field, **value)) return p;
    if (!c.fermi_gas()) {
        // Being given is enough to be refused, so tem asked off is rejected here too when the
        // model has no Fermi gas.
        for (const auto& [field, value] : gas)
            if (*value) return Problem{Problem::Kind::gas_only, field, {}};
        for (const auto& [field, asked] :
             {std::pair{Field::target, s.target.has_value()}, std::pair{Field::per, s.per.has_value()},
              std::pair{Field::tem, s.tem.has_value()}, std::pair{Field::tem_A, s.tem_A.has_value()},
              std::pair{Field::tem_B, s.tem_B.has_value()}})
            if (asked) return Problem{Problem::Kind::gas_only, field, {}};
    }
    // A spectral function is read from its file, and gives the removal
    // energies; its file belongs to it.
    if (c.spectral() && !s.spectral_function)
        return Problem{Problem::Kind::value, Field::sf, "the spectral function needs its grid file"};
    if (!c.spectral() && s.sf)
        return Problem{Problem::Kind::value, Field::sf, "a spectral function's file needs the nuclear model sf"};
    if (c.spectral() && s.E_B)
        return Problem{Problem::Kind::value, Field::E_B, "the spectral function gives the removal energies"};
    // The local gas's Fermi momenta are the density's.
    if (c.local_gas() && s.p_F)
        return Problem{Problem::Kind::value, Field::p_F,
                       "the local Fermi gas takes its Fermi momenta from the density of its target"};
    // True only when tem was given as false; a tem left out compares unequal and lets tem_A and
    // tem_B stand.
    if (s.tem == std::optional<bool>(false))
        for (const auto& [field, value] : {std::pair{Field::tem_A, &s.tem_A}, std::pair{Field::tem_B, &s.tem_B}})
            if (*value)
                return Problem{Problem::Kind::value, field, "sets the transverse enhancement, which is asked off"};
    // The rules on given fields run before validate(), so a field that does not belong is named as
    // such. validate() then covers what needs the completed model, such as t0 < t_cut or the
    // number of coefficients.
    if (auto p = axial_rules(s, c)) return p;
    return c.validate();
}

}  // namespace fields
