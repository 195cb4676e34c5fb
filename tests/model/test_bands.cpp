// dsigma/dq2 and sigma(E) with the z-expansion band, the coupling |V_ud|, and
// the free-nucleon cross-section of the modern setup.  Expectations: exact
// finite differences (dsigma/dq2 is quadratic in F_A and F_A is linear in the
// coefficients, so a central difference is exact up to rounding), an
// independent adaptive quadrature (GSL QAG at 1e-11), and published values.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qekit/model/Band.h"
#include "qekit/model/Kit.h"
#include "qekit/model/ZExpansion.h"

namespace {

constexpr double muon_mass = 0.1056583755;  // GeV, PDG 2024
constexpr double V_ud = 0.97373;            // PDG 2024

// BBBA05, deuterium z expansion, g_A = -1.2723, |V_ud| = 0.97373, muon.
Elastic modern(const char* nuclear = "one") {
    Elastic elas(nuclear, "BBBA05", "BBBA05", "BBBA05", "BBBA05", 1.0, -1.2723, muon_mass, 1.0);
    elas.set_axial("zexp_deuterium");
    elas.set_V_ud(V_ud);
    return elas;
}

struct WorkspaceFree {
    void operator()(gsl_integration_workspace* w) const { gsl_integration_workspace_free(w); }
};

// sigma by adaptive 61-point Gauss-Kronrod in t = Q/(1 + Q), to 1e-11.
double accurate_sigma(const Elastic& model, int isign, double e_nu) {
    struct Params {
        const Elastic* model;
        int isign;
        double e_nu;
    } params{&model, isign, e_nu};
    gsl_function f{[](double t, void* v) {
                       const auto* p = static_cast<const Params*>(v);
                       const double Q = t / (1.0 - t);
                       return p->model->dsigma_dq2(-Q * Q, p->isign, p->e_nu) * 2.0 * Q / ((1.0 - t) * (1.0 - t));
                   },
                   &params};
    std::unique_ptr<gsl_integration_workspace, WorkspaceFree> w(gsl_integration_workspace_alloc(2000));
    const double lo = std::sqrt(-model.q2_min(e_nu)), hi = std::sqrt(-model.q2_max(e_nu));
    double result = 0.0, abserr = 0.0;
    gsl_set_error_handler_off();
    EXPECT_EQ(gsl_integration_qag(&f, lo / (1.0 + lo), hi / (1.0 + hi), 0.0, 1e-11, 2000, GSL_INTEG_GAUSS61, w.get(),
                                  &result, &abserr),
              0);
    return result;
}

// The derivative of dsigma/dq2 with respect to F_A, F_P following: with the
// dipole F_A = g_A G(q2), so d(dsigma)/dg_A = slope F_A/g_A, and the central
// difference in g_A is exact for a quadratic.  Massive leptons exercise the
// F_P terms.
TEST(DsigmaSlope, IsTheExactDerivativeInTheAxialFormFactor) {
    const struct {
        double m_l, q2, e_nu;
        int isign;
    } points[] = {{0.0, -0.3, 1.0, -1},
                  {muon_mass, -0.3, 1.0, -1},
                  {muon_mass, -0.05, 0.5, 1},
                  {1.77686, -1.5, 5.0, -1},
                  {muon_mass, -4.0, 10.0, 1}};
    for (const auto& p : points) {
        Elastic elas("SinghD", "BBBA05", "Kelly", "BBBA05", "Kelly", 1.1, -1.27, p.m_l, 1.0);
        const Elastic::DsigmaSlope d = elas.dsigma_dq2_slope(p.q2, p.isign, p.e_nu);
        EXPECT_EQ(d.value, elas.dsigma_dq2(p.q2, p.isign, p.e_nu));
        const double h = 0.1;
        elas.set_g_A_con(-1.27 + h);
        const double up = elas.dsigma_dq2(p.q2, p.isign, p.e_nu);
        elas.set_g_A_con(-1.27 - h);
        const double down = elas.dsigma_dq2(p.q2, p.isign, p.e_nu);
        elas.set_g_A_con(-1.27);
        const double expected = (up - down) / (2.0 * h) * (-1.27) / elas.F_A(p.q2);
        EXPECT_NEAR(d.d_dF_A, expected, 1e-9 * std::fabs(expected)) << p.m_l << " " << p.q2;
    }
    const Elastic below("one", "dipole", "zero", "dipole", "dipole", 1.0, -1.27, muon_mass, 1.0);
    EXPECT_EQ(below.dsigma_dq2_slope(-0.01, -1, 0.1).d_dF_A, 0.0);  // below threshold
}

// The gradient of sigma and of dsigma/dq2 with respect to a_1..a_4 by
// central differences of fits whose free coefficients are moved by +-0.5,
// sigma integrated independently; the band is sqrt(g C g^T).
TEST(SigmaBand, AgreesWithFiniteDifferencesOfAnIndependentQuadrature) {
    for (const char* nuclear : {"one", "SinghD"}) {
        for (double e_nu : {0.3, 1.0, 10.0, 100.0}) {
            for (int isign : {-1, 1}) {
                SCOPED_TRACE(std::string(nuclear) + " E = " + std::to_string(e_nu) + " isign " + std::to_string(isign));
                Elastic elas = modern(nuclear);
                const qekit::ValueError band = qekit::sigma_band(elas, isign, e_nu);
                EXPECT_NEAR(band.value, accurate_sigma(elas, isign, e_nu), 1e-9 * band.value);

                const double q2 = 0.3 * elas.q2_max(e_nu);
                const qekit::ValueError dband = qekit::dsigma_dq2_band(elas, q2, isign, e_nu);
                EXPECT_EQ(dband.value, elas.dsigma_dq2(q2, isign, e_nu));

                qekit::ZFree g{}, dg{};
                const double h = 0.5;
                for (int i = 0; i < qekit::zexp_free; ++i) {
                    double s[2], ds[2];
                    for (int side = 0; side < 2; ++side) {
                        qekit::ZExpansionFit moved = qekit::meyer2016_deuterium;
                        moved.free[i] += side ? -h : h;
                        elas.set_axial(moved, "moved");
                        s[side] = accurate_sigma(elas, isign, e_nu);
                        ds[side] = elas.dsigma_dq2(q2, isign, e_nu);
                    }
                    g[i] = (s[0] - s[1]) / (2.0 * h);
                    dg[i] = (ds[0] - ds[1]) / (2.0 * h);
                }
                const qekit::ZMatrix C = qekit::covariance(qekit::meyer2016_deuterium);
                double var = 0.0, dvar = 0.0;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) {
                        var += g[i] * C[i][j] * g[j];
                        dvar += dg[i] * C[i][j] * dg[j];
                    }
                EXPECT_NEAR(band.error, std::sqrt(var), 1e-7 * std::sqrt(var));
                EXPECT_NEAR(dband.error, std::sqrt(dvar), 1e-7 * std::sqrt(dvar));
            }
        }
    }
    const Elastic dipole("one", "BBBA05", "BBBA05", "BBBA05", "BBBA05", 1.0, -1.2723, muon_mass, 1.0);
    EXPECT_EQ(qekit::sigma_band(dipole, -1, 1.0).error, 0.0);
    EXPECT_EQ(qekit::sigma_band(dipole, -1, 0.1).value, 0.0);  // below threshold
}

// Meyer et al. 2016: sigma(nu_mu n -> mu- p, 1 GeV) = 10.1(0.9) x 10^-39 cm^2
// for this setup; the project's reference evaluation gives 10.102 with
// |V_ud| = 0.97420 and exact nucleon masses, i.e. 10.092 with 0.97373.  The
// axial uncertainty is most of the published 0.9.
TEST(SigmaBand, ModernFreeNucleonCrossSection) {
    const qekit::ValueError nu = qekit::sigma_band(modern(), -1, 1.0);  // 1e-38 cm^2
    EXPECT_NEAR(nu.value, 1.0092, 0.003);
    EXPECT_GT(nu.error, 0.07);
    EXPECT_LT(nu.error, 0.10);
    // Antineutrino on the proton, reference 3.823e-39 at |V_ud| = 0.97420.
    const double scale = (V_ud * V_ud) / (0.97420 * 0.97420);
    EXPECT_NEAR(qekit::sigma_band(modern(), 1, 1.0).value, 0.3823 * scale, 0.0015);
}

// The B term enters with the sign of the lepton number: sigma(nu) >
// sigma(anti-nu) at every energy, for both axial fits and the dipole.
TEST(SigmaBand, NeutrinoAboveAntineutrinoAtEveryEnergy) {
    for (const char* axial : {"dipole", "zexp_deuterium", "zexp_hydrogen"}) {
        Elastic elas = modern();
        elas.set_axial(axial);
        for (double e_nu = 0.15; e_nu < 200.0; e_nu *= 1.5)
            EXPECT_GT(qekit::sigma_band(elas, -1, e_nu).value, qekit::sigma_band(elas, 1, e_nu).value)
                << axial << " E = " << e_nu;
    }
}

// The original model multiplies G_F^2 by 0.9737; set_V_ud makes the factor
// |V_ud|^2, which scales dsigma/dq2 and sigma by |V_ud|^2 / 0.9737.
TEST(Coupling, VudSquaredReplacesTheOriginalFactor) {
    Elastic elas("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0);
    EXPECT_EQ(elas.ret_coupling(), 0.9737);
    const double before = elas.dsigma_dq2(-0.4, -1, 2.0);
    const double sigma_before = elas.sigma(-1, 2.0);
    elas.set_V_ud(V_ud);
    EXPECT_EQ(elas.ret_coupling(), V_ud * V_ud);
    const double ratio = V_ud * V_ud / 0.9737;  // 0.97377..., 2.6 % below the original factor
    EXPECT_NEAR(elas.dsigma_dq2(-0.4, -1, 2.0), before * ratio, 1e-14 * before);
    EXPECT_NEAR(elas.sigma(-1, 2.0), sigma_before * ratio, 1e-14 * sigma_before);
}

}  // namespace
