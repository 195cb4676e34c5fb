// BBBA05 and Kelly Sachs form factors against the reference values of the
// project's independent evaluation (data/form_factors/ff_reference_output.txt,
// tau with m_p for proton and m_n for neutron form factors, Kelly with
// Lambda^2 = 0.71 GeV^2).  A relative tolerance of 1e-7 separates the mass
// conventions (the average nucleon mass in tau moves G by 1e-3 at 1 GeV^2).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qekit/model/Bbba05.h"
#include "qekit/model/Kelly.h"
#include "qekit/model/Kit.h"
#include "qekit/model/Ye2018.h"

namespace {

struct Point {
    double Q2, GEp, GMp, GEn, GMn;
};

constexpr Point bbba05_reference[] = {
    {0.0, 1.0, 2.79284734463, 0.0, -1.91304273},
    {0.5, 3.36803898e-01, 9.53063257e-01, 5.22078302e-02, -6.66372758e-01},
    {1.0, 1.63805446e-01, 4.93075802e-01, 4.31858302e-02, -3.52302211e-01},
    {2.0, 5.45285091e-02, 2.01943801e-01, 2.95534576e-02, -1.37827774e-01},
    {5.0, 6.62076312e-03, 4.35101375e-02, 2.61967626e-03, -2.64690309e-02},
};

constexpr Point kelly_reference[] = {
    {0.0, 1.0, 2.79284734463, 0.0, -1.91304273},
    {0.5, 3.35345438e-01, 9.60712312e-01, 5.64859146e-02, -6.68069257e-01},
    {1.0, 1.64781803e-01, 4.99127013e-01, 4.29023098e-02, -3.52052277e-01},
    {2.0, 5.60966254e-02, 2.05537246e-01, 2.30355734e-02, -1.37044066e-01},
    {5.0, 6.25886526e-03, 4.45637821e-02, 6.56081661e-03, -2.66060522e-02},
};

constexpr double rtol = 1e-7;

// Whether value agrees with the reference: relative tolerance, and exactly
// zero where the reference is zero (G_E^n(0)).
bool agrees(double value, double reference) {
    if (reference == 0.0) return value == 0.0;
    return std::fabs(value - reference) <= rtol * std::fabs(reference);
}

template <class Coefficients, std::size_t N>
bool family_agrees(double (*gep)(double, const Coefficients&), double (*gmp)(double, const Coefficients&),
                   double (*gen)(double, const Coefficients&), double (*gmn)(double, const Coefficients&),
                   const Coefficients& c, const Point (&reference)[N]) {
    for (const Point& p : reference)
        if (!agrees(gep(p.Q2, c), p.GEp) || !agrees(gmp(p.Q2, c), p.GMp) || !agrees(gen(p.Q2, c), p.GEn) ||
            !agrees(gmn(p.Q2, c), p.GMn))
            return false;
    return true;
}

bool bbba05_agrees(const qekit::bbba05::Coefficients& c) {
    using namespace qekit::bbba05;
    return family_agrees<Coefficients>(G_E_p, G_M_p, G_E_n, G_M_n, c, bbba05_reference);
}

bool kelly_agrees(const qekit::kelly::Coefficients& c) {
    using namespace qekit::kelly;
    return family_agrees<Coefficients>(G_E_p, G_M_p, G_E_n, G_M_n, c, kelly_reference);
}

// Selected by name in the model, each family gives the reference values
// (q2 = -Q2), normalisations at Q2 = 0 included.
TEST(VectorFamilies, SelectedByNameTheyGiveTheReferenceValues) {
    const struct {
        const char* name;
        const Point* reference;
    } families[] = {{"BBBA05", bbba05_reference}, {"Kelly", kelly_reference}};
    for (const auto& family : families) {
        const Elastic elas("one", family.name, family.name, family.name, family.name, 1.0, -1.2723, 0.0, 1.0);
        for (int i = 0; i < 5; ++i) {
            const Point& p = family.reference[i];
            SCOPED_TRACE(std::string(family.name) + " Q2 = " + std::to_string(p.Q2));
            EXPECT_TRUE(agrees(elas.G_E_p(-p.Q2), p.GEp)) << elas.G_E_p(-p.Q2);
            EXPECT_TRUE(agrees(elas.G_M_p(-p.Q2), p.GMp)) << elas.G_M_p(-p.Q2);
            EXPECT_TRUE(agrees(elas.G_E_n(-p.Q2), p.GEn)) << elas.G_E_n(-p.Q2);
            EXPECT_TRUE(agrees(elas.G_M_n(-p.Q2), p.GMn)) << elas.G_M_n(-p.Q2);
        }
    }
}

// The published tables pass the reference check; the coefficient variants
// found in public copies fail it.
TEST(VectorFamilies, CopiedVariantsOfTheCoefficientsAreRejected) {
    EXPECT_TRUE(bbba05_agrees(qekit::bbba05::published));
    qekit::bbba05::Coefficients small_a1 = qekit::bbba05::published;
    small_a1.G_M_p_over_mu.a[1] = 0.015;
    EXPECT_FALSE(bbba05_agrees(small_a1));
    qekit::bbba05::Coefficients flipped_b1 = qekit::bbba05::published;
    flipped_b1.G_E_n.b[0] = +9.86;
    EXPECT_FALSE(bbba05_agrees(flipped_b1));

    EXPECT_TRUE(kelly_agrees(qekit::kelly::published));
    qekit::kelly::Coefficients other_lambda = qekit::kelly::published;
    other_lambda.G_E_n.Lambda2 = 0.7174;
    EXPECT_FALSE(kelly_agrees(other_lambda));
}

// Physics the fits were made to show: G_M^p above the dipole by a few percent
// at 1-3 GeV^2, G_E^n near its maximum of about 0.05 at 0.5 GeV^2 (Galster
// 0.053), and mu_p G_E^p/G_M^p falling with Q2 (polarisation transfer).
TEST(VectorFamilies, ShapesOfTheFits) {
    for (const char* name : {"BBBA05", "Kelly"}) {
        SCOPED_TRACE(name);
        const Elastic elas("one", name, name, name, name, 1.0, -1.2723, 0.0, 1.0);
        for (double Q2 : {1.0, 2.0, 3.0}) {
            const double dipole = 1.0 / ((1.0 + Q2 / 0.71) * (1.0 + Q2 / 0.71));
            const double ratio = elas.G_M_p(-Q2) / (2.79284734463 * dipole);
            EXPECT_GT(ratio, 1.01);
            EXPECT_LT(ratio, 1.10);
        }
        EXPECT_NEAR(elas.G_E_n(-0.5), 0.053, 0.005);
        double previous = 1.0;
        for (double Q2 : {0.5, 1.0, 2.0, 4.0}) {
            const double ratio = 2.79284734463 * elas.G_E_p(-Q2) / elas.G_M_p(-Q2);
            EXPECT_LT(ratio, previous) << Q2;
            previous = ratio;
        }
    }
}

}  // namespace

namespace {

// Ye, Arrington, Hill, Lee 2018 against the same independent evaluation
// (its z depends on Q2 alone: no mass convention to fix).  G_E^n(0) is the
// published series' 5.2e-13, not 0.
constexpr Point ye2018_reference[] = {
    {0.0, 1.00000000e+00, 2.79284734e+00, 5.20248856e-13, -1.91304273e+00},
    {0.5, 3.29148023e-01, 9.82424795e-01, 5.22313154e-02, -6.58073353e-01},
    {1.0, 1.58587673e-01, 5.12164235e-01, 4.22979304e-02, -3.40655732e-01},
    {2.0, 5.56978646e-02, 2.09112571e-01, 2.53607740e-02, -1.35727139e-01},
    {5.0, 7.00468907e-03, 4.53917717e-02, 8.29963297e-03, -2.70129714e-02},
};

// The reference prints 9 significant digits: 1e-8 relative, and at Q2 = 0
// the truncation's 5e-13 of G_E^n to 1e-14 absolute.
bool ye_agrees(double value, double reference) {
    if (std::fabs(reference) < 1e-9) return std::fabs(value - reference) < 1e-14;
    return std::fabs(value - reference) <= 1e-8 * std::fabs(reference);
}

TEST(VectorFamilies, Ye2018GivesTheReferenceValues) {
    const Elastic elas("one", "Ye2018", "Ye2018", "Ye2018", "Ye2018", 1.0, -1.2723, 0.0, 1.0);
    for (const Point& p : ye2018_reference) {
        SCOPED_TRACE("Q2 = " + std::to_string(p.Q2));
        EXPECT_TRUE(ye_agrees(elas.G_E_p(-p.Q2), p.GEp)) << elas.G_E_p(-p.Q2);
        EXPECT_TRUE(ye_agrees(elas.G_M_p(-p.Q2), p.GMp)) << elas.G_M_p(-p.Q2);
        EXPECT_TRUE(ye_agrees(elas.G_E_n(-p.Q2), p.GEn)) << elas.G_E_n(-p.Q2);
        EXPECT_TRUE(ye_agrees(elas.G_M_n(-p.Q2), p.GMn)) << elas.G_M_n(-p.Q2);
    }
}

// The coefficients belong to t_cut = 4 (0.13957 GeV)^2: with the PDG 2024
// pion mass the series miss G_E^p(0) = 1 by 1.3e-6, and a coefficient taken
// with the wrong sign misses the reference by far more.
TEST(VectorFamilies, Ye2018SeriesAreTiedToTheirCut) {
    using namespace qekit::ye2018;
    const double z0_fit = z_of(0.0);
    EXPECT_NEAR(series(published.G_E_p, z0_fit), 1.0, 5e-12);
    const double pdg_t_cut = 4.0 * 0.13957039 * 0.13957039;
    const double a = std::sqrt(pdg_t_cut), b = std::sqrt(pdg_t_cut - t0);
    const double z0_pdg = (a - b) / (a + b);
    EXPECT_GT(std::fabs(series(published.G_E_p, z0_pdg) - 1.0), 5e-7);
    Coefficients flipped = published;
    flipped.G_M_n_over_mu[3] = -flipped.G_M_n_over_mu[3];
    EXPECT_FALSE(ye_agrees(G_M_n(1.0, flipped), -3.40655732e-01));
}

}  // namespace
