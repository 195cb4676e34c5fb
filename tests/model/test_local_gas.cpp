// The local Fermi gas (a sea of local Fermi momenta) against the global gas
// it is an average of, its limits, and the transverse enhancement against
// its definition in Sachs form factors.
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GasPoints.h"
#include "qekit/model/LocalSeas.h"
#include "qekit/model/Nucleus.h"
#include "qekit/model/Rfg.h"

namespace {

using gas_points::dipole_nucleon;
using gas_points::region_points;

// The sea's d2sigma/dQ2 domega is the shares' average of the global gases at
// its nodes, for every Pauli regime: kappa below, at and above 1, equal and
// unequal species (N/A = 0.5 and 22/40, argon's), neutrinos and
// antineutrinos.  The node sum is closed-form, so this holds to rounding.
TEST(LocalGas, IsTheAverageOfTheGlobalGasesAtItsNodes) {
    const Elastic nucleon = dipole_nucleon();
    rfg::LocalSea sea;
    sea.k = {0.09, 0.15, 0.15, 0.21, 0.26};
    sea.share = {0.05, 0.15, 0.2, 0.35, 0.25};
    for (double kappa : {0.97, 1.0, 1.05})
        for (double share : {0.5, 22.0 / 40.0})
            for (int isign : {-1, +1}) {
                rfg::Parameters p;
                p.kappa = kappa;
                p.E_B = 0.027;
                p.neutron_share = share;
                p.sea = &sea;
                const rfg::FermiGas local(nucleon, p);
                std::vector<rfg::FermiGas> nodes;
                nodes.reserve(sea.k.size());
                for (double k : sea.k) {
                    rfg::Parameters q = p;
                    q.sea = nullptr;
                    q.p_F = k;
                    nodes.emplace_back(nucleon, q);
                }
                double largest = 0.0;
                std::vector<double> got, want;
                for (const auto& [Q2, omega] : region_points()) {
                    double sum = 0.0;
                    for (std::size_t j = 0; j < nodes.size(); ++j)
                        sum += sea.share[j] * nodes[j].d2sigma_dQ2domega(Q2, omega, isign, 1.0);
                    got.push_back(local.d2sigma_dQ2domega(Q2, omega, isign, 1.0));
                    want.push_back(sum);
                    largest = std::max(largest, std::fabs(sum));
                }
                ASSERT_GT(largest, 0.0);
                for (std::size_t i = 0; i < got.size(); ++i)
                    EXPECT_NEAR(got[i], want[i], 1e-10 * largest)
                        << "kappa " << kappa << " N/A " << share << " isign " << isign << " point " << i;
            }
}

// A uniform density (every node at the global gas's p_F) is the global gas:
// pointwise, and through the integrals (its kinks are the global gas's).
TEST(LocalGas, UniformDensityIsTheGlobalGas) {
    const Elastic nucleon = dipole_nucleon();
    rfg::LocalSea sea;
    sea.k.assign(7, 0.220);
    sea.share.assign(7, 1.0 / 7.0);
    for (double kappa : {1.0, 1.007})
        for (int isign : {-1, +1}) {
            rfg::Parameters global;
            global.kappa = kappa;
            rfg::Parameters local = global;
            local.sea = &sea;
            const rfg::FermiGas g(nucleon, global), l(nucleon, local);
            for (const auto& [Q2, omega] : region_points()) {
                const double want = g.d2sigma_dQ2domega(Q2, omega, isign, 1.0);
                EXPECT_NEAR(l.d2sigma_dQ2domega(Q2, omega, isign, 1.0), want, 1e-12 + 1e-11 * std::fabs(want));
            }
            for (double Q2 : {0.02, 0.3, 0.8}) {
                const double want = g.dsigma_dQ2(Q2, isign, 1.0);
                EXPECT_NEAR(l.dsigma_dQ2(Q2, isign, 1.0), want, 1e-10 * want) << Q2;
            }
            for (double e_nu : {0.4, 1.5}) {
                const double want = g.sigma(isign, e_nu, 1e-8).value;
                EXPECT_NEAR(l.sigma(isign, e_nu, 1e-8).value, want, 1e-7 * want) << e_nu;
            }
        }
}

// p_F -> 0 with E_B = 0 and equal nucleon masses: a sea of 1-2 MeV Fermi
// momenta scatters as the free nucleon, to the gas's physical ~2 (p_F/M)^2.
TEST(LocalGas, DiluteSeaIsTheFreeNucleon) {
    const Elastic nucleon = dipole_nucleon();
    // The nodes of a Gaussian density, rho ~ exp(-r^2), central k 2 MeV: a
    // continuum of nodes as a nucleus has (a few discrete Fermi momenta
    // would each add the edges of their own band to the omega integrand).
    rfg::LocalSea sea;
    double total = 0.0;
    for (int j = 0; j < 800; ++j) {
        const double r = 5.0 * (j + 0.5) / 800.0;
        sea.k.insert(sea.k.begin(), 0.002 * std::exp(-r * r / 3.0));
        sea.share.insert(sea.share.begin(), r * r * std::exp(-r * r));
        total += sea.share.front();
    }
    for (double& s : sea.share) s /= total;
    rfg::Parameters p;
    p.E_B = 0.0;
    p.M_n = p.M_p = 0.939;
    p.sea = &sea;
    const rfg::FermiGas gas(nucleon, p);
    for (int isign : {-1, +1})
        for (double e_nu : {0.5, 2.0})
            for (double Q2 : {0.1, 0.25, 0.4}) {
                const double free = nucleon.dsigma_dq2(-Q2, isign, e_nu);
                EXPECT_NEAR(gas.dsigma_dQ2(Q2, isign, e_nu) / free, 1.0, 2e-5) << isign << " " << e_nu << " " << Q2;
            }
}

struct OmegaArgs {
    const rfg::FermiGas* gas;
    double Q2, e_nu;
    int isign;
};

double d2sigma_at(double omega, void* p) {
    const auto* a = static_cast<const OmegaArgs*>(p);
    return a->gas->d2sigma_dQ2domega(a->Q2, omega, a->isign, a->e_nu);
}

// dsigma/dQ2 of the local gases of carbon and argon (their de Vries
// densities' seas) against GSL's adaptive integral over omega of the
// pointwise cross-section (split where the dilute nodes pile up, at the
// omega of a nucleon at rest), over the Pauli region, the peak and the
// tail; the fixed rule of the gas is good to a few 1e-5 (measured 3e-5 for
// carbon, 7e-5 for argon, at Q2 = 0.005 GeV^2 and 3 GeV).
TEST(LocalGas, DsigmaDQ2OfARealSeaIsItsOmegaIntegral) {
    const Elastic nucleon = dipole_nucleon();
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(2000);
    for (const char* name : {"C12", "Ar40"}) {
        const nucleus::Target& t = *nucleus::find_target(name);
        rfg::Parameters p;
        p.E_B = t.E_B;
        p.neutron_share = static_cast<double>(t.N) / (t.Z + t.N);
        p.sea = &nucleus::local_sea(t);
        const rfg::FermiGas gas(nucleon, p);
        for (int isign : {-1, +1})
            for (double e_nu : {0.4, 1.0, 3.0})
                for (double Q2 : {0.005, 0.05, 0.3, 0.8}) {
                    const rfg::Interval range = gas.omega_range(Q2, isign, e_nu);
                    if (range.empty()) continue;
                    const double M_i = isign < 0 ? p.M_n : p.M_p, M_f = isign < 0 ? p.M_p : p.M_n;
                    const double Mt = M_i - p.E_B, at_rest = (Q2 + M_f * M_f - Mt * Mt) / (2.0 * Mt);
                    // and where the nodes' Pauli floors open, E'_F + E_B - E_F of the
                    // sea's most dilute and densest nodes.
                    auto floor = [&](double k) {
                        const double p_i = rfg::species_fermi_momentum(k, p.neutron_share, isign < 0);
                        const double p_f = rfg::species_fermi_momentum(k, p.neutron_share, isign > 0);
                        return std::sqrt(p_f * p_f + M_f * M_f) + p.E_B - std::sqrt(p_i * p_i + M_i * M_i);
                    };
                    std::vector<double> points{range.lo};
                    for (double x : {at_rest, floor(p.sea->k.front()), floor(p.sea->k.back())})
                        if (x > range.lo && x < range.hi) points.push_back(x);
                    std::sort(points.begin() + 1, points.end());
                    points.push_back(range.hi);
                    OmegaArgs args{&gas, Q2, e_nu, isign};
                    gsl_function f{d2sigma_at, &args};
                    double want = 0.0, error = 0.0;
                    // The sea's nodes make the integrand rough at ~1e-9: GSL may
                    // stop at its roundoff limit, its error estimate still small.
                    gsl_integration_qagp(&f, points.data(), points.size(), 0.0, 1e-8, 2000, w, &want, &error);
                    ASSERT_LT(error, 1e-5 * want) << name << " isign " << isign << " E " << e_nu << " Q2 " << Q2;
                    EXPECT_NEAR(gas.dsigma_dQ2(Q2, isign, e_nu), want, 1e-4 * want + error)
                        << name << " isign " << isign << " E " << e_nu << " Q2 " << Q2;
                }
    }
    gsl_integration_workspace_free(w);
}

// Far above the quasi-elastic threshold, at Q2 well beyond Pauli blocking
// (2 p_F |q|) and with no binding, the local gas of carbon is its free
// nucleon smeared by Fermi motion: dsigma/dQ2 within the ~<p^2>/M^2 ~ 3e-2
// that the motion moves it, and the global gas at the sea's average
// <k^3>^(1/3) = 0.213 GeV (the data's targets.md, 3.3) closer still.
TEST(LocalGas, FarAboveThresholdIsTheFreeNucleon) {
    const Elastic nucleon = dipole_nucleon();
    const nucleus::Target& carbon = *nucleus::find_target("C12");
    rfg::Parameters p;
    p.E_B = 0.0;
    p.sea = &nucleus::local_sea(carbon);
    rfg::Parameters global = p;
    global.sea = nullptr;
    global.p_F = 0.213;
    const rfg::FermiGas local(nucleon, p), average(nucleon, global);
    for (int isign : {-1, +1})
        for (double Q2 : {1.0, 1.5, 2.5}) {
            const double free = nucleon.dsigma_dq2(-Q2, isign, 10.0);
            const double lfg = local.dsigma_dQ2(Q2, isign, 10.0);
            EXPECT_NEAR(lfg / free, 1.0, 3e-2) << isign << " " << Q2;
            EXPECT_NEAR(lfg / average.dsigma_dQ2(Q2, isign, 10.0), 1.0, 5e-3) << isign << " " << Q2;
        }
}

// R_T = 1 + A Q2 exp(-Q2/B) at the values printed for the three published
// sets (6.0/0.34, 5.19/0.376, 6.0/0.35; the data's targets.md, section 4).
TEST(TransverseEnhancement, RatioAtPublishedPoints) {
    struct Row {
        double A, B;
        double R[5];
    };
    const double Q2[5] = {0.1, 0.34, 0.5, 1.0, 2.0};
    for (const Row& row : {Row{6.0, 0.34, {1.44711, 1.75047, 1.68937, 1.31682, 1.03346}},
                           Row{5.19, 0.376, {1.39780, 1.71439, 1.68646, 1.36319, 1.05083}},
                           Row{6.0, 0.35, {1.45089, 1.77223, 1.71895, 1.34460, 1.03958}}})
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(rfg::transverse_ratio({row.A, row.B}, Q2[i]), row.R[i], 6e-6) << row.A << " " << Q2[i];
}

// The enhanced responses in Sachs form (Llewellyn Smith's W's with
// G_M -> sqrt(R_T) G_M): W1 = tau R G_M^2 + (1 + tau) F_A^2,
// W2 = (G_E^2 + tau R G_M^2)/(1 + tau) + F_A^2, W3 = 2 F_A sqrt(R) G_M, and
// the axial-only W4 unchanged; the quadratic form in F_A the same.
TEST(TransverseEnhancement, EnhancesTheMagneticFormFactorOnly) {
    const Elastic nucleon = dipole_nucleon();
    rfg::Parameters p;
    p.tem = {6.0, 0.34};
    const rfg::FermiGas gas(nucleon, p);
    const double M = qekit::m_P;
    for (double Q2 : {0.05, 0.34, 1.2}) {
        const double tau = Q2 / (4.0 * M * M), R = rfg::transverse_ratio(p.tem, Q2);
        const Elastic::VectorFormFactors v = nucleon.vector_form_factors(-Q2);
        const double G_M = v.F1 + v.F2, G_E = v.F1 - tau * v.F2;
        const double FA = -nucleon.F_A(-Q2);
        const rfg::Responses W = gas.nucleon_responses(Q2);
        EXPECT_NEAR(W.W1, tau * R * G_M * G_M + (1.0 + tau) * FA * FA, 1e-12 * W.W1);
        EXPECT_NEAR(W.W2, (G_E * G_E + tau * R * G_M * G_M) / (1.0 + tau) + FA * FA, 1e-12 * W.W2);
        EXPECT_NEAR(W.W3, 2.0 * FA * std::sqrt(R) * G_M, 1e-12 * std::fabs(W.W3));
        EXPECT_DOUBLE_EQ(W.W5, W.W2);
        const rfg::ResponsesInFA Q = gas.nucleon_responses_in_F_A(Q2);
        const double F = nucleon.F_A(-Q2);
        EXPECT_NEAR(Q.constant.W1 + F * Q.linear.W1 + F * F * Q.square.W1, W.W1, 1e-12 * W.W1);
        EXPECT_NEAR(Q.constant.W2 + F * Q.linear.W2 + F * F * Q.square.W2, W.W2, 1e-12 * W.W2);
        EXPECT_NEAR(Q.constant.W3 + F * Q.linear.W3 + F * F * Q.square.W3, W.W3, 1e-12 * std::fabs(W.W3));
        EXPECT_NEAR(Q.constant.W4 + F * Q.linear.W4 + F * F * Q.square.W4, W.W4, 1e-12 * std::fabs(W.W4));
    }
}

}  // namespace
