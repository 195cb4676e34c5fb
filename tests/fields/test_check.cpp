// One check of a model configuration for every face: the same request is
// refused for the same field and reason whether the command line or Python
// built it, and only the spelling of the field differs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ModelSpelling.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/fields/Table.h"

namespace fields {
namespace {

// One refused request and everything expected of the refusal. The loop over the rows calls check
// once per request and words the resulting problem twice, so a row holds only if the field and the
// kind are right and the two messages differ in nothing but the spelling of fields and choices.
struct Case {
    const char* what;
    ModelRequest request;
    Field field;
    Problem::Kind kind;
    const char* option_message;   // as the command line says it
    const char* keyword_message;  // as Python says it
};

// A z expansion as a fit's file gives it: k_max 5 with the sum rules.
ZexpFit fit_file() {
    ZexpFit f;
    f.source = "f.json";
    // With the sum rules on, the expansion needs k_max - 4 coefficients, as the rows for k_max 8
    // (4 needed) and k_max 10 (6 needed) show. For k_max 5 that leaves one, hence the single entry
    // in a and a covariance of one element, 0.0169 = 0.13^2.
    f.shape.kmax = 5;
    // The row that gives another g_A compares its -1.23 with this value, and the expected messages
    // quote both numbers as well as the source name, so changing either here means changing those
    // strings.
    f.g_A = -1.2723;
    f.a = {2.3};
    f.covariance = {0.0169};
    return f;
}

// Python's spelling of the fields, as python/src/Checks.cpp writes it: the
// keyword, and a choice as the keyword set to the quoted value.
std::string keyword_choice(Field field, const std::string& value) {
    // For the field nuclear and the value rfg this gives nuclear='rfg'. keyword_of returns a C
    // string, so it is wrapped in std::string first to make + concatenate.
    return std::string(keyword_of(field)) + "='" + value + "'";
}
// The three closing phrases turn up word for word in the expected keyword messages: the first in
// those of kind gas_only, the second in zexp_only, the third in fit_file. Their order here decides
// which message gets which phrase.
const Spelling keyword_spelling{keyword_of, keyword_choice, "nuclear='rfg'", "axial='zexp'", "axial=<a fit>"};
using qe_tables::option_spelling;

// Starts from a default request, so a row sets just the fields that matter to its rule. The
// parameter is a plain function pointer, to which a lambda converts only while it captures
// nothing.
ModelRequest with(void (*change)(ModelRequest&)) {
    ModelRequest r;
    change(r);
    return r;
}

TEST(Check, EveryRuleNamesItsFieldInBothSpellings) {
    using Kind = Problem::Kind;
    // check returns one problem at most, so rows that break two rules also fix which is reported
    // first. With axial zexp, no coefficients and the default k_max 8, the request is refused for
    // zexp_a; add t0 = -1000 or t_cut = -0.1 and the expected field becomes t0 or t_cut, so those
    // ranges must be tested before the coefficients are counted.
    const Case cases[] = {
        {"unknown G_E^p", with([](ModelRequest& r) { r.gep = "Dipole"; }), Field::gep, Kind::value,
         "--gep: 'Dipole' is not a G_E^p parametrization; valid names: dipole, Zorv_CS, Zorv_CS_HallA, Olsson, "
         "BBBA05, Kelly, Ye2018",
         "gep: 'Dipole' is not a G_E^p parametrization; valid names: dipole, Zorv_CS, Zorv_CS_HallA, Olsson, "
         "BBBA05, Kelly, Ye2018"},
        {"m_A at zero", with([](ModelRequest& r) { r.m_A = 0.0; }), Field::m_A, Kind::value,
         "--ma: 0 is out of range: it must be above 0 and at most 100",
         "m_A: 0 is out of range: it must be above 0 and at most 100"},
        {"m_A not a number", with([](ModelRequest& r) { r.m_A = std::nan(""); }), Field::m_A, Kind::value,
         "--ma: 'nan' is not a number", "m_A: 'nan' is not a number"},
        {"g_A infinite", with([](ModelRequest& r) { r.g_A = -HUGE_VAL; }), Field::g_A, Kind::value,
         "--ga: '-inf' is not a finite number", "g_A: '-inf' is not a finite number"},
        {"g_P too large", with([](ModelRequest& r) { r.g_P = 101; }), Field::g_P, Kind::value,
         "--gp: 101 is out of range: it must lie between -100 and 100",
         "g_P: 101 is out of range: it must lie between -100 and 100"},
        {"negative lepton mass", with([](ModelRequest& r) { r.m_l = -0.1; }), Field::m_l, Kind::value,
         "--ml: -0.1 is out of range: it must be at least 0 and at most 100",
         "m_l: -0.1 is out of range: it must be at least 0 and at most 100"},
        {"V_ud zero", with([](ModelRequest& r) { r.V_ud = 0.0; }), Field::V_ud, Kind::value,
         "--vud: 0 is out of range: it must be above 0 and at most 1",
         "V_ud: 0 is out of range: it must be above 0 and at most 1"},
        {"unknown lepton", with([](ModelRequest& r) { r.lepton = "muon"; }), Field::lepton, Kind::value,
         "--lepton: 'muon' is not a charged lepton: give e, mu or tau",
         "lepton: 'muon' is not a charged lepton: give e, mu or tau"},
        {"lepton and its mass", with([](ModelRequest& r) { r.lepton = "mu", r.m_l = 0.1; }), Field::lepton,
         Kind::excludes, "--lepton excludes --ml", "lepton excludes m_l"},
        {"Fermi momentum without the gas", with([](ModelRequest& r) { r.p_F = 0.22; }), Field::p_F, Kind::gas_only,
         "--pf applies to --nuclear rfg only", "p_F applies to nuclear='rfg' only"},
        {"kappa without the gas", with([](ModelRequest& r) { r.nuclear = "one", r.kappa = 1.01; }), Field::kappa,
         Kind::gas_only, "--kappa applies to --nuclear rfg only", "kappa applies to nuclear='rfg' only"},
        {"binding beyond 0.5 GeV", with([](ModelRequest& r) { r.nuclear = "rfg", r.E_B = 0.6; }), Field::E_B,
         Kind::value, "--eb: 0.6 is out of range: it must be at least 0 and at most 0.5",
         "E_B: 0.6 is out of range: it must be at least 0 and at most 0.5"},
        {"Fermi momentum below its floor", with([](ModelRequest& r) { r.nuclear = "rfg", r.p_F = 1e-4; }), Field::p_F,
         Kind::value,
         "--pf: 1e-04 is below 0.001 GeV, the smallest Fermi momentum p_F the gas computes accurately (its limit "
         "p_F -> 0 is the free nucleon)",
         "p_F: 1e-04 is below 0.001 GeV, the smallest Fermi momentum p_F the gas computes accurately (its limit "
         "p_F -> 0 is the free nucleon)"},
        {"z-expansion shape without the general expansion", with([](ModelRequest& r) { r.kmax = 9; }), Field::kmax,
         Kind::zexp_only, "--kmax applies to --axial zexp only", "kmax applies to axial='zexp' only"},
        {"coefficients with a published expansion", with([](ModelRequest& r) {
             // Four values are what the general expansion needs at its default k_max 8, so the
             // count cannot be the cause of this refusal; only the choice of a published expansion
             // is.
             r.axial = "zexp_hydrogen", r.zexp_a = std::vector<double>{1, 2, 3, 4};
         }),
         Field::zexp_a, Kind::zexp_only, "--zexp-a applies to --axial zexp only",
         "zexp_a applies to axial='zexp' only"},
        {"too few coefficients", with([](ModelRequest& r) {
             // The same four values that suit k_max 8 fall short here, since k_max 10 with the sum
             // rules needs 10 - 4 = 6. The need follows the k_max given, not the default.
             r.axial = "zexp", r.kmax = 10, r.zexp_a = std::vector<double>{1, 2, 3, 4};
         }),
         Field::zexp_a, Kind::value,
         "--zexp-a: 4 coefficients given; k_max 10 with the sum rules on needs 6 (a_1..a_6)",
         "zexp_a: 4 coefficients given; k_max 10 with the sum rules on needs 6 (a_1..a_6)"},
        {"no coefficients", with([](ModelRequest& r) { r.axial = "zexp"; }), Field::zexp_a, Kind::value,
         "--zexp-a: 0 coefficients given; k_max 8 with the sum rules on needs 4 (a_1..a_4)",
         "zexp_a: 0 coefficients given; k_max 8 with the sum rules on needs 4 (a_1..a_4)"},
        {"k_max too small for the sum rules",
         with([](ModelRequest& r) { r.axial = "zexp", r.kmax = 4, r.zexp_a = std::vector<double>{}; }), Field::kmax,
         Kind::value, "--kmax: 4 is out of range: with the sum rules on it must be from 5 to 12",
         "kmax: 4 is out of range: with the sum rules on it must be from 5 to 12"},
        {"k_max zero without the sum rules",
         with([](ModelRequest& r) { r.axial = "zexp", r.kmax = 0, r.sum_rules = false; }), Field::kmax, Kind::value,
         "--kmax: 0 is out of range: with the sum rules off it must be from 1 to 12",
         "kmax: 0 is out of range: with the sum rules off it must be from 1 to 12"},
        {"a shape option with a fit's expansion",
         with([](ModelRequest& r) { r.axial_fit = fit_file(), r.axial = "f.json", r.t0 = -0.3; }), Field::t0,
         Kind::fit_file, "--t0 excludes --axial FILE.json: the fit defines the z expansion",
         "t0 excludes axial=<a fit>: the fit defines the z expansion"},
        {"another g_A than the fit's",
         with([](ModelRequest& r) { r.axial_fit = fit_file(), r.axial = "f.json", r.g_A = -1.23; }), Field::g_A,
         Kind::value,
         "--ga: -1.23 differs from g_A = -1.2723 of f.json, whose coefficients hold for that g_A: leave it out",
         "g_A: -1.23 differs from g_A = -1.2723 of f.json, whose coefficients hold for that g_A: leave it out"},
        {"t0 at the cut", with([](ModelRequest& r) {
             // Both values lie within their own ranges, so only the comparison between them can
             // refuse the request. At t0 = t_cut the root of t_cut - t0 is zero and z = (a - 0)/(a
             // + 0) = 1 at every Q2 above -t_cut, which leaves nothing to expand in.
             r.axial = "zexp", r.t_cut = 0.25, r.t0 = 0.25, r.zexp_a = std::vector<double>{1, 2, 3, 4};
         }),
         Field::t0, Kind::value, "--t0: 0.25 GeV^2 is not below t_cut = 0.25 GeV^2: z(Q2) needs t0 < t_cut",
         "t0: 0.25 GeV^2 is not below t_cut = 0.25 GeV^2: z(Q2) needs t0 < t_cut"},
        {"t0 far below any data", with([](ModelRequest& r) { r.axial = "zexp", r.t0 = -1e3; }), Field::t0, Kind::value,
         "--t0: -1000 is out of range: it must lie between -100 and 100",
         "t0: -1000 is out of range: it must lie between -100 and 100"},
        {"negative cut", with([](ModelRequest& r) { r.axial = "zexp", r.t_cut = -0.1; }), Field::t_cut, Kind::value,
         "--tcut: -0.1 is out of range: it must be above 0 and at most 100",
         "t_cut: -0.1 is out of range: it must be above 0 and at most 100"},
        {"unknown target", with([](ModelRequest& r) { r.nuclear = "rfg", r.target = "C13"; }), Field::target,
         Kind::value,
         "--target: 'C13' is not a target nucleus; valid names: C12, O16, Ar40, Ca40, Fe56, Pb208, CH2, CH, H2O",
         "target: 'C13' is not a target nucleus; valid names: C12, O16, Ar40, Ca40, Fe56, Pb208, CH2, CH, H2O"},
        {"target of the free nucleon", with([](ModelRequest& r) { r.nuclear = "one", r.target = "O16"; }),
         Field::target, Kind::gas_only, "--target applies to --nuclear rfg only",
         "target applies to nuclear='rfg' only"},
        {"enhancement of the free nucleon", with([](ModelRequest& r) { r.nuclear = "SinghD", r.tem_B = 0.3; }),
         Field::tem_B, Kind::gas_only, "--tem-b applies to --nuclear rfg only", "tem_B applies to nuclear='rfg' only"},
        {"negative enhancement", with([](ModelRequest& r) { r.nuclear = "lfg", r.tem_A = -1.0; }), Field::tem_A,
         Kind::value, "--tem-a: -1 is out of range: it must be at least 0 and at most 100",
         "tem_A: -1 is out of range: it must be at least 0 and at most 100"},
        {"enhancement asked off and given",
         with([](ModelRequest& r) { r.nuclear = "rfg", r.tem = false, r.tem_A = 5.19; }), Field::tem_A, Kind::value,
         "--tem-a: sets the transverse enhancement, which is asked off",
         "tem_A: sets the transverse enhancement, which is asked off"},
        {"Fermi momentum of the local gas", with([](ModelRequest& r) { r.nuclear = "lfg", r.p_F = 0.25; }), Field::p_F,
         Kind::value, "--pf: the local Fermi gas takes its Fermi momenta from the density of its target",
         "p_F: the local Fermi gas takes its Fermi momenta from the density of its target"},
        {"infinite coefficient", with([](ModelRequest& r) {
             // The count of four is right for k_max 8, so the refusal comes from the value alone.
             // Coefficients are numbered from 1 in messages: the entry at index 1 is reported as
             // a_2.
             r.axial = "zexp", r.zexp_a = std::vector<double>{1, HUGE_VAL, 3, 4};
         }),
         Field::zexp_a, Kind::value, "--zexp-a: a_2 = inf is not a finite number",
         "zexp_a: a_2 = inf is not a finite number"},
    };
    for (const Case& c : cases) {
        // The rows share the assertions below, so the trace is what tells which row failed.
        SCOPED_TRACE(c.what);
        const auto problem = check(c.request);
        // An empty optional must not be dereferenced below. The assertion leaves the whole test,
        // so later rows do not run after a request that was wrongly accepted.
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->field, c.field);
        EXPECT_EQ(problem->kind, c.kind);
        // Both messages are made from the same problem object, which shows that it carries no
        // spelling of its own.
        EXPECT_EQ(message(*problem, option_spelling), c.option_message);
        EXPECT_EQ(message(*problem, keyword_spelling), c.keyword_message);
    }
}

TEST(Check, TheEdgesOfEachRangeAreAccepted) {
    // The documented ranges, both ends where they are closed.
    ModelRequest r;
    // p_F, E_B and kappa are refused as gas_only for the free nucleon, whatever their values, so
    // the gas has to be chosen before their ranges can be tested.
    r.nuclear = "rfg";
    r.m_A = 100.0;
    r.g_A = -100.0;
    r.g_P = 100.0;
    r.m_l = 100.0;
    r.V_ud = 1.0;
    r.p_F = 1.0;
    r.E_B = 0.5;
    r.kappa = 2.0;
    EXPECT_FALSE(check(r).has_value());
    // E_B may be 0, unlike m_A, V_ud and kappa, whose ranges start above 0 and so have no lower
    // end to accept.
    r.E_B = 0.0;
    r.p_F = 0.001;  // the floor itself
    EXPECT_FALSE(check(r).has_value());
    r.lepton = "tau";  // the lepton instead of a mass
    // A lepton and a mass exclude each other, so the 100 set above has to go before the next
    // check. Resetting makes the field not given, which differs from giving a mass of 0.
    r.m_l.reset();
    EXPECT_FALSE(check(r).has_value());
    EXPECT_DOUBLE_EQ(resolve(r).m_l, lepton_mass("tau"));
}

TEST(Check, GeneralZExpansionRequestBecomesItsConfiguration) {
    ModelRequest r;
    r.axial = "zexp";
    // With the sum rules on, k_max must be at least 5. Turning them off allows k_max 2 and leaves
    // both coefficients free, so exactly two are given below.
    r.sum_rules = false;
    r.kmax = 2;
    r.t_cut = 0.1764;
    r.t0 = -0.5;
    r.zexp_a = std::vector<double>{1.5, -0.25};
    ASSERT_FALSE(check(r).has_value());
    const Model c = resolve(r);
    // The request's numbers should reach the configuration without any arithmetic, hence the exact
    // comparisons.
    EXPECT_FALSE(c.zexp.sum_rules);
    EXPECT_EQ(c.zexp.kmax, 2);
    EXPECT_EQ(c.zexp.t_cut, 0.1764);
    EXPECT_EQ(c.zexp.t0, -0.5);
    EXPECT_EQ(c.zexp_a, (std::vector<double>{1.5, -0.25}));
    // F_A = a_0 + a_1 z + a_2 z^2 with a_0 from F_A(0) = g_A.
    const Elastic model = c.make_elastic();
    // Computed here independently of the library, with t_cut = 0.1764 and t0 = -0.5 written out. z
    // vanishes at Q2 = 0.5; z(0) is about -0.3239 and z(0.8) about 0.0915, so the test point and
    // the normalization point lie on opposite sides of the zero.
    const auto z = [](double Q2) {
        const double a = std::sqrt(0.1764 + Q2), b = std::sqrt(0.1764 + 0.5);
        return (a - b) / (a + b);
    };
    // Solves F_A(0) = g_A for a_0. The last term is added because a_2 is -0.25; with z(0) near
    // -0.3239 the result is about g_A + 0.486 + 0.026 = g_A + 0.512.
    const double a0 = c.g_A - 1.5 * z(0.0) + 0.25 * z(0.0) * z(0.0);
    // F_A takes the squared momentum transfer with its negative sign, so -0.8 there matches z(0.8)
    // here. The tolerance leaves room for rounding only.
    EXPECT_NEAR(model.F_A(-0.8), a0 + 1.5 * z(0.8) - 0.25 * z(0.8) * z(0.8), 1e-15);
    // The defaults: k_max 8, t_cut = 9 m_pi0^2 with m_pi0 = 0.1349768 GeV
    // (PDG 2024), t0 = -0.28 GeV^2, the sum rules on.
    const Model d;
    EXPECT_EQ(d.zexp.kmax, 8);
    EXPECT_NEAR(d.zexp.t_cut, 9 * 0.1349768 * 0.1349768, 1e-16);
    EXPECT_EQ(d.zexp.t0, -0.28);
    EXPECT_TRUE(d.zexp.sum_rules);
}

TEST(Check, AConfigurationBuiltAroundTheRequestIsStillChecked) {
    // Code that fills a Model directly meets the same check.
    Model c;
    // A default Model names no lepton and has m_l = 0, which agree with each other.
    EXPECT_FALSE(c.validate().has_value());
    // In a request the name alone is enough, because resolve fills in the mass. A Model gets no
    // such filling, so its lepton and m_l must be set together.
    c.lepton = "mu";  // but m_l stayed 0: the muon's mass is 0.1057 GeV
    const auto problem = c.validate();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->field, Field::m_l);
    c.m_l = lepton_mass("mu");
    EXPECT_FALSE(c.validate().has_value());
    // A default Model does not use the Fermi gas, yet its kappa is still checked: a Model holds
    // gas numbers in any case, whereas a request giving kappa without the gas is refused as
    // gas_only.
    c.gas.kappa = 0.0;  // the Pauli bound needs kappa > 0
    ASSERT_TRUE(c.validate().has_value());
    EXPECT_EQ(c.validate()->field, Field::kappa);
    // Restores a valid kappa so that isign is the only thing left to refuse. isign is -1 for
    // neutrinos and +1 for antineutrinos; 0 is neither.
    c.gas.kappa = 1.0;
    c.isign = 0;
    EXPECT_TRUE(c.validate().has_value());
}

TEST(Check, NumbersAreWrittenAsTyped) {
    EXPECT_EQ(number_text(1.05), "1.05");
    EXPECT_EQ(number_text(1e-8), "1e-08");
    EXPECT_EQ(number_text(-1.0), "-1");
    double value = 0.0;
    EXPECT_TRUE(parse_number("2.5e-1", value));
    EXPECT_EQ(value, 0.25);
    // The whole text must be one plain decimal number. strtod alone would take 0x10 and nan as
    // numbers, and would stop early in 1.0.0 and before the trailing space without complaint.
    for (const char* bad : {"", "0x10", "nan", "1.0.0", "1 "}) EXPECT_FALSE(parse_number(bad, value)) << bad;
    // An empty entry is reported with the whole list, since there is no text of its own to quote;
    // a bad entry is quoted alone. An empty result means that the list is accepted.
    EXPECT_EQ(axial_masses_problem("0.9,,1.2"), "empty value in '0.9,,1.2': give masses as 0.9,1.05,1.2");
    EXPECT_EQ(axial_masses_problem("0.9,abc"), "'abc' is not a number");
    EXPECT_EQ(axial_masses_problem("0.9,1.05,1.2"), "");
}

}  // namespace
}  // namespace fields
