#include "qekit/compute/Validate.h"

#include <charconv>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace compute {

std::string number_text(double value) {
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

bool parse_number(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Decimal notation only: strtod would also take hexadecimal ("0x10").
    return !text.empty() && end != text.c_str() && *end == '\0' && !std::isnan(value) &&
           text.find_first_of("xX") == std::string::npos;
}

std::string range_problem(const std::string& text, double value, const Range& range) {
    if (std::isnan(value)) return "'" + text + "' is not a number";
    const bool low_ok = range.bound == Bound::above ? value > range.lo : value >= range.lo;
    if (low_ok && value <= range.hi && !std::isinf(value)) return {};
    std::ostringstream msg;
    msg << text << " is out of range: it must be " << (range.bound == Bound::above ? "above " : "at least ")
        << range.lo;
    if (range.hi != HUGE_VAL) msg << " and at most " << range.hi;
    return msg.str();
}

std::string magnitude_problem(const std::string& text, double value, double limit) {
    if (!std::isfinite(value)) return "'" + text + "' is not a finite number";
    if (std::abs(value) <= limit) return {};
    std::ostringstream msg;
    msg << text << " is out of range: it must lie between " << -limit << " and " << limit;
    return msg.str();
}

std::string energy_problem(const std::string& text, double value, bool allow_zero) {
    if (std::isnan(value)) return "'" + text + "' is not a number";
    if (allow_zero && value == 0.0) return {};
    if (value >= lowest_energy && value <= highest_energy) return {};
    std::ostringstream msg;
    msg << text << " GeV is out of range: it must be " << (allow_zero ? "0 or " : "") << "from " << lowest_energy
        << " to " << highest_energy << " GeV";
    return msg.str();
}

// Below rfg::smallest_p_F rounding spoils the gas (see Rfg.h).
std::string fermi_floor_problem(const std::string& text, double value) {
    if (value >= rfg::smallest_p_F) return {};
    std::ostringstream msg;
    msg << text << " is below " << rfg::smallest_p_F
        << " GeV, the smallest Fermi momentum p_F the gas computes accurately (its limit p_F -> 0 is the free "
           "nucleon)";
    return msg.str();
}

namespace {

constexpr Range axial_mass_range{0.0, Bound::above, largest_mass};
constexpr Range lepton_mass_range{0.0, Bound::at_least, largest_mass};
constexpr Range V_ud_range{0.0, Bound::above, 1.0};
constexpr Range fermi_momentum_range{0.0, Bound::above, largest_fermi_momentum};
constexpr Range binding_range{0.0, Bound::at_least, largest_binding};
constexpr Range kappa_range{0.0, Bound::above, largest_kappa};
constexpr Range zexp_t_cut_range{0.0, Bound::above, largest_t_cut};

std::optional<ConfigProblem> value_problem(Field field, std::string detail) {
    if (detail.empty()) return std::nullopt;
    return ConfigProblem{ConfigProblem::Kind::value, field, std::move(detail)};
}

std::optional<ConfigProblem> range_check(Field field, double value, const Range& range) {
    return value_problem(field, range_problem(number_text(value), value, range));
}

std::optional<ConfigProblem> magnitude_check(Field field, double value) {
    return value_problem(field, magnitude_problem(number_text(value), value, largest_coupling));
}

// g_A = F_A(0) = 0: F_A/g_A and the axial radius r_A^2 = -(6/g_A) dF_A/dQ2
// divide by it, and the dipole g_A/(1 + Q2/m_A^2)^2 vanishes, leaving a fit
// of m_A nothing to fit.
std::optional<ConfigProblem> axial_coupling_check(double g_A) {
    if (auto p = magnitude_check(Field::g_A, g_A)) return p;
    if (g_A == 0.0)
        return ConfigProblem{ConfigProblem::Kind::value, Field::g_A,
                             "0 leaves F_A/g_A and r_A^2 undefined (both divide by g_A = F_A(0)); this code's "
                             "convention is g_A < 0, e.g. " +
                                 number_text(zexp_fit_g_A)};
    return std::nullopt;
}

std::optional<ConfigProblem> names_check(const std::string& nuclear, const std::string& gep, const std::string& gen,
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

}  // namespace

std::string axial_coupling_warning(double g_A, const Spelling& spelling) {
    if (!(g_A > 0.0)) return {};
    return std::string(spelling.field(Field::g_A)) + " " + number_text(g_A) +
           " is positive: this code's convention is g_A = F_A(0) < 0 (" + number_text(zexp_fit_g_A) +
           "); a positive g_A flips the vector-axial interference term, so that a neutrino scatters as an "
           "antineutrino would";
}

std::string lepton_problem(const std::string& lepton) {
    if (lepton_mass(lepton) >= 0.0) return {};
    return "'" + lepton + "' is not a charged lepton: give e, mu or tau";
}

std::string axial_masses_problem(const std::string& text) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) return "empty value in '" + text + "': give masses as 0.9,1.05,1.2";
        double value = 0.0;
        if (!parse_number(item, value)) return "'" + item + "' is not a number";
        if (std::string p = range_problem(item, value, axial_mass_range); !p.empty()) return p;
        if (comma == std::string::npos) return {};
        start = comma + 1;
    }
}

const char* keyword_of(Field field) {
    switch (field) {
        case Field::nuclear:
            return "nuclear";
        case Field::gep:
            return "gep";
        case Field::gen:
            return "gen";
        case Field::gmp:
            return "gmp";
        case Field::gmn:
            return "gmn";
        case Field::axial:
            return "axial";
        case Field::m_A:
            return "m_A";
        case Field::g_A:
            return "g_A";
        case Field::g_P:
            return "g_P";
        case Field::m_l:
            return "m_l";
        case Field::lepton:
            return "lepton";
        case Field::V_ud:
            return "V_ud";
        case Field::p_F:
            return "p_F";
        case Field::E_B:
            return "E_B";
        case Field::kappa:
            return "kappa";
        case Field::kmax:
            return "kmax";
        case Field::t_cut:
            return "t_cut";
        case Field::t0:
            return "t0";
        case Field::sum_rules:
            return "sum_rules";
        case Field::zexp_a:
            return "zexp_a";
        case Field::preset:
            return "preset";
    }
    return "?";
}

const char* option_of(Field field) {
    switch (field) {
        case Field::nuclear:
            return "--nuclear";
        case Field::gep:
            return "--gep";
        case Field::gen:
            return "--gen";
        case Field::gmp:
            return "--gmp";
        case Field::gmn:
            return "--gmn";
        case Field::axial:
            return "--axial";
        case Field::m_A:
            return "--ma";
        case Field::g_A:
            return "--ga";
        case Field::g_P:
            return "--gp";
        case Field::m_l:
            return "--ml";
        case Field::lepton:
            return "--lepton";
        case Field::V_ud:
            return "--vud";
        case Field::p_F:
            return "--pf";
        case Field::E_B:
            return "--eb";
        case Field::kappa:
            return "--kappa";
        case Field::kmax:
            return "--kmax";
        case Field::t_cut:
            return "--tcut";
        case Field::t0:
            return "--t0";
        case Field::sum_rules:
            return "--sum-rules";
        case Field::zexp_a:
            return "--zexp-a";
        case Field::preset:
            return "--preset";
    }
    return "?";
}

const Spelling option_spelling{option_of, "--nuclear rfg", "--axial zexp", "--axial FILE.json"};
const Spelling keyword_spelling{keyword_of, "nuclear='rfg'", "axial='zexp'", "axial=<a fit>"};

std::string message(const ConfigProblem& problem, const Spelling& spelling) {
    const std::string field = spelling.field(problem.field);
    switch (problem.kind) {
        case ConfigProblem::Kind::value:
            return field + ": " + problem.detail;
        case ConfigProblem::Kind::gas_only:
            return field + " applies to " + spelling.fermi_gas + " only";
        case ConfigProblem::Kind::zexp_only:
            return field + " applies to " + spelling.zexp + " only";
        case ConfigProblem::Kind::excludes:
            return field + " excludes " + spelling.field(problem.other);
        case ConfigProblem::Kind::fit_file:
            return field + " excludes " + spelling.fit_file + ": the fit defines the z expansion";
    }
    return field;
}

std::optional<ConfigProblem> ModelConfig::validate() const {
    if (auto p = names_check(nuclear, gep, gen, gmp, gmn, axial)) return p;
    if (auto p = range_check(Field::m_A, m_A, axial_mass_range)) return p;
    if (auto p = axial_coupling_check(g_A)) return p;
    if (auto p = magnitude_check(Field::g_P, g_P_fact)) return p;
    if (auto p = range_check(Field::m_l, m_l, lepton_mass_range)) return p;
    if (V_ud != 0.0)
        if (auto p = range_check(Field::V_ud, V_ud, V_ud_range)) return p;
    if (!lepton.empty()) {
        if (auto p = value_problem(Field::lepton, lepton_problem(lepton))) return p;
        if (lepton_mass(lepton) != m_l)
            return ConfigProblem{ConfigProblem::Kind::value, Field::m_l,
                                 number_text(m_l) + " GeV is not the mass of lepton " + lepton};
    }
    if (auto p = range_check(Field::p_F, gas.p_F, fermi_momentum_range)) return p;
    if (auto p = range_check(Field::E_B, gas.E_B, binding_range)) return p;
    if (auto p = range_check(Field::kappa, gas.kappa, kappa_range)) return p;
    if (auto p = value_problem(Field::p_F, fermi_floor_problem(number_text(gas.p_F), gas.p_F))) return p;
    if (isign != -1 && isign != +1)
        return ConfigProblem{ConfigProblem::Kind::value, Field::nuclear,
                             "isign " + std::to_string(isign) + " is neither -1 (neutrino) nor +1 (antineutrino)"};
    if (general_zexp()) {
        if (auto p = zexp_problem(zexp, zexp_a)) return p;
        if (!zexp_cov.empty() && zexp_cov.size() != zexp_a.size() * zexp_a.size())
            return ConfigProblem{ConfigProblem::Kind::value, Field::zexp_a,
                                 "the covariance has " + std::to_string(zexp_cov.size()) + " entries, not " +
                                     std::to_string(zexp_a.size() * zexp_a.size()) +
                                     " (N x N for N = " + std::to_string(zexp_a.size()) + " coefficients)"};
    }
    return std::nullopt;
}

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
std::optional<ConfigProblem> zexp_problem(const qekit::ZExpansionShape& shape, const std::vector<double>& a) {
    const std::string rules = shape.sum_rules ? "with the sum rules on" : "with the sum rules off";
    if (shape.kmax < shape.smallest_kmax() || shape.kmax > qekit::zexp_largest_kmax)
        return ConfigProblem{ConfigProblem::Kind::value, Field::kmax,
                             std::to_string(shape.kmax) + " is out of range: " + rules + " it must be from " +
                                 std::to_string(shape.smallest_kmax()) + " to " +
                                 std::to_string(qekit::zexp_largest_kmax)};
    if (auto p = range_check(Field::t_cut, shape.t_cut, zexp_t_cut_range)) return p;
    if (auto p = value_problem(Field::t0, magnitude_problem(number_text(shape.t0), shape.t0, largest_t_cut))) return p;
    if (!(shape.t0 < shape.t_cut))
        return ConfigProblem{ConfigProblem::Kind::value, Field::t0,
                             number_text(shape.t0) + " GeV^2 is not below t_cut = " + number_text(shape.t_cut) +
                                 " GeV^2: z(Q2) needs t0 < t_cut"};
    const int needed = shape.free_count();
    if (static_cast<int>(a.size()) != needed)
        return ConfigProblem{ConfigProblem::Kind::value, Field::zexp_a,
                             std::to_string(a.size()) + " coefficient" + (a.size() == 1 ? "" : "s") + " given; k_max " +
                                 std::to_string(shape.kmax) + " " + rules + " needs " + std::to_string(needed) +
                                 " (a_1..a_" + std::to_string(needed) + ")"};
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!std::isfinite(a[i]))
            return ConfigProblem{ConfigProblem::Kind::value, Field::zexp_a,
                                 "a_" + std::to_string(i + 1) + " = " + number_text(a[i]) + " is not a finite number"};
        if (std::abs(a[i]) > largest_zexp_coefficient)
            return ConfigProblem{ConfigProblem::Kind::value, Field::zexp_a,
                                 "a_" + std::to_string(i + 1) + " = " + number_text(a[i]) +
                                     " is out of range: each coefficient must lie between " +
                                     number_text(-largest_zexp_coefficient) + " and " +
                                     number_text(largest_zexp_coefficient) +
                                     " (published fits have |a_k| < 5; a fit searches -20 to 20)"};
    }
    return std::nullopt;
}

std::optional<ConfigProblem> check(const ModelRequest& r) {
    if (!find_model_preset(r.preset))
        return ConfigProblem{ConfigProblem::Kind::value, Field::preset,
                             "'" + r.preset + "' is not a preset; the presets are " + model_preset_names()};
    // The names first (the model ends the process on a name it does not
    // know), then the numbers as given, then the rules between the fields.
    const ModelConfig c = config_of(r);
    if (auto p = names_check(c.nuclear, c.gep, c.gen, c.gmp, c.gmn, r.axial_fit ? "zexp" : c.axial)) return p;
    if (r.m_A)
        if (auto p = range_check(Field::m_A, *r.m_A, axial_mass_range)) return p;
    if (r.g_A)
        if (auto p = axial_coupling_check(*r.g_A)) return p;
    if (r.g_P)
        if (auto p = magnitude_check(Field::g_P, *r.g_P)) return p;
    if (r.m_l)
        if (auto p = range_check(Field::m_l, *r.m_l, lepton_mass_range)) return p;
    if (r.V_ud)
        if (auto p = range_check(Field::V_ud, *r.V_ud, V_ud_range)) return p;
    if (r.lepton) {
        if (auto p = value_problem(Field::lepton, lepton_problem(*r.lepton))) return p;
        if (r.m_l) return ConfigProblem{ConfigProblem::Kind::excludes, Field::lepton, {}, Field::m_l};
    }
    const std::pair<Field, const std::optional<double>*> gas[] = {
        {Field::p_F, &r.p_F}, {Field::E_B, &r.E_B}, {Field::kappa, &r.kappa}};
    const Range ranges[] = {fermi_momentum_range, binding_range, kappa_range};
    for (int i = 0; i < 3; ++i)
        if (*gas[i].second)
            if (auto p = range_check(gas[i].first, **gas[i].second, ranges[i])) return p;
    if (r.p_F)
        if (auto p = value_problem(Field::p_F, fermi_floor_problem(number_text(*r.p_F), *r.p_F))) return p;
    if (c.nuclear != "rfg")
        for (const auto& [field, value] : gas)
            if (*value) return ConfigProblem{ConfigProblem::Kind::gas_only, field, {}};
    // F_A of a z expansion is fixed by its coefficients and g_A: an axial
    // mass given would be ignored unseen.
    if (r.m_A && (r.axial_fit || c.axial != "dipole"))
        return ConfigProblem{ConfigProblem::Kind::value, Field::m_A,
                             "the z expansion (" + std::string(r.axial_fit ? r.axial_fit->source : c.axial) +
                                 ") has no m_A: its F_A is fixed by its coefficients and g_A; leave it out, or use "
                                 "the dipole"};
    if (r.axial_fit) {
        // The file holds the whole expansion: its shape, its coefficients and
        // the g_A they were completed with.
        const std::pair<Field, bool> shape[] = {{Field::kmax, r.kmax.has_value()},
                                                {Field::t_cut, r.t_cut.has_value()},
                                                {Field::t0, r.t0.has_value()},
                                                {Field::sum_rules, r.sum_rules.has_value()},
                                                {Field::zexp_a, r.zexp_a.has_value()}};
        for (const auto& [field, given] : shape)
            if (given) return ConfigProblem{ConfigProblem::Kind::fit_file, field, {}};
        if (r.g_A && *r.g_A != r.axial_fit->g_A)
            return ConfigProblem{ConfigProblem::Kind::value, Field::g_A,
                                 number_text(*r.g_A) + " differs from g_A = " + number_text(r.axial_fit->g_A) + " of " +
                                     r.axial_fit->source + ", whose coefficients hold for that g_A: leave it out"};
    } else if (c.axial != "zexp") {
        const std::pair<Field, bool> shape[] = {{Field::kmax, r.kmax.has_value()},
                                                {Field::t_cut, r.t_cut.has_value()},
                                                {Field::t0, r.t0.has_value()},
                                                {Field::sum_rules, r.sum_rules.has_value()},
                                                {Field::zexp_a, r.zexp_a.has_value()}};
        for (const auto& [field, given] : shape)
            if (given) return ConfigProblem{ConfigProblem::Kind::zexp_only, field, {}};
    }
    return c.validate();
}

ModelConfig config_of(const ModelRequest& r) {
    const ModelPreset* preset = find_model_preset(r.preset);
    if (!preset)
        throw std::invalid_argument("'" + r.preset + "' is not a preset; the presets are " + model_preset_names());
    ModelConfig c;
    c.preset = preset->name;
    c.nuclear = r.nuclear.value_or(preset->nuclear);
    c.gep = r.gep.value_or(preset->gep);
    c.gen = r.gen.value_or(preset->gen);
    c.gmp = r.gmp.value_or(preset->gmp);
    c.gmn = r.gmn.value_or(preset->gmn);
    c.axial = r.axial.value_or(preset->axial);
    c.m_A = r.m_A.value_or(preset->m_A);
    c.g_A = preset->g_A;
    if (r.g_A)
        c.g_A = *r.g_A;
    else if (preset->fit_g_A)
        c.g_A = zexp_preset_g_A(c.axial).value_or(preset->g_A);
    c.g_P_fact = r.g_P.value_or(preset->g_P);
    c.lepton.clear();
    c.m_l = 0.0;
    if (r.lepton) {
        c.lepton = *r.lepton;
        c.m_l = lepton_mass(*r.lepton);
    } else if (r.m_l) {
        c.m_l = *r.m_l;
    } else if (*preset->lepton) {
        c.lepton = preset->lepton;
        c.m_l = lepton_mass(c.lepton);
    }
    c.isign = r.antineutrino ? +1 : -1;
    c.V_ud = r.V_ud.value_or(preset->V_ud);
    if (r.p_F) c.gas.p_F = *r.p_F;
    if (r.E_B) c.gas.E_B = *r.E_B;
    if (r.kappa) c.gas.kappa = *r.kappa;
    if (r.kmax) c.zexp.kmax = *r.kmax;
    if (r.t_cut) c.zexp.t_cut = *r.t_cut;
    if (r.t0) c.zexp.t0 = *r.t0;
    if (r.sum_rules) c.zexp.sum_rules = *r.sum_rules;
    if (r.zexp_a) c.zexp_a = *r.zexp_a;
    if (r.axial_fit) {
        c.axial = "zexp";
        c.zexp = r.axial_fit->shape;
        c.zexp_a = r.axial_fit->a;
        c.g_A = r.axial_fit->g_A;
        c.zexp_cov = r.axial_fit->covariance;
        c.axial_source = r.axial_fit->source;
    }
    return c;
}

}  // namespace compute
