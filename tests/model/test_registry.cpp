// The form-factor registry: every row is found by its name, a model configured
// with the name evaluates that row, and each row starts at the value physics
// requires of its form factor at Q2 = 0.  The expected values are the charge
// and magnetic moments of the nucleons (PDG 2024) and closed forms, not
// numbers taken from the program.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qekit/model/Elastic.h"
#include "qekit/model/FormFactorRegistry.h"

namespace {

using qekit::FormFactorRow;
using qekit::Slot;

constexpr double g_A = -1.2723;  // axial coupling of the z-expansion fits

// PDG 2024 magnetic moments (nuclear magnetons), against which the rounded
// moments of the original parametrizations (1 + 1.794, -1.914) lie within
// 1.2e-3.
constexpr double pdg_proton_moment = 2.79284734463;
constexpr double pdg_neutron_moment = -1.91304273;

const char* slot_name(Slot slot) {
    switch (slot) {
        case Slot::G_E_p:
            return "G_E^p";
        case Slot::G_E_n:
            return "G_E^n";
        case Slot::G_M_p:
            return "G_M^p";
        case Slot::G_M_n:
            return "G_M^n";
        case Slot::axial:
            return "axial";
        case Slot::nuclear:
            return "nuclear";
    }
    return "?";
}

// A model (testkit's defaults elsewhere) with the row's name in its slot.
Elastic configured(const FormFactorRow& row) {
    Elastic model("one", "dipole", "zero", "dipole", "dipole", 1.05, g_A, 0.0, 1.0);
    switch (row.slot) {
        case Slot::G_E_p:
            model.set_fun_G_E_p(row.name);
            break;
        case Slot::G_E_n:
            model.set_fun_G_E_n(row.name);
            break;
        case Slot::G_M_p:
            model.set_fun_G_M_p(row.name);
            break;
        case Slot::G_M_n:
            model.set_fun_G_M_n(row.name);
            break;
        case Slot::axial:
            // The general expansion takes its coefficients: here one free
            // coefficient at k_max = 5 with the sum rules.
            if (std::string(row.name) == "zexp")
                model.set_axial(qekit::ZExpansion(qekit::ZExpansionShape{5, 0.1764, -0.28, true}, {1.5}, g_A),
                                row.name);
            else
                model.set_axial(row.name);
            break;
        case Slot::nuclear:
            model.set_nucCorrType(row.name);
            break;
    }
    return model;
}

// What the configured model gives for the row's slot.
double dispatched(const Elastic& model, Slot slot, double q2) {
    switch (slot) {
        case Slot::G_E_p:
            return model.G_E_p(q2);
        case Slot::G_E_n:
            return model.G_E_n(q2);
        case Slot::G_M_p:
            return model.G_M_p(q2);
        case Slot::G_M_n:
            return model.G_M_n(q2);
        case Slot::axial:
            return model.F_A(q2);
        case Slot::nuclear:
            return model.Nuke(q2);
    }
    return std::nan("");
}

TEST(FormFactorRegistry, EveryNameResolvesToItsOwnRow) {
    std::set<std::string> seen;
    int rows = 0;
    for (const FormFactorRow& row : qekit::form_factor_rows()) {
        ++rows;
        SCOPED_TRACE(std::string(slot_name(row.slot)) + " " + row.name);
        EXPECT_TRUE(seen.insert(std::string(slot_name(row.slot)) + "/" + row.name).second) << "listed twice";
        EXPECT_EQ(qekit::find_form_factor(row.slot, row.name), &row);
        ASSERT_NE(row.evaluate, nullptr);
        EXPECT_NE(std::string(row.reference), "");
        // The model configured by name evaluates exactly this row.
        const Elastic model = configured(row);
        for (double q2 : {-0.05, -0.7, -3.0, -25.0})
            EXPECT_EQ(dispatched(model, row.slot, q2), row.evaluate(model, q2)) << "q2 " << q2;
        if (row.slot == Slot::axial) {
            EXPECT_STREQ(model.ret_axial(), row.name);
            // A published z expansion carries its fit, the general one and
            // the dipole none; every z expansion configures an expansion.
            EXPECT_EQ(row.expansion != nullptr, std::string(row.name).rfind("zexp_", 0) == 0);
            EXPECT_EQ(model.axial_expansion() != nullptr, std::string(row.name).rfind("zexp", 0) == 0);
        } else {
            EXPECT_EQ(row.expansion, nullptr);
        }
    }
    EXPECT_GT(rows, 0);
}

// G_E^p(0) = 1 (proton charge), G_E^n(0) = 0 (neutron charge), G_M(0) = the
// magnetic moment of the row, itself the nucleon's moment up to the rounding
// of the original model, F_A(0) = g_A, F_A and the Sachs form factors at
// Q2 = 0 whichever sign the zero carries.
TEST(FormFactorRegistry, EachRowStartsAtTheStaticValueOfItsFormFactor) {
    for (const FormFactorRow& row : qekit::form_factor_rows()) {
        SCOPED_TRACE(std::string(slot_name(row.slot)) + " " + row.name);
        const Elastic model = configured(row);
        double expected = std::nan("");
        switch (row.slot) {
            case Slot::G_E_p:
                expected = 1.0;
                break;
            case Slot::G_E_n:
                expected = 0.0;
                break;
            case Slot::G_M_p:
                EXPECT_NEAR(row.magnetic_moment, pdg_proton_moment, 1.2e-3);
                expected = row.magnetic_moment;
                break;
            case Slot::G_M_n:
                EXPECT_NEAR(row.magnetic_moment, pdg_neutron_moment, 1.2e-3);
                expected = row.magnetic_moment;
                break;
            case Slot::axial:
                expected = g_A;
                break;
            case Slot::nuclear:
                continue;  // below
        }
        if (row.slot != Slot::G_M_p && row.slot != Slot::G_M_n) {
            EXPECT_EQ(row.magnetic_moment, 0.0);
        }
        // 1e-11: the z expansions' coefficients are published to 12 digits,
        // so their sums meet the normalisation to a few 1e-12 (Ye et al.
        // 2018: G_E^p(0) = 1 - 1.2e-12, G_E^n(0) = 5e-13); a wrong
        // coefficient or formula misses it by far more.
        for (double q2 : {0.0, -0.0}) EXPECT_NEAR(row.evaluate(model, q2), expected, 1e-11) << "q2 " << q2;
    }
}

// Near Q2 = 1 GeV^2 every measured Sachs form factor lies within 25% of the
// standard dipole G_D = (1 + Q2/0.71 GeV^2)^-2 times its static value (G_E^p
// falls to about 0.8 G_D in the polarisation data); G_E^n is positive.  A
// row pointing to the formula of another slot, or a mistyped coefficient
// that changes the shape, fails here.
TEST(FormFactorRegistry, SachsRowsFollowTheDipoleNearOneGeV) {
    for (const FormFactorRow& row : qekit::form_factor_rows()) {
        if (row.slot == Slot::axial || row.slot == Slot::nuclear) continue;
        SCOPED_TRACE(std::string(slot_name(row.slot)) + " " + row.name);
        const Elastic model = configured(row);
        for (double Q2 : {0.5, 1.0, 1.5}) {
            const double G = row.evaluate(model, -Q2);
            const double G_D = 1.0 / ((1.0 + Q2 / 0.71) * (1.0 + Q2 / 0.71));
            switch (row.slot) {
                case Slot::G_E_p:
                    EXPECT_NEAR(G / G_D, 1.0, 0.25) << "Q2 " << Q2;
                    break;
                case Slot::G_M_p:
                case Slot::G_M_n:
                    EXPECT_NEAR(G / (row.magnetic_moment * G_D), 1.0, 0.25) << "Q2 " << Q2;
                    break;
                case Slot::G_E_n:
                    if (std::string(row.name) == "zero") {
                        EXPECT_EQ(G, 0.0);
                    } else {
                        EXPECT_GT(G, 0.0) << "Q2 " << Q2;
                    }
                    break;
                default:
                    break;
            }
        }
    }
}

// Nuclear factors lie in [0, 1] and reach 1 once the transfer is far above
// the Fermi momenta (no blocking, no suppression).  In the Gatto Fermi gas
// (Z = 20, N = 30, Fermi momenta in the ratio (N/Z)^(1/3)) a vanishing
// transfer leaves unblocked only the neutrons above the proton Fermi sea:
// (k_n^3 - k_p^3)/k_n^3 = 1 - Z/N = 1/3.
TEST(FormFactorRegistry, NuclearFactorsAreSuppressionsThatVanishAtLargeTransfer) {
    for (const FormFactorRow& row : qekit::form_factor_rows()) {
        if (row.slot != Slot::nuclear) continue;
        SCOPED_TRACE(row.name);
        const Elastic model = configured(row);
        for (double Q2 = 0.001; Q2 < 2.0; Q2 *= 1.5) {
            const double f = row.evaluate(model, -Q2);
            EXPECT_GE(f, 0.0) << "Q2 " << Q2;
            EXPECT_LE(f, 1.0) << "Q2 " << Q2;
        }
        EXPECT_NEAR(row.evaluate(model, -4.0), 1.0, 1e-9);
        if (std::string(row.name) == "one") {
            EXPECT_EQ(row.evaluate(model, -0.1), 1.0);
        }
        if (std::string(row.name) == "Gatto") {
            EXPECT_NEAR(row.evaluate(model, -0.0), 1.0 / 3.0, 1e-12);
        }
    }
}

// The names of a slot in the order users see them (qe_tables' help and
// messages list them in this order); an unknown name has no row.
TEST(FormFactorRegistry, NamesOfEachSlotInTheirListedOrder) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(qekit::form_factor_names(Slot::G_E_p),
              (Names{"dipole", "Zorv_CS", "Zorv_CS_HallA", "Olsson", "BBBA05", "Kelly", "Ye2018"}));
    EXPECT_EQ(qekit::form_factor_names(Slot::G_E_n),
              (Names{"zero", "Krutov", "Galster", "Zorv", "BBBA05", "Kelly", "Ye2018"}));
    EXPECT_EQ(qekit::form_factor_names(Slot::G_M_p),
              (Names{"dipole", "Zorv_CS", "Zorv_CS_HallA", "Olsson", "BBBA05", "Kelly", "Ye2018"}));
    EXPECT_EQ(qekit::form_factor_names(Slot::G_M_n),
              (Names{"dipole", "Zorv", "Kubon", "Olsson", "BBBA05", "Kelly", "Ye2018"}));
    EXPECT_EQ(qekit::form_factor_names(Slot::axial),
              (Names{"dipole", "zexp_deuterium", "zexp_hydrogen", "zexp_lattice2026", "zexp_hydrogen2025", "zexp"}));
    EXPECT_EQ(qekit::form_factor_names(Slot::nuclear), (Names{"one", "SinghD", "Gatto"}));

    EXPECT_EQ(qekit::find_form_factor(Slot::G_E_p, "Kubon"), nullptr);  // a G_M^n name only
    EXPECT_EQ(qekit::find_form_factor(Slot::G_E_n, "dipole"), nullptr);
    EXPECT_EQ(qekit::find_form_factor(Slot::axial, "zexp_"), nullptr);
    EXPECT_EQ(qekit::find_form_factor(Slot::nuclear, ""), nullptr);

    // An unknown name, and the general expansion by name alone (it needs its
    // coefficients), are refused and leave the model as it was.
    Elastic model("one", "dipole", "zero", "dipole", "dipole", 1.05, g_A, 0.0, 1.0);
    const std::pair<const char*, const char*> refused[] = {
        {"zexp_",
         "'zexp_' is not an axial form factor; valid names: dipole, zexp_deuterium, zexp_hydrogen, zexp_lattice2026, "
         "zexp_hydrogen2025, zexp"},
        {"zexp", "axial form factor 'zexp' takes its shape and coefficients: set it with set_axial(ZExpansion, name)"}};
    for (const auto& [name, expected] : refused) {
        try {
            model.set_axial(name);
            ADD_FAILURE() << "no exception for " << name;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), expected);
        }
        EXPECT_STREQ(model.ret_axial(), "dipole");
        EXPECT_EQ(model.axial_expansion(), nullptr);
    }
}

}  // namespace
