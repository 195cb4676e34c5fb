// A model as asked for resolves to each field as given, else the preset's;
// the command line's options build the same request as the fields given
// directly.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "ModelOptions.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/fields/Table.h"

namespace fields {
namespace {

TEST(Resolve, FieldsNotGivenComeFromThePreset) {
    const Model modern = resolve(ModelRequest{});
    // Published values of the modern preset: m_A = 1.026 GeV (Bernard,
    // Elouadrhiri, Meissner 2002, eq. 2.21), g_A = -1.2754 and |V_ud| =
    // 0.97373 (PDG 2024), the muon of m = 0.1056583755 GeV (PDG 2024).
    EXPECT_EQ(modern.preset, "modern");
    EXPECT_EQ(modern.nuclear, "one");
    EXPECT_EQ(modern.gep, "Ye2018");
    EXPECT_EQ(modern.m_A, 1.026);
    EXPECT_EQ(modern.g_A, -1.2754);
    EXPECT_EQ(modern.V_ud, 0.97373);
    EXPECT_EQ(modern.lepton, "mu");
    EXPECT_NEAR(modern.m_l, 0.1056583755, 1e-12);
    EXPECT_EQ(modern.isign, -1);
    // The Fermi gas of carbon as MiniBooNE fitted it (PRD 81, 092005):
    // p_F 0.220 GeV, E_B 0.034 GeV, kappa 1.
    EXPECT_EQ(modern.gas.p_F, 0.220);
    EXPECT_EQ(modern.gas.E_B, 0.034);
    EXPECT_EQ(modern.gas.kappa, 1.0);

    ModelRequest s;
    s.preset = "original";
    s.gmn = "Kubon";
    s.antineutrino = true;
    const Model original = resolve(s);
    EXPECT_EQ(original.nuclear, "SinghD");
    EXPECT_EQ(original.gen, "zero");
    EXPECT_EQ(original.gmn, "Kubon");  // given
    EXPECT_EQ(original.m_A, 1.05);
    EXPECT_EQ(original.g_A, -1.23);
    EXPECT_EQ(original.lepton, "");
    EXPECT_EQ(original.m_l, 0.0);
    EXPECT_EQ(original.V_ud, 0.0);  // the constant 0.9737 on G_F^2
    EXPECT_EQ(original.isign, +1);
    // A default-made model is the original preset's.
    const Model plain;
    for (const FieldRow& row : field_table()) {
        if (row.field != Field::gmn && row.field != Field::antineutrino) {
            EXPECT_EQ(value_text(plain, row.field), value_text(original, row.field)) << row.keyword;
        }
    }
}

TEST(Resolve, TheModernPresetTakesTheGAOfAPublishedZExpansion) {
    // Meyer et al. 2016 completed their deuterium fit with g_A = -1.2723.
    ModelRequest s;
    s.axial = "zexp_deuterium";
    EXPECT_EQ(resolve(s).g_A, -1.2723);
    s.preset = "original";  // keeps its own -1.23
    EXPECT_EQ(resolve(s).g_A, -1.23);
    s.g_A = -1.3;  // a g_A given wins
    EXPECT_EQ(resolve(s).g_A, -1.3);
}

// A target named gives the gas its numbers (the data's targets.md, 2.2:
// argon's isoscalar 0.251 GeV split as 0.242 and 0.259 GeV for protons and
// neutrons, E_B 29.5 MeV), which numbers given still override; the local
// gas takes the target's sea; the enhancement is on with its flag or with
// A or B, the paper's values (Bodek, Budd, Christy 2011) for the rest.
TEST(Resolve, TheTargetAndTheEnhancementSetTheGas) {
    ModelRequest s;
    s.nuclear = "rfg";
    const Model carbon = resolve(s);
    EXPECT_EQ(carbon.target, "C12");
    EXPECT_EQ(carbon.gas.p_F, 0.220);
    EXPECT_EQ(carbon.gas.E_B, 0.034);
    EXPECT_EQ(carbon.gas.neutron_share, 0.5);
    EXPECT_EQ(carbon.gas.sea, nullptr);
    EXPECT_FALSE(carbon.gas.tem.on());
    s.target = "Ar40";
    const Model argon = resolve(s);
    EXPECT_EQ(argon.gas.p_F, 0.251);
    EXPECT_EQ(argon.gas.E_B, 0.0295);
    EXPECT_NEAR(rfg::species_fermi_momentum(argon.gas.p_F, argon.gas.neutron_share, false), 0.242, 5e-4);
    EXPECT_NEAR(rfg::species_fermi_momentum(argon.gas.p_F, argon.gas.neutron_share, true), 0.259, 5e-4);
    s.E_B = 0.025;
    EXPECT_EQ(resolve(s).gas.E_B, 0.025);
    s.nuclear = "lfg";
    s.tem_B = 0.376;
    const Model local = resolve(s);
    ASSERT_NE(local.gas.sea, nullptr);
    EXPECT_EQ(local.gas.tem.A, 6.0);
    EXPECT_EQ(local.gas.tem.B, 0.376);
    s.tem_B.reset();
    s.tem = true;
    EXPECT_EQ(resolve(s).gas.tem.B, 0.34);
}

// The model the command line's options give, through ModelOptions as
// qe_tables parses them.
compute::ModelConfig from_options(std::vector<std::string> words) {
    CLI::App app;
    qe_tables::ModelOptions options;
    options.add_to(app);
    std::vector<std::string> argv{"qe_tables"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<const char*> args;
    for (const std::string& w : argv) args.push_back(w.c_str());
    app.parse(static_cast<int>(args.size()), args.data());
    return options.models().at(0);
}

TEST(Resolve, OptionsBuildTheSpecOfTheSameFields) {
    ModelRequest s;
    s.preset = "original";
    s.nuclear = "rfg";
    s.gep = "Kelly";
    s.gen = "Galster";
    s.axial = "zexp";
    s.kmax = 6;
    s.t0 = -0.5;
    s.zexp_a = std::vector<double>{2.2, -0.5};
    s.g_A = -1.27;
    s.lepton = "e";
    s.antineutrino = true;
    s.V_ud = 0.974;
    s.p_F = 0.25;
    s.E_B = 0.02;
    s.kappa = 1.01;
    ASSERT_FALSE(check(s).has_value());
    const Model direct = resolve(s);
    const Model parsed = from_options({"--preset", "original", "--nuclear",      "rfg",      "--gep",  "Kelly",
                                       "--gen",    "Galster",  "--axial",        "zexp",     "--kmax", "6",
                                       "--t0",     "-0.5",     "--zexp-a",       "2.2,-0.5", "--ga",   "-1.27",
                                       "--lepton", "e",        "--antineutrino", "--vud",    "0.974",  "--pf",
                                       "0.25",     "--eb",     "0.02",           "--kappa",  "1.01"});
    for (const FieldRow& row : field_table())
        EXPECT_EQ(value_text(parsed, row.field), value_text(direct, row.field)) << row.keyword;
    // Nothing given: the default preset's model.
    const Model none = from_options({});
    const Model modern = resolve(ModelRequest{});
    for (const FieldRow& row : field_table())
        EXPECT_EQ(value_text(none, row.field), value_text(modern, row.field)) << row.keyword;
}

}  // namespace
}  // namespace fields
