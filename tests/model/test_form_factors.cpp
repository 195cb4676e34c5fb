// Configuration, electromagnetic, isovector and axial form factors.
// Expected values are closed forms worked out from the published formulas,
// not numbers copied from the program's output.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <string>

#include "qekit/model/Kit.h"

namespace {

// The configuration of the testkit driver.
Elastic driver_model() { return Elastic("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0); }

using FormFactor = double (Elastic::*)(double) const;

// Runs statement in a death test with standard output sent to standard error,
// where gtest can match it.
#define EXPECT_STOPS_WITH_LINE(statement, line) \
    EXPECT_EXIT(                                \
        {                                       \
            std::cout.rdbuf(std::cerr.rdbuf()); \
            statement;                          \
        },                                      \
        ::testing::ExitedWithCode(1), "^" line "\n$")

TEST(Constants, NucleonMassSquaredIsTheDoubleProduct) {
    EXPECT_EQ(M2, 0.939 * 0.939);
    EXPECT_EQ(M2, 0.8817209999999999);
    EXPECT_NE(M2, 0.881721);  // the rounded literal is one ulp larger
    EXPECT_EQ(4.0 * M2, 3.5268839999999995);
}

TEST(Configuration, ConstructorAndAccessorsKeepWhatWasPassed) {
    const Elastic elas = driver_model();
    EXPECT_STREQ(elas.ret_nucCorrType(), "SinghD");
    EXPECT_STREQ(elas.ret_fun_G_E_p(), "Olsson");
    EXPECT_STREQ(elas.ret_fun_G_E_n(), "zero");
    EXPECT_STREQ(elas.ret_fun_G_M_p(), "Olsson");
    EXPECT_STREQ(elas.ret_fun_G_M_n(), "Olsson");
    EXPECT_EQ(elas.ret_m_A(), 1.05);
    EXPECT_EQ(elas.ret_g_A_con(), -1.23);
    EXPECT_EQ(elas.ret_m_l(), 0.0);
    EXPECT_EQ(elas.ret_g_P_fact(), 1.0);
}

TEST(Configuration, NamesAreBoundedToTwentyNineCharacters) {
    const std::string exact(29, 'x');
    const std::string longer = std::string(29, 'y') + "overflowing the field";
    Elastic elas(exact.c_str(), longer.c_str(), longer.c_str(), longer.c_str(), longer.c_str(), 1, 1, 0, 1);
    EXPECT_EQ(elas.ret_nucCorrType(), exact);
    EXPECT_EQ(elas.ret_fun_G_E_p(), std::string(29, 'y'));
    EXPECT_EQ(elas.ret_fun_G_M_n(), std::string(29, 'y'));
    EXPECT_EQ(elas.ret_m_A(), 1.0);  // the field after the names is untouched

    elas.set_fun_G_E_n(longer.c_str());
    elas.set_nucCorrType(longer.c_str());
    EXPECT_EQ(elas.ret_fun_G_E_n(), std::string(29, 'y'));
    EXPECT_EQ(elas.ret_nucCorrType(), std::string(29, 'y'));
}

TEST(Configuration, SettersTakeEffectAtTheNextCall) {
    Elastic elas = driver_model();
    const double q2 = -1.0;
    elas.set_fun_G_E_p("Zorv_CS");
    EXPECT_STREQ(elas.ret_fun_G_E_p(), "Zorv_CS");
    EXPECT_EQ(elas.G_E_p(q2), elas.G_E_p_Zorv_CS(q2));
    elas.set_fun_G_M_n("Kubon");
    EXPECT_EQ(elas.G_M_n(q2), elas.G_M_n_Kubon(q2));
    elas.set_m_A(2.0);
    elas.set_g_A_con(1.5);
    EXPECT_EQ(elas.F_A(-4.0), 1.5 / 4.0);  // 1 - q2/m_A^2 = 2
}

// Every parametrization, called directly and through its dispatcher, equals
// its value at q2 = 0: 1, 0, 1 + mu_p, mu_n.
TEST(ElectromagneticFormFactors, EveryParametrizationStartsAtItsStaticValue) {
    struct Case {
        const char* field;
        const char* name;
        FormFactor direct;
        FormFactor dispatcher;
        double G0;
    };
    const Case cases[] = {
        {"GEp", "dipole", &Elastic::G_E_p_dipole, &Elastic::G_E_p, 1.0},
        {"GEp", "Zorv_CS", &Elastic::G_E_p_Zorv_CS, &Elastic::G_E_p, 1.0},
        {"GEp", "Zorv_CS_HallA", &Elastic::G_E_p_Zorv_CS_HallA, &Elastic::G_E_p, 1.0},
        {"GEp", "Olsson", &Elastic::G_E_p_Olsson, &Elastic::G_E_p, 1.0},
        {"GEn", "zero", &Elastic::G_E_n_zero, &Elastic::G_E_n, 0.0},
        {"GEn", "Krutov", &Elastic::G_E_n_Krutov, &Elastic::G_E_n, 0.0},
        {"GEn", "Galster", &Elastic::G_E_n_Galster, &Elastic::G_E_n, 0.0},
        {"GEn", "Zorv", &Elastic::G_E_n_Zorv, &Elastic::G_E_n, 0.0},
        {"GMp", "dipole", &Elastic::G_M_p_dipole, &Elastic::G_M_p, 2.794},
        {"GMp", "Zorv_CS", &Elastic::G_M_p_Zorv_CS, &Elastic::G_M_p, 2.794},
        {"GMp", "Zorv_CS_HallA", &Elastic::G_M_p_Zorv_CS_HallA, &Elastic::G_M_p, 2.794},
        {"GMp", "Olsson", &Elastic::G_M_p_Olsson, &Elastic::G_M_p, 2.794},
        {"GMn", "dipole", &Elastic::G_M_n_dipole, &Elastic::G_M_n, -1.914},
        {"GMn", "Zorv", &Elastic::G_M_n_Zorv, &Elastic::G_M_n, -1.914},
        {"GMn", "Kubon", &Elastic::G_M_n_Kubon, &Elastic::G_M_n, -1.914},
        {"GMn", "Olsson", &Elastic::G_M_n_Olsson, &Elastic::G_M_n, -1.914},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.name);
        Elastic elas = driver_model();
        const std::string field = c.field;
        if (field == "GEp") elas.set_fun_G_E_p(c.name);
        if (field == "GEn") elas.set_fun_G_E_n(c.name);
        if (field == "GMp") elas.set_fun_G_M_p(c.name);
        if (field == "GMn") elas.set_fun_G_M_n(c.name);
        for (double q2 : {0.0, -0.0}) {
            EXPECT_EQ((elas.*c.direct)(q2), c.G0);
            EXPECT_EQ((elas.*c.dispatcher)(q2), c.G0);
        }
        // Continuous at its static value: the fits in Q = sqrt(-q2) move
        // linearly in Q, at most |p_1 G0| Q = 1.5e-6 for Q = 1e-6 GeV.
        EXPECT_NEAR((elas.*c.dispatcher)(-1e-12), c.G0, 2e-6);
    }
}

TEST(ElectromagneticFormFactors, DipoleAndTauAtTheirScales) {
    const Elastic elas = driver_model();
    EXPECT_EQ(elas.dipole(-m_V * m_V), 0.25);  // 1/(1+1)^2
    EXPECT_EQ(elas.tau(-4.0 * M2), 1.0);
    EXPECT_EQ(elas.dipole(0.0), 1.0);
    for (double q2 : {-0.1, -1.0, -7.3}) {
        const double G_D = 1.0 / ((1.0 - q2 / (m_V * m_V)) * (1.0 - q2 / (m_V * m_V)));
        EXPECT_DOUBLE_EQ(elas.dipole(q2), G_D);
        EXPECT_DOUBLE_EQ(elas.G_M_p_dipole(q2), 2.794 * elas.G_E_p_dipole(q2));
        EXPECT_DOUBLE_EQ(elas.G_M_n_dipole(q2), -1.914 * elas.G_E_p_dipole(q2));
    }
}

// The high-Q^2 branch begins at q2 = -500.8 GeV^2 inclusive: 0.4 G0 / q2^2.
TEST(ElectromagneticFormFactors, OlssonSwitchesToTheAsymptoticFormAtTheSwitchPoint) {
    const Elastic elas = driver_model();
    for (double q2 : {-500.8, -600.0, -1.0e4}) {
        SCOPED_TRACE(q2);
        EXPECT_EQ(elas.G_E_p_Olsson(q2), 0.4 / (q2 * q2));
        EXPECT_EQ(elas.G_M_p_Olsson(q2), 1.1176000000000001 / (q2 * q2));
        EXPECT_EQ(elas.G_M_n_Olsson(q2), -0.7656000000000001 / (q2 * q2));
    }
    // One ulp above the switch point: the dipole-times-bracket branch.
    const double q2 = std::nextafter(-500.8, 0.0);
    const double Q = std::sqrt(-q2);
    const double bracket = 1.0 - (0.053 + 0.017 * Q) * std::sin(4.0 * Q / (1.0 + 0.22 * Q));
    EXPECT_DOUBLE_EQ(elas.G_E_p_Olsson(q2), elas.dipole(q2) * bracket);
    EXPECT_DOUBLE_EQ(elas.G_M_n_Olsson(q2), -1.914 * elas.dipole(q2) * bracket);
}

// Galster form a * 1.914 * tau * G_D / (1 + b tau) with (a, b) of each fit.
TEST(ElectromagneticFormFactors, GalsterFormsDifferOnlyInTheirTwoConstants) {
    const Elastic elas = driver_model();
    for (double q2 : {-0.05, -0.5, -2.0, -10.0}) {
        SCOPED_TRACE(q2);
        const double tau = -q2 / (4.0 * 0.939 * 0.939);
        const double G_D = 1.0 / std::pow(1.0 + (-q2) / (0.84 * 0.84), 2);
        EXPECT_DOUBLE_EQ(elas.G_E_n_Galster(q2), 1.914 * tau * G_D / (1.0 + 5.6 * tau));
        EXPECT_DOUBLE_EQ(elas.G_E_n_Krutov(q2), 0.942 * 1.914 * tau * G_D / (1.0 + 4.61 * tau));
        EXPECT_DOUBLE_EQ(elas.G_E_n_Zorv(q2), 0.574 * 1.914 * tau * G_D / (1.0 + 16.37 * tau));
        EXPECT_EQ(elas.G_E_n_zero(q2), 0.0);
    }
}

TEST(ElectromagneticFormFactors, KubonContinuedFraction) {
    const Elastic elas = driver_model();
    // At Q2 = 1 GeV^2 by hand: 1 + 2.55 = 3.55; -2.52/3.55; 0.0123/(1 + that);
    // -0.272/(1 + that); 3.26/(1 + that); -1.914/(1 + that).
    const double t3 = -2.52 / 3.55;
    const double t2 = 0.0123 / (1.0 + t3);
    const double t1 = -0.272 / (1.0 + t2);
    const double t0 = 3.26 / (1.0 + t1);
    EXPECT_DOUBLE_EQ(elas.G_M_n_Kubon(-1.0), -1.914 / (1.0 + t0));
    // Approaches mu_n linearly as q2 -> 0-: G ~ mu_n (1 - b0 Q2).
    EXPECT_NEAR(elas.G_M_n_Kubon(-1e-9), -1.914, 1.914 * 3.26 * 1e-9 * 1.01);
}

TEST(ElectromagneticFormFactors, ZorvFitsAreInversePolynomialsInQ) {
    const Elastic elas = driver_model();
    // Q = 1 GeV: the denominators are 1 + the sum of the coefficients.
    EXPECT_DOUBLE_EQ(elas.G_E_p_Zorv_CS(-1.0), 1.0 / (1.0 - 0.04441 + 4.1264 - 3.66197 + 5.68686 - 1.23696 + 0.08346));
    EXPECT_DOUBLE_EQ(elas.G_M_n_Zorv(-1.0), -1.914 / (1.0 - 0.40468 + 5.6569 - 4.6645 + 3.8811));
    // Q = 2 GeV.
    EXPECT_DOUBLE_EQ(elas.G_M_p_Zorv_CS_HallA(-4.0), 2.794 / (1.0 - 0.43584 * 2 + 6.18608 * 4 - 6.25097 * 8 +
                                                              6.52819 * 16 - 1.75359 * 32 + 0.28736 * 64));
}

// sqrt(-q2) of a positive q2 is NaN: the Olsson and Zorv fits are undefined
// there, the rational ones stay finite away from their poles.
TEST(ElectromagneticFormFactors, PositiveQ2GivesNaNOnlyWhereQIsUsed) {
    const Elastic elas = driver_model();
    const FormFactor nan_at_positive[] = {
        &Elastic::G_E_p_Olsson,        &Elastic::G_M_p_Olsson,  &Elastic::G_M_n_Olsson,        &Elastic::G_E_p_Zorv_CS,
        &Elastic::G_E_p_Zorv_CS_HallA, &Elastic::G_M_p_Zorv_CS, &Elastic::G_M_p_Zorv_CS_HallA, &Elastic::G_M_n_Zorv};
    const FormFactor finite_at_positive[] = {&Elastic::G_E_p_dipole, &Elastic::G_M_p_dipole,  &Elastic::G_M_n_dipole,
                                             &Elastic::G_E_n_Krutov, &Elastic::G_E_n_Galster, &Elastic::G_E_n_Zorv,
                                             &Elastic::G_M_n_Kubon,  &Elastic::G_E_n_zero};
    for (double q2 : {1e-18, 0.1}) {
        for (FormFactor f : nan_at_positive) EXPECT_TRUE(std::isnan((elas.*f)(q2))) << q2;
        for (FormFactor f : finite_at_positive) EXPECT_TRUE(std::isfinite((elas.*f)(q2))) << q2;
    }
}

// Names are compared whole and case-sensitively; a bad name ends the process
// at the first call of its dispatcher with one line and status 1.
TEST(ElectromagneticFormFactorsDeathTest, UnknownNamesStopTheRun) {
    Elastic elas = driver_model();
    elas.set_fun_G_E_p("Dipole");
    EXPECT_STOPS_WITH_LINE(elas.G_E_p(-0.1), " bad intentifier for G_E_p");
    elas.set_fun_G_E_p("Olsson ");
    EXPECT_STOPS_WITH_LINE(elas.G_E_p(-0.1), " bad intentifier for G_E_p");
    elas.set_fun_G_E_p("zero");  // a name of another form factor
    EXPECT_STOPS_WITH_LINE(elas.G_E_p(-0.1), " bad intentifier for G_E_p");

    elas = driver_model();
    elas.set_fun_G_E_n("Zorv_CS");
    EXPECT_STOPS_WITH_LINE(elas.G_E_n(-0.1), " bad intentifier for G_E_n");
    elas.set_fun_G_M_p("Zorv");
    EXPECT_STOPS_WITH_LINE(elas.G_M_p(-0.1), " bad intentifier for G_M_p");
    elas.set_fun_G_M_n("");
    EXPECT_STOPS_WITH_LINE(elas.G_M_n(-0.1), " bad intentifier for G_M_n");
}

TEST(ElectromagneticFormFactorsDeathTest, ABadNameIsHarmlessUntilItIsUsed) {
    Elastic elas("SinghD", "dipole", "no such fit", "dipole", "dipole", 1.0, -1.27, 0.0, 1.0);
    EXPECT_EQ(elas.G_E_p(0.0), 1.0);
    EXPECT_EQ(elas.G_M_p(0.0), 2.794);
    EXPECT_EQ(elas.G_M_V(0.0), 2.794 + 1.914);
    EXPECT_STOPS_WITH_LINE(elas.G_E_V(-0.1), " bad intentifier for G_E_n");
    EXPECT_STOPS_WITH_LINE(elas.F_1_V(-0.1), " bad intentifier for G_E_n");
    // cF_2_V meets G_M_p and G_M_n before G_E_p and G_E_n.
    elas.set_fun_G_M_n("Galster");
    EXPECT_STOPS_WITH_LINE(elas.cF_2_V(-0.1), " bad intentifier for G_M_n");
    EXPECT_STOPS_WITH_LINE(elas.F_1_V(-0.1), " bad intentifier for G_E_n");
}

TEST(IsovectorFormFactors, DiracAndPauliFromTheSachsFormFactors) {
    Elastic elas("one", "dipole", "Galster", "dipole", "dipole", 1.05, -1.23, 0.0, 1.0);
    // At q2 = 0: F1 = G_E^V(0) = 1, xi F2 = G_M^V(0) - G_E^V(0) = mu_p - mu_n.
    EXPECT_EQ(elas.F_1_V(0.0), 1.0);
    EXPECT_DOUBLE_EQ(elas.cF_2_V(0.0), 1.794 + 1.914);
    // At tau = 1 (q2 = -4 M^2): F1 = (G_E^V + G_M^V)/2, xi F2 = (G_M^V - G_E^V)/2.
    const double q2 = -4.0 * M2;
    const double GEV = elas.G_E_p(q2) - elas.G_E_n(q2);
    const double GMV = elas.G_M_p(q2) - elas.G_M_n(q2);
    EXPECT_DOUBLE_EQ(elas.F_1_V(q2), (GEV + GMV) / 2.0);
    EXPECT_DOUBLE_EQ(elas.cF_2_V(q2), (GMV - GEV) / 2.0);
    // With G_E^n = 0 the isovector electric form factor is the proton's.
    elas.set_fun_G_E_n("zero");
    EXPECT_EQ(elas.G_E_V(-0.3), elas.G_E_p(-0.3));
}

TEST(AxialFormFactors, DipoleInTheAxialMassAndPionPole) {
    Elastic elas = driver_model();
    EXPECT_EQ(elas.F_A(0.0), -1.23);
    EXPECT_EQ(elas.F_A(-1.05 * 1.05), -1.23 / 4.0);  // (1 + 1)^2
    // F_P(0) = 2 M^2 g_A / m_pi^2, with the sign of g_A g_P.
    EXPECT_DOUBLE_EQ(elas.F_P(0.0), 2.0 * M2 * -1.23 / (0.13957018 * 0.13957018));
    for (double q2 : {-0.01, -1.0, -5.0}) {
        EXPECT_DOUBLE_EQ(elas.F_P(q2), 2.0 * M2 * elas.F_A(q2) / (m_pi * m_pi - q2));
        EXPECT_LT(elas.F_P(q2), 0.0);
    }
    elas.set_g_P_fact(0.0);
    EXPECT_EQ(elas.F_P(-0.5), 0.0);
    elas.set_g_P_fact(-2.0);
    EXPECT_GT(elas.F_P(-0.5), 0.0);
}

}  // namespace
