// Structure terms, kinematics, nuclear corrections, dsigma/dq2 and sigma.
// Expectations come from physics identities and closed forms, or from an
// independent quadrature of dsigma/dq2 done here.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qekit/model/Kit.h"

namespace {

constexpr double m_mu = 0.1056583745;  // GeV
constexpr double m_tau = 1.77686;      // GeV

Elastic driver_model() { return Elastic("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0); }

// Captures what the model writes on standard output.
class CaptureStdout {
public:
    CaptureStdout() : old_(std::cout.rdbuf(out_.rdbuf())) {}
    ~CaptureStdout() { std::cout.rdbuf(old_); }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    std::streambuf* old_;
};

// G_F^2 cos^2(theta_C) M^2 (hbar c)^2 / (8 pi E^2) in 1e-38 cm^2/GeV^2.
double coef(double e_nu) { return 1.16632e-05 * 1.16632e-05 * 0.9737 * M2 * 3.89379e10 / (8.0 * M_PI * e_nu * e_nu); }

TEST(StructureTerms, ForwardLimitsOfBAndC) {
    for (const char* gmn : {"Olsson", "Kubon", "dipole"}) {
        Elastic elas("one", "Zorv_CS", "Galster", "Zorv_CS_HallA", gmn, 1.2, -1.27, m_mu, 1.0);
        EXPECT_EQ(elas.B(0.0), 0.0) << gmn;
        // C(0) = (g_A^2 + F1(0)^2)/4 with F1(0) = G_E^p(0) - G_E^n(0) = 1.
        EXPECT_DOUBLE_EQ(elas.C(0.0), 0.25 * (1.27 * 1.27 + 1.0)) << gmn;
    }
}

TEST(StructureTerms, ClosedFormOfAAtZeroTransfer) {
    for (double m_l : {0.000511, m_mu, m_tau}) {
        SCOPED_TRACE(m_l);
        Elastic elas("one", "dipole", "Krutov", "dipole", "Kubon", 1.05, -1.23, m_l, 1.0);
        EXPECT_NEAR(elas.A_q2zero(), elas.A(0.0), 1e-12 * std::fabs(elas.A(0.0)));
        // With a massless lepton A vanishes at q2 = 0.
        elas.set_m_l(0.0);
        EXPECT_EQ(elas.A(0.0), 0.0);
        EXPECT_EQ(elas.A_q2zero(), 0.0);
    }
    // The closed form assumes g_P_fact = 1: A(0) moves with g_P_fact, A_q2zero does not.
    Elastic elas("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.23, m_mu, 1.0);
    const double closed = elas.A_q2zero();
    elas.set_g_P_fact(2.0);
    EXPECT_EQ(elas.A_q2zero(), closed);
    EXPECT_GT(std::fabs(elas.A(0.0) - closed), 1e-6);
}

TEST(StructureTerms, AwritePrintsTheMainTermsAndReturnsA) {
    Elastic elas("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.23, 0.0, 1.0);
    const double q2 = -0.5;
    // Massless lepton: the printed A has no lepton-mass term to leave out.
    {
        CaptureStdout out;
        EXPECT_EQ(elas.Awrite(q2), elas.A(q2));
        std::istringstream lines(out.text());
        std::string first, second, rest;
        std::getline(lines, first);
        std::getline(lines, second);
        EXPECT_EQ(first.rfind(" a1= ", 0), 0u) << first;
        EXPECT_NE(first.find(" a2= "), std::string::npos);
        EXPECT_NE(first.find(" a4= "), std::string::npos);
        EXPECT_EQ(second.rfind("asum = ", 0), 0u) << second;
        std::ostringstream A;
        A << elas.A(q2);
        EXPECT_EQ(second.substr(second.find(" A = ") + 5), A.str());
        EXPECT_FALSE(std::getline(lines, rest));
    }
    // Muon: the value returned is still the full A.
    elas.set_m_l(m_mu);
    CaptureStdout out;
    EXPECT_EQ(elas.Awrite(q2), elas.A(q2));
}

TEST(StructureTermsDeathTest, AwriteWritesNothingBeforeABadName) {
    Elastic elas("one", "dipole", "zero", "dipole", "dipol", 1.05, -1.23, 0.0, 1.0);
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            elas.Awrite(-0.5);
        },
        ::testing::ExitedWithCode(1), "^ bad intentifier for G_M_n\n$");
}

TEST(Kinematics, ThresholdAndMasslessLimits) {
    Elastic elas = driver_model();
    EXPECT_EQ(elas.e_min(), 0.0);
    for (double e_nu : {0.05, 0.111602416, 1.0, 10.0, 100.0}) {
        SCOPED_TRACE(e_nu);
        // Backward scattering off a nucleon at rest: Q^2_max = 4 M E^2 / (M + 2E).
        const double closed = -4.0 * 0.939 * e_nu * e_nu / (0.939 + 2.0 * e_nu);
        EXPECT_NEAR(elas.q2_max(e_nu), closed, 1e-14 * e_nu * e_nu);
        // Forward scattering transfers nothing; a rounding residue is held at 0.
        EXPECT_LE(elas.q2_min(e_nu), 0.0);
        EXPECT_GT(elas.q2_min(e_nu), -1e-12 * e_nu);
    }
}

TEST(Kinematics, MassiveLeptonLimitsCloseInAtThreshold) {
    for (double m_l : {m_mu, m_tau}) {
        SCOPED_TRACE(m_l);
        Elastic elas("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.23, m_l, 1.0);
        const double threshold = m_l + m_l * m_l / (2.0 * 0.939);
        EXPECT_EQ(elas.e_min(), threshold);
        // At and below threshold both limits are the marker value.
        for (double e_nu : {threshold, 0.5 * threshold, -1.0}) {
            EXPECT_EQ(elas.q2_min(e_nu), 1e-15);
            EXPECT_EQ(elas.q2_max(e_nu), 1e-15);
        }
        // Just above it the lepton is at rest in the centre of mass:
        // q2 -> m_l^2 - 2 m_l E_nu*, E_nu* = (s - M^2)/(2 sqrt(s)), s = (M + m_l)^2.
        const double e_nu = threshold * (1.0 + 1e-9);
        const double sqrt_s = 0.939 + m_l;
        const double e_nu_cm = (sqrt_s * sqrt_s - M2) / (2.0 * sqrt_s);
        const double q2_rest = m_l * m_l - 2.0 * m_l * e_nu_cm;
        EXPECT_NEAR(elas.q2_min(e_nu), q2_rest, 1e-4 * std::fabs(q2_rest));
        EXPECT_NEAR(elas.q2_max(e_nu), q2_rest, 1e-4 * std::fabs(q2_rest));
        EXPECT_LT(elas.q2_max(e_nu), elas.q2_min(e_nu));
        // Far above threshold the range is ordered and negative.
        for (double e : {2.0 * threshold, 10.0, 100.0}) {
            EXPECT_LT(elas.q2_max(e), elas.q2_min(e));
            EXPECT_LT(elas.q2_min(e), 0.0);
        }
    }
}

TEST(NuclearCorrection, SinghDAndFermiGas) {
    Elastic elas = driver_model();
    EXPECT_EQ(elas.SinghD(0.0), 1.0 - 0.588918);
    EXPECT_NEAR(elas.FermiGasGatto(0.0), 1.0 / 3.0, 1e-15);
    EXPECT_LT(1.0 - elas.SinghD(-1.0), 1e-7);
    EXPECT_TRUE(std::isnan(elas.SinghD(0.01)));
    EXPECT_EQ(elas.FermiGasGatto(0.01), 1.0);
    // Monotonic rise of the empirical factor.
    double previous = elas.SinghD(0.0);
    for (double q2 = -0.001; q2 > -1.0; q2 *= 1.5) {
        EXPECT_GT(elas.SinghD(q2), previous);
        previous = elas.SinghD(q2);
    }
}

// Pauli blocking: 1 - Z/N below |q| = kF (u - v)/2, 1 above kF (u + v)/2,
// and continuous across both branch points.
TEST(NuclearCorrection, FermiGasIsContinuousAtBothBranchPoints) {
    const Elastic elas = driver_model();
    const double u = std::cbrt(1.2), v = std::cbrt(0.8);
    const double q_low = 0.3 * (u - v) / 2.0, q_high = 0.3 * (u + v) / 2.0;  // GeV
    for (double q : {q_low, q_high}) {
        const double below = elas.FermiGasGatto(-(q * (1 - 1e-9)) * (q * (1 - 1e-9)));
        const double above = elas.FermiGasGatto(-(q * (1 + 1e-9)) * (q * (1 + 1e-9)));
        EXPECT_NEAR(below, above, 1e-7) << q;
    }
    EXPECT_NEAR(elas.FermiGasGatto(-0.5 * q_low * q_low), 1.0 / 3.0, 1e-15);
    EXPECT_EQ(elas.FermiGasGatto(-4.0 * q_high * q_high), 1.0);
    // The driver's point lies on the middle branch.
    const double mid = elas.FermiGasGatto(-0.010034);
    EXPECT_GT(mid, 1.0 / 3.0);
    EXPECT_LT(mid, 1.0);
}

TEST(NuclearCorrection, NukeSelectsByName) {
    Elastic elas = driver_model();
    for (double q2 : {-0.01, -0.3, 0.2}) {
        elas.set_nucCorrType("one");
        EXPECT_EQ(elas.Nuke(q2), 1.0);
        elas.set_nucCorrType("Gatto");
        EXPECT_EQ(elas.Nuke(q2), elas.FermiGasGatto(q2));
    }
    elas.set_nucCorrType("SinghD");
    EXPECT_EQ(elas.Nuke(-0.3), elas.SinghD(-0.3));
}

TEST(NuclearCorrectionDeathTest, UnknownOptionsAreNamedVerbatim) {
    Elastic elas = driver_model();
    const struct {
        const char* name;
        const char* line;
    } cases[] = {{"singhd", "^ In Nuke singhd is not a valid option\n$"},
                 {"Gatto ", "^ In Nuke Gatto  is not a valid option\n$"},
                 {"", "^ In Nuke  is not a valid option\n$"}};
    for (const auto& c : cases) {
        elas.set_nucCorrType(c.name);
        EXPECT_EXIT(
            {
                std::cout.rdbuf(std::cerr.rdbuf());
                elas.Nuke(-0.1);
            },
            ::testing::ExitedWithCode(1), c.line);
        // dsigma_dq2 meets the correction before any form factor.
        elas.set_fun_G_E_p("bad");
        EXPECT_EXIT(
            {
                std::cout.rdbuf(std::cerr.rdbuf());
                elas.dsigma_dq2(-0.1, -1, 1.0);
            },
            ::testing::ExitedWithCode(1), c.line);
        elas.set_fun_G_E_p("Olsson");
    }
}

// At q2 = 0 (the forward limit, zero up to a residue whose square root moves
// the Olsson fits by ~1e-8) with a massless lepton A = B = 0 and C = (1 + g_A^2)/4, and
// s - u = 4 M E, so dsigma/dq2 = G_F^2 c (hbar c)^2 (1 + g_A^2)/(2 pi),
// independent of the energy, with the model's coupling factor c = 0.9737.
// G_F and (hbar c)^2 from PDG 2024 (1.1663788e-5 GeV^-2, 0.389379372 GeV^2
// mb), not the model's rounded copies: they agree to 1e-4, so a wrong
// factor in the normalisation fails at 2e-4.
TEST(DifferentialCrossSection, ForwardValueIsEnergyIndependent) {
    Elastic elas("one", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0);
    const double G_F = 1.1663788e-5;              // GeV^-2
    const double hbarc_squared = 0.389379372e11;  // GeV^2 1e-38 cm^2 (1 mb = 1e-27 cm^2)
    const double forward = G_F * G_F * 0.9737 * hbarc_squared * (1.0 + 1.23 * 1.23) / (2.0 * M_PI);
    EXPECT_NEAR(elas.dsigma_dq2(elas.q2_min(1.0), -1, 1.0), forward, 2e-4 * forward);
    for (double e_nu : {0.1, 1.0, 10.0}) {
        const double q2 = elas.q2_min(e_nu);
        const double at_one_GeV = elas.dsigma_dq2(elas.q2_min(1.0), -1, 1.0);
        EXPECT_NEAR(elas.dsigma_dq2(q2, -1, e_nu), at_one_GeV, 1e-7 * forward) << e_nu;
        elas.set_nucCorrType("SinghD");
        EXPECT_NEAR(elas.dsigma_dq2(q2, -1, e_nu), at_one_GeV * (1.0 - 0.588918), 1e-7 * forward) << e_nu;
        elas.set_nucCorrType("one");
    }
}

TEST(DifferentialCrossSection, LlewellynSmithCombination) {
    Elastic elas("one", "Zorv_CS", "Krutov", "Zorv_CS", "Kubon", 1.1, -1.27, m_mu, 1.0);
    for (double e_nu : {0.4, 2.0}) {
        const double q2 = 0.5 * (elas.q2_min(e_nu) + elas.q2_max(e_nu));
        const double s_u = 4.0 * 0.939 * e_nu + q2 - m_mu * m_mu;
        const double A = elas.A(q2), B = elas.B(q2), C = elas.C(q2);
        const double bracket = A - s_u * B / M2 + C * s_u * s_u / (M2 * M2);
        EXPECT_NEAR(elas.dsigma_dq2(q2, -1, e_nu), coef(e_nu) * bracket, 1e-13 * coef(e_nu) * std::fabs(bracket));
        // Neutrino and antineutrino differ by twice the B term.
        const double difference = elas.dsigma_dq2(q2, 1, e_nu) - elas.dsigma_dq2(q2, -1, e_nu);
        EXPECT_NEAR(difference, 2.0 * coef(e_nu) * s_u * B / M2, 1e-12 * std::fabs(difference));
        EXPECT_NEAR(elas.dsigma_dq2(q2, 0, e_nu), coef(e_nu) * (A + C * s_u * s_u / (M2 * M2)), 1e-12);
        elas.set_nucCorrType("Gatto");
        EXPECT_DOUBLE_EQ(elas.dsigma_dq2(q2, -1, e_nu), elas.FermiGasGatto(q2) * coef(e_nu) * bracket);
        elas.set_nucCorrType("one");
    }
}

TEST(DifferentialCrossSection, RangeAndThresholdGuards) {
    Elastic elas("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.23, m_mu, 1.0);
    const double e_nu = 1.0;
    const double lo = elas.q2_max(e_nu), hi = elas.q2_min(e_nu);
    EXPECT_EQ(elas.dsigma_dq2(std::nextafter(hi, 1.0), -1, e_nu), 1e-15);
    EXPECT_EQ(elas.dsigma_dq2(std::nextafter(lo, -2.0), -1, e_nu), 1e-15);
    EXPECT_GT(elas.dsigma_dq2(hi, -1, e_nu), 1e-3);
    EXPECT_GT(elas.dsigma_dq2(lo, -1, e_nu), 1e-3);
}

// Below threshold nothing is evaluated: no output, even with bad names.
TEST(DifferentialCrossSection, BelowThresholdEverythingIsVerySmallAndSilent) {
    Elastic elas("bad", "bad", "bad", "bad", "bad", 1.05, -1.23, m_mu, 1.0);
    CaptureStdout out;
    for (double e_nu : {elas.e_min(), 0.05, 0.0, -3.0}) {
        EXPECT_EQ(elas.dsigma_dq2(-0.01, -1, e_nu), 1e-15);
        EXPECT_EQ(elas.sigma(-1, e_nu), 1e-15);
        EXPECT_EQ(elas.sigma_old(-1, e_nu), 1e-15);
    }
    EXPECT_EQ(out.text(), "");
}

// Stage k of trapzd is the composite trapezoid rule on 2^(k-1) intervals,
// summed here independently; ntimes = 1 restarts the sequence.
TEST(Integration, TrapzdStagesAreTheCompositeTrapezoidRule) {
    Elastic elas = driver_model();
    const double e_nu = 0.8;
    const double a = elas.q2_max(e_nu), b = elas.q2_min(e_nu);
    auto trapezoid = [&](int intervals) {
        const double h = (b - a) / intervals;
        double sum = 0.5 * (elas.dsigma_dq2(a, -1, e_nu) + elas.dsigma_dq2(b, -1, e_nu));
        for (int i = 1; i < intervals; ++i) sum += elas.dsigma_dq2(a + i * h, -1, e_nu);
        return sum * h;
    };
    double estimate = 0.0;
    double stages[7];
    for (int k = 1; k <= 7; ++k) {
        estimate = elas.trapzd(estimate, k, -1, e_nu);
        stages[k - 1] = estimate;
        EXPECT_NEAR(estimate, trapezoid(1 << (k - 1)), 1e-12 * std::fabs(estimate)) << "stage " << k;
    }
    // Restarting with ntimes = 1 resets the step counter: stage 2 is again
    // the single midpoint.
    EXPECT_EQ(elas.trapzd(123.0, 1, -1, e_nu), stages[0]);
    EXPECT_EQ(elas.trapzd(stages[0], 2, -1, e_nu), stages[1]);
}

// Composite Simpson rule on n (even) intervals.
double simpson(Elastic& elas, double e_nu, int n) {
    const double a = elas.q2_max(e_nu), b = elas.q2_min(e_nu);
    const double h = (b - a) / n;
    double sum = elas.dsigma_dq2(a, -1, e_nu) + elas.dsigma_dq2(b, -1, e_nu);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * elas.dsigma_dq2(a + i * h, -1, e_nu);
    return sum * h / 3.0;
}

TEST(Integration, SigmaAgreesWithAnAccurateQuadrature) {
    struct Case {
        const char* nuclear;
        double m_l;
        double e_nu;
    };
    const Case cases[] = {{"SinghD", 0.0, 0.111602416}, {"SinghD", 0.0, 1.0}, {"one", 0.0, 10.0},
                          {"Gatto", m_mu, 0.3},         {"one", m_mu, 3.0},   {"one", m_tau, 5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nuclear) + " m_l=" + std::to_string(c.m_l) + " E=" + std::to_string(c.e_nu));
        Elastic elas(c.nuclear, "Olsson", "Galster", "Olsson", "Olsson", 1.05, -1.23, c.m_l, 1.0);
        const double reference = simpson(elas, c.e_nu, 200000);
        CaptureStdout out;
        const double trapezoid = elas.sigma(-1, c.e_nu);
        EXPECT_NEAR(trapezoid, reference, 1e-3 * reference);
        EXPECT_NEAR(elas.sigma_old(-1, c.e_nu), reference, 1e-5 * reference);
        EXPECT_EQ(out.text(), "");
    }
}

// sigma by GSL's adaptive Gauss-Kronrod rule in Q = sqrt(-q2), where the
// integrand 2 Q dsigma/dq2(-Q^2) is smooth (in q2 the form-factor fits have a
// square-root cusp at q2 = 0), to 1e-10 relative; independent of the model's
// own rules.
double accurate_sigma(const Elastic& elas, int isign, double e_nu) {
    struct Point {
        const Elastic* elas;
        int isign;
        double e_nu;
    } point{&elas, isign, e_nu};
    gsl_function f{[](double Q, void* p) {
                       const Point& x = *static_cast<Point*>(p);
                       return x.elas->dsigma_dq2(-Q * Q, x.isign, x.e_nu) * 2.0 * Q;
                   },
                   &point};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(1000);
    double result = NAN, error = NAN;
    const int status = gsl_integration_qag(&f, std::sqrt(-elas.q2_min(e_nu)), std::sqrt(-elas.q2_max(e_nu)), 0.0, 1e-10,
                                           1000, GSL_INTEG_GAUSS61, w, &result, &error);
    gsl_integration_workspace_free(w);
    EXPECT_EQ(status, GSL_SUCCESS) << e_nu;
    return result;
}

// The refinement with the plain stopping test alone (two successive stages
// agree to 0.1%), through trapzd: its value and the stage it stops at.
struct PlainRule {
    double value;
    int stages;
};
PlainRule plain_stopping_rule(Elastic& elas, int isign, double e_nu) {
    double sum_old = 99999.0;
    for (int i = 1; i < 20; ++i) {
        const double sum_new = elas.trapzd(sum_old, i, isign, e_nu);
        if (std::fabs(sum_old - sum_new) < 1e-3 * std::fabs(sum_old)) return {sum_new, i};
        sum_old = sum_new;
    }
    return {NAN, 0};
}

// Energies where two successive trapezoid stages agree to 0.1% while both lie
// 17-24% below the integral: the midpoints of the accepting stage fall where
// dsigma/dq2 sits near its chord.  Found among 2000 log-spaced energies from
// 0.1 to 1000 GeV (all of them, for these two configurations).
TEST(Integration, FalseConvergenceIsCaught) {
    struct Case {
        const char* nuclear;
        const char* gen;
        double m_l;
        std::vector<double> energies;  // GeV
    };
    const Case cases[] = {{"SinghD",
                           "zero",
                           0.0,  // the testkit configuration
                           {1.756395481, 2.929094388, 5.179474679, 5.186297539, 9.615934485, 9.660341877, 18.49837447,
                            36.08100612, 36.24763198, 71.35537837, 71.68490497, 141.7672085, 142.4219043, 282.9605317,
                            284.2672731, 564.7756161, 567.383809}},
                          {"Gatto",
                           "Galster",
                           m_mu,
                           {1.283968228, 1.989066599, 3.363282764, 6.03796297, 11.2986489, 21.83582398, 42.78737642,
                            84.61819008, 168.1174548, 168.8938388, 335.5543564, 669.7503612, 672.8433384}}};
    for (const Case& c : cases)
        for (double e_nu : c.energies) {
            SCOPED_TRACE(std::string(c.nuclear) + " E=" + std::to_string(e_nu));
            Elastic elas(c.nuclear, "Olsson", c.gen, "Olsson", "Olsson", 1.05, -1.23, c.m_l, 1.0);
            const double reference = accurate_sigma(elas, -1, e_nu);
            // The fault: the stopping test alone accepts a value far too low.
            Elastic plain = elas;
            EXPECT_LT(plain_stopping_rule(plain, -1, e_nu).value, 0.85 * reference);
            CaptureStdout out;
            EXPECT_NEAR(elas.sigma(-1, e_nu), reference, 1e-3 * reference);
            EXPECT_EQ(out.text(), "");
        }
}

// Where the stopping test accepts a right value, sigma returns it unchanged,
// bit for bit, and leaves the stage counter where it was: trapzd's next stage
// (which reads the counter) gives the same double after either.
TEST(Integration, RightAcceptancesAreUnchanged) {
    const Elastic configurations[] = {driver_model(),
                                      Elastic("Gatto", "Olsson", "Galster", "Olsson", "Olsson", 1.05, -1.23, m_mu, 1.0),
                                      Elastic("one", "BBBA05", "BBBA05", "BBBA05", "BBBA05", 1.2, -1.27, m_tau, 1.0)};
    for (const Elastic& configuration : configurations)
        for (double e_nu : {0.111602416, 0.3, 0.8, 1.0, 2.0, 4.0, 7.5, 10.0, 20.0, 60.0, 100.0, 400.0}) {
            if (e_nu <= configuration.e_min()) continue;
            SCOPED_TRACE("E=" + std::to_string(e_nu) + " m_l=" + std::to_string(configuration.ret_m_l()));
            Elastic plain = configuration, confirmed = configuration;
            const PlainRule expected = plain_stopping_rule(plain, -1, e_nu);
            ASSERT_GT(expected.stages, 0);
            const double reference = accurate_sigma(configuration, -1, e_nu);
            ASSERT_NEAR(expected.value, reference, 1e-3 * reference);  // a right acceptance
            CaptureStdout out;
            EXPECT_EQ(confirmed.sigma(-1, e_nu), expected.value);
            EXPECT_EQ(out.text(), "");
            EXPECT_EQ(confirmed.trapzd(0.0, 2, -1, e_nu), plain.trapzd(0.0, 2, -1, e_nu));
        }
}

// A NaN integrand never converges: the step-limit line, then the last estimate.
TEST(Integration, NaNIntegrandEndsWithTooManySteps) {
    Elastic elas = driver_model();
    {
        CaptureStdout out;
        EXPECT_TRUE(std::isnan(elas.sigma(-1, std::nan(""))));
        EXPECT_EQ(out.text(), " Too many steps e_nu=nan\n");
    }
    elas.set_g_A_con(std::nan(""));
    CaptureStdout out;
    EXPECT_TRUE(std::isnan(elas.sigma(-1, 0.111602416)));
    EXPECT_EQ(out.text(), " Too many steps e_nu=0.111602\n");
    EXPECT_TRUE(std::isnan(elas.sigma_old(-1, 0.111602416)));
}

TEST(Integration, AbsoluteValue) {
    EXPECT_EQ(dabs(-2.5), 2.5);
    EXPECT_EQ(dabs(2.5), 2.5);
    EXPECT_EQ(dabs(0.0), 0.0);
    EXPECT_TRUE(std::isnan(dabs(std::nan(""))));
}

}  // namespace
