// One check of a model configuration for every face: the same request is
// refused for the same field and reason whether the command line or Python
// built it, and only the spelling of the field differs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qekit/compute/Validate.h"

namespace compute {
namespace {

// One refused request and all that is expected of the refusal: check() must report this field and
// kind, and message() must turn that one problem into both texts.
struct Case {
    const char* what;
    ModelRequest request;
    Field field;
    ConfigProblem::Kind kind;
    const char* option_message;   // as the command line says it
    const char* keyword_message;  // as Python says it
};

// Starts from a default request and lets a lambda without captures, passed as a plain function
// pointer, alter it. A table row can so hold its request in one expression, and fields the lambda
// leaves alone keep their defaults.
ModelRequest with(void (*change)(ModelRequest&)) {
    ModelRequest r;
    change(r);
    return r;
}

TEST(Validate, EveryRuleNamesItsFieldInBothSpellings) {
    using Kind = ConfigProblem::Kind;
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
        {"lepton and its mass", with([](ModelRequest& r) { r.lepton = "mu", r.m_l = 0.1, r.m_l_given = true; }),
         Field::lepton, Kind::excludes, "--lepton excludes --ml", "lepton excludes m_l"},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto problem = check(c.request);
        // An ASSERT, since the lines below dereference problem. On failure it leaves the whole
        // test, so later rows are not run.
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->field, c.field);
        EXPECT_EQ(problem->kind, c.kind);
        // The same problem is rendered twice and only the spelling function changes. For m_A = 0
        // the text starts with "--ma:" here and with "m_A:" below, and the rest is the same.
        EXPECT_EQ(message(*problem, option_spelling), c.option_message);
        EXPECT_EQ(message(*problem, keyword_spelling), c.keyword_message);
    }
}

TEST(Validate, TheEdgesOfEachRangeAreAccepted) {
    // The documented ranges, both ends where they are closed.
    ModelRequest r;
    // Needed for the p_F and kappa set below: without the gas they would be refused as gas_only
    // whatever their values.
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
    // The request is reused, so the other fields stay at the edges set above while E_B and p_F
    // move to their lower ends. m_A and V_ud have no closed lower end to try: 0 is refused for
    // both.
    r.E_B = 0.0;
    r.p_F = 0.001;  // the floor itself
    EXPECT_FALSE(check(r).has_value());
    r.lepton = "tau";  // m_l given only as its default
    // Undoes the 100 set above. m_l_given is never set in this test, so naming the lepton does not
    // clash with m_l.
    r.m_l = 0.0;
    EXPECT_FALSE(check(r).has_value());
    // The request still holds m_l = 0; config_of fills in the mass that belongs to the lepton's
    // name.
    EXPECT_DOUBLE_EQ(config_of(r).m_l, lepton_mass("tau"));
}

TEST(Validate, AConfigurationBuiltAroundTheRequestIsStillChecked) {
    // Code that fills a ModelConfig directly meets the same check.
    ModelConfig c;
    // The default configuration passes, so each refusal below comes from the change made just
    // before it.
    EXPECT_FALSE(c.validate().has_value());
    c.lepton = "mu";  // but m_l stayed 0: the muon's mass is 0.1057 GeV
    const auto problem = c.validate();
    ASSERT_TRUE(problem.has_value());
    // The mismatch is reported on the mass, not on the lepton's name.
    EXPECT_EQ(problem->field, Field::m_l);
    c.m_l = lepton_mass("mu");
    EXPECT_FALSE(c.validate().has_value());
    c.gas.kappa = 0.0;  // the Pauli bound needs kappa > 0
    ASSERT_TRUE(c.validate().has_value());
    EXPECT_EQ(c.validate()->field, Field::kappa);
    // Restored first, so that isign = 0 is the one fault left for the last check.
    c.gas.kappa = 1.0;
    c.isign = 0;
    EXPECT_TRUE(c.validate().has_value());
}

TEST(Validate, NumbersAreWrittenAsTyped) {
    // 1.05 has no exact double, yet the text must not show the extra digits. Exponents take at
    // least two digits, hence 1e-08, and a whole number loses its ".0".
    EXPECT_EQ(number_text(1.05), "1.05");
    EXPECT_EQ(number_text(1e-8), "1e-08");
    EXPECT_EQ(number_text(-1.0), "-1");
    double value = 0.0;
    EXPECT_TRUE(parse_number("2.5e-1", value));
    // Exact equality holds because 0.25 is a power of two.
    EXPECT_EQ(value, 0.25);
    // The whole text must be a plain decimal number. strtod alone would take "0x10" and "nan", and
    // would stop early in "1.0.0" and "1 " without an error.
    for (const char* bad : {"", "0x10", "nan", "1.0.0", "1 "}) EXPECT_FALSE(parse_number(bad, value)) << bad;
    // The result is the problem's text, empty when the list is good. An empty entry quotes the
    // whole list, as it has no text of its own to show; a bad entry is quoted alone.
    EXPECT_EQ(axial_masses_problem("0.9,,1.2"), "empty value in '0.9,,1.2': give masses as 0.9,1.05,1.2");
    EXPECT_EQ(axial_masses_problem("0.9,abc"), "'abc' is not a number");
    EXPECT_EQ(axial_masses_problem("0.9,1.05,1.2"), "");
}

}  // namespace
}  // namespace compute
