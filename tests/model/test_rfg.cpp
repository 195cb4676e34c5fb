// The relativistic Fermi gas against closed forms, limits and an independent
// calculation of the same model (rfg_reference_output.txt, shipped with the
// model's description).  The reference uses G_F = 1.1663787e-5 GeV^-2,
// |V_ud| = 0.97373, 1 GeV^-2 = 0.3893793721e-27 cm^2, g_A = 1.2723,
// M_n = 0.93956542, M_p = 0.93827209, M = 0.93891876 GeV in the nucleon tensor,
// m_mu = 0.1056583755, m_pi = 0.13957039 GeV, the vector dipole with
// m_V^2 = 0.71 GeV^2, mu_p = 2.7928473446, mu_n = -1.9130427.  The model here
// has G_F = 1.16632e-5 GeV^-2, cos^2 theta_C = 0.9737, M = 0.939 GeV,
// m_V = 0.84 GeV, mu_p = 2.794, mu_n = -1.914 (Kit.h) and is configured with
// the reference's g_A, m_A and muon mass.  The couplings differ by a known
// factor (coupling_ratio); the form-factor constants move absolute values by
// up to ~0.6 % and RFG/free ratios by ~1e-4, which sets the tolerances.
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qekit/model/MuonKinematics.h"
#include "qekit/model/Rfg.h"

namespace {

constexpr double m_mu = 0.1056583755;  // GeV, PDG 2024
constexpr double g_A_reference = 1.2723;

// (G_F^2 cos^2 theta_C (hbar c)^2)_model / (G_F^2 |V_ud|^2 (hbar c)^2)_reference.
const double coupling_ratio = (qekit::Gfermi * qekit::Gfermi * qekit::cos2Cabibo * qekit::hbarc2) /
                              (1.1663787e-5 * 1.1663787e-5 * 0.97373 * 0.97373 * 0.3893793721e-27 / 1e-38);

// The reference's vector form factors (dipole, G_E^n = 0) with its g_A, in
// the model's sign convention (negative g_A for the V-A current).
Elastic dipole_nucleon(double m_A) {
    return Elastic("one", "dipole", "zero", "dipole", "dipole", m_A, -g_A_reference, m_mu, 1.0);
}

rfg::Parameters carbon(double kappa) {
    rfg::Parameters p;
    p.kappa = kappa;
    return p;
}

// sigma of the free-nucleon model by GSL's adaptive rule, an integral
// independent of the gas's quadrature (1e-38 cm^2).
double free_sigma(const Elastic& model, int isign, double e_nu) {
    struct Args {
        const Elastic* model;
        int isign;
        double e_nu;
    } args{&model, isign, e_nu};
    gsl_function f{[](double q2, void* p) {
                       auto* a = static_cast<Args*>(p);
                       return a->model->dsigma_dq2(q2, a->isign, a->e_nu);
                   },
                   &args};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(1000);
    double result = 0.0, err = 0.0;
    gsl_integration_qag(&f, model.q2_max(e_nu), model.q2_min(e_nu), 0.0, 1e-11, 1000, GSL_INTEG_GAUSS41, w, &result,
                        &err);
    gsl_integration_workspace_free(w);
    return result;
}

// Lepton four-vectors for (e_nu, Q2, omega) with q along z and k in the x-z
// plane: k^2 = 0 and (k - q)^2 = m^2 give k.q = -(Q2 + m^2)/2.
struct Leptons {
    rfg::FourVector k, kp;
    double qv;
};
Leptons leptons(double e_nu, double Q2, double omega, double m) {
    const double qv = std::sqrt(Q2 + omega * omega);
    const double kz = (e_nu * omega + 0.5 * (Q2 + m * m)) / qv;
    const double kx = std::sqrt(e_nu * e_nu - kz * kz);
    return {{e_nu, kx, 0.0, kz}, {e_nu - omega, kx, 0.0, kz - qv}, qv};
}

}  // namespace

// For a nucleon at rest, P = (M, 0), the contraction is Llewellyn Smith's:
// 2 S / M^2 = A + isign B (s-u)/M^2 + C (s-u)^2/M^4 with the model's own A, B, C
// (every response W1..W5 enters with its weight, W4 through the lepton mass).
TEST(RfgTensor, NucleonAtRestGivesLlewellynSmith) {
    const Elastic model = dipole_nucleon(1.05);
    struct Case {
        int isign;
        double e_nu, Q2;
    };
    for (const Case& c : {Case{-1, 0.3, 0.05}, Case{-1, 1.0, 0.6}, Case{-1, 2.0, 1.5}, Case{1, 0.5, 0.2},
                          Case{1, 1.0, 0.6}, Case{1, 3.0, 2.5}}) {
        const double omega = c.Q2 / (2.0 * qekit::m_P);  // elastic on a free nucleon of mass M
        const Leptons l = leptons(c.e_nu, c.Q2, omega, m_mu);
        const double S =
            rfg::contraction({qekit::m_P, 0.0, 0.0, 0.0}, l.k, l.kp, rfg::responses(model, c.Q2), qekit::m_P, -c.isign);
        const double s_u = 4.0 * qekit::m_P * c.e_nu - c.Q2 - m_mu * m_mu;
        const double q2 = -c.Q2;
        const double ls =
            model.A(q2) + c.isign * model.B(q2) * s_u / qekit::M2 + model.C(q2) * s_u * s_u / (qekit::M2 * qekit::M2);
        EXPECT_NEAR(2.0 * S / qekit::M2 / ls, 1.0, 1e-12) << "isign " << c.isign << " E " << c.e_nu << " Q2 " << c.Q2;
    }
}

// The azimuthal average used in the E integral equals the plain average of
// the contraction over explicit nucleon momenta on the cone fixed by energy
// conservation, (E - E_B + omega)^2 - |p + q|^2 = M_f^2.  S is quadratic in
// cos(phi), so 16 equidistant azimuths average it exactly.
TEST(RfgTensor, AzimuthalAverageEqualsAverageOverExplicitMomenta) {
    const Elastic model = dipole_nucleon(1.2);
    const rfg::FermiGas gas(model, carbon(1.0));
    const double E_B = gas.parameters().E_B;
    struct Case {
        int isign;
        double e_nu, Q2, omega, E;
    };
    for (const Case& c : {Case{-1, 1.0, 0.3, 0.20, 0.955}, Case{-1, 0.6, 0.15, 0.12, 0.960},
                          Case{-1, 2.0, 1.0, 0.55, 0.950}, Case{1, 1.0, 0.3, 0.20, 0.955}}) {
        const double M_i = c.isign < 0 ? rfg::M_neutron : rfg::M_proton;
        const double M_f = c.isign < 0 ? rfg::M_proton : rfg::M_neutron;
        const Leptons l = leptons(c.e_nu, c.Q2, c.omega, m_mu);
        const double p = std::sqrt(c.E * c.E - M_i * M_i);
        const double Ef = c.E - E_B + c.omega;
        const double cos_t = (Ef * Ef - M_f * M_f - p * p - l.qv * l.qv) / (2.0 * p * l.qv);
        ASSERT_LE(std::abs(cos_t), 1.0);
        const double sin_t = std::sqrt(1.0 - cos_t * cos_t);
        const rfg::Responses W = rfg::responses(model, c.Q2);
        const int n = 16;
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            const double phi = 2.0 * qekit::pi * j / n;
            const rfg::FourVector P{c.E - E_B, p * sin_t * std::cos(phi), p * sin_t * std::sin(phi), p * cos_t};
            sum += rfg::contraction(P, l.k, l.kp, W, qekit::m_P, -c.isign);
        }
        EXPECT_NEAR(gas.contraction_averaged(c.E, c.Q2, c.omega, W, c.isign, c.e_nu) / (sum / n), 1.0, 1e-12)
            << "isign " << c.isign << " E_nu " << c.e_nu << " Q2 " << c.Q2;
    }
}

// p_F -> 0, E_B = 0 and equal nucleon masses: the gas is a free nucleon at
// rest, so dsigma/dQ2 and sigma are the model's Llewellyn Smith values
// (corrections of order p_F^2/M^2 ~ 3e-5 at p_F = 5 MeV).
TEST(RfgLimit, VanishingFermiMomentumGivesFreeNucleon) {
    const Elastic model = dipole_nucleon(1.0);
    rfg::Parameters p;
    p.p_F = 0.002;
    p.E_B = 0.0;
    p.M_n = p.M_p = qekit::m_P;
    const rfg::FermiGas narrow(model, p);
    struct Point {
        int isign;
        double e_nu, Q2;
    };
    for (const Point& c : {Point{-1, 0.3, 0.1}, Point{-1, 1.0, 0.01}, Point{-1, 1.0, 0.3}, Point{-1, 2.0, 0.8},
                           Point{1, 0.6, 0.3}, Point{1, 1.0, 0.8}, Point{1, 2.0, 0.1}}) {
        EXPECT_NEAR(narrow.dsigma_dQ2(c.Q2, c.isign, c.e_nu) / model.dsigma_dq2(-c.Q2, c.isign, c.e_nu), 1.0, 2e-5)
            << "isign " << c.isign << " E " << c.e_nu << " Q2 " << c.Q2;
    }
    p.p_F = 0.005;
    const rfg::FermiGas small(model, p);
    for (int isign : {-1, 1}) {
        for (double e_nu : {0.5, 1.0, 2.0}) {
            const rfg::Integral s = small.sigma(isign, e_nu, 1e-8);
            EXPECT_EQ(s.status, 0);
            EXPECT_NEAR(s.value / free_sigma(model, isign, e_nu), 1.0, 1e-4) << "isign " << isign << " E " << e_nu;
        }
    }
}

// At the smallest p_F the gas accepts (1 MeV) it is still the free nucleon to
// its physical corrections, ~2 (p_F/M)^2 = 2.3e-6: rounding, which grows as
// eps M^2/p_F^2 below it, has not set in (dsigma/dQ2 and sigma, nu and nubar,
// up to 10 GeV, sigma at rtol 1e-8, the smallest the tools accept).
TEST(RfgLimit, SmallestFermiMomentumIsTheFreeNucleon) {
    const Elastic model = dipole_nucleon(1.0);
    rfg::Parameters p;
    p.p_F = rfg::smallest_p_F;
    p.E_B = 0.0;
    p.M_n = p.M_p = qekit::m_P;
    const rfg::FermiGas gas(model, p);
    for (int isign : {-1, 1})
        for (double e_nu : {0.3, 1.0, 2.0, 10.0}) {
            for (double Q2 : {0.01, 0.1, 0.3}) {
                if (!(Q2 < -model.q2_min(e_nu))) continue;
                EXPECT_NEAR(gas.dsigma_dQ2(Q2, isign, e_nu) / model.dsigma_dq2(-Q2, isign, e_nu), 1.0, 5e-6)
                    << "isign " << isign << " E " << e_nu << " Q2 " << Q2;
            }
            const rfg::Integral s = gas.sigma(isign, e_nu, 1e-8);
            EXPECT_EQ(s.status, 0) << "isign " << isign << " E " << e_nu;
            EXPECT_NEAR(s.value / free_sigma(model, isign, e_nu), 1.0, 5e-6) << "isign " << isign << " E " << e_nu;
        }
}

// Limits of the E integral and of omega at E_nu = 1 GeV: pure kinematics,
// independent of the form factors (reference, section "point values").
TEST(RfgKinematics, IntegrationLimitsMatchReference) {
    const Elastic model = dipole_nucleon(1.0);
    const rfg::FermiGas k1(model, carbon(1.0)), k1007(model, carbon(1.007));
    EXPECT_NEAR(k1.e_fermi(-1), 0.964978, 1e-6);
    struct Case {
        double Q2, omega, E_lo_1, E_lo_1007;
    };
    for (const Case& c : {Case{0.05, 0.035, 0.962719, 0.969458}, Case{0.05, 0.045, 0.952719, 0.959388},
                          Case{0.05, 0.055, 0.942719, 0.949318}, Case{0.05, 0.070, 0.940227, 0.940227},
                          Case{0.05, 0.110, 0.957383, 0.957383}, Case{0.30, 0.120, 0.948002, 0.948002},
                          Case{0.30, 0.210, 0.939721, 0.939721}, Case{0.30, 0.270, 0.945725, 0.945725}}) {
        EXPECT_NEAR(k1.e_low(c.Q2, c.omega, -1), c.E_lo_1, 1e-6) << "Q2 " << c.Q2 << " omega " << c.omega;
        EXPECT_NEAR(k1007.e_low(c.Q2, c.omega, -1), c.E_lo_1007, 1e-6) << "Q2 " << c.Q2 << " omega " << c.omega;
    }
    struct Range {
        const rfg::FermiGas* gas;
        double Q2, lo, hi;
    };
    for (const Range& r : {Range{&k1, 0.05, 0.03274, 0.12016}, Range{&k1007, 0.05, 0.03945, 0.12016},
                           Range{&k1, 0.30, 0.06412, 0.34775}, Range{&k1007, 0.30, 0.06412, 0.34775}}) {
        const rfg::Interval w = r.gas->omega_range(r.Q2, -1, 1.0);
        EXPECT_NEAR(w.lo, r.lo, 1e-5) << "Q2 " << r.Q2;
        EXPECT_NEAR(w.hi, r.hi, 1e-5) << "Q2 " << r.Q2;
    }
}

// At the edges of the nuclear band only a nucleon on the Fermi surface can
// absorb the transfer, and at the Pauli edge of the allowed region the Pauli
// bound reaches the top of the sea: the E integral closes there.
TEST(RfgKinematics, AllowedRegionClosesAtTheTopOfTheFermiSea) {
    const Elastic model = dipole_nucleon(1.0);
    for (double kappa : {1.0, 1.007}) {
        const rfg::FermiGas gas(model, carbon(kappa));
        for (int isign : {-1, 1}) {
            const double E_F = gas.e_fermi(isign);
            for (double Q2 : {0.05, 0.3, 1.0}) {
                const rfg::Interval band = gas.omega_band(Q2, isign);
                EXPECT_NEAR(gas.e_kinematic(Q2, band.lo, isign), E_F, 1e-12) << "Q2 " << Q2;
                EXPECT_NEAR(gas.e_kinematic(Q2, band.hi, isign), E_F, 1e-12) << "Q2 " << Q2;
            }
            // At Q2 = 0.05 GeV^2 the Pauli bound sets the lower end of omega.
            const rfg::Interval w = gas.omega_range(0.05, isign, 1.0);
            EXPECT_GT(w.lo, gas.omega_band(0.05, isign).lo);
            EXPECT_NEAR(gas.e_pauli(w.lo, isign), E_F, 1e-12) << "kappa " << kappa;
            EXPECT_EQ(gas.d2sigma_dQ2domega(0.05, w.lo - 1e-4, isign, 1.0), 0.0);
        }
    }
}

// kappa raises only the Pauli bound: where it is below the kinematic bound
// (Q2 = 0.3 GeV^2, or omega beyond the kink at Q2 = 0.05 GeV^2) the double
// differential cross-section is the same double; where it acts, the ratio
// kappa = 1.007 / kappa = 1 depends on the E limits alone (reference:
// 6.122456/13.298991 and 16.335215/23.000525).
TEST(RfgPauli, KappaActsOnlyWhereThePauliBoundDoes) {
    const Elastic model = dipole_nucleon(1.0);
    const rfg::FermiGas k1(model, carbon(1.0)), k1007(model, carbon(1.007));
    for (double omega : {0.12, 0.15, 0.18, 0.21, 0.24, 0.27})
        EXPECT_EQ(k1.d2sigma_dQ2domega(0.3, omega, -1, 1.0), k1007.d2sigma_dQ2domega(0.3, omega, -1, 1.0));
    for (double omega : {0.07, 0.09, 0.11})
        EXPECT_EQ(k1.d2sigma_dQ2domega(0.05, omega, -1, 1.0), k1007.d2sigma_dQ2domega(0.05, omega, -1, 1.0));
    EXPECT_GT(k1.d2sigma_dQ2domega(0.05, 0.035, -1, 1.0), 0.0);
    EXPECT_EQ(k1007.d2sigma_dQ2domega(0.05, 0.035, -1, 1.0), 0.0);
    struct Case {
        double omega, ratio;
    };
    for (const Case& c : {Case{0.045, 6.122456 / 13.298991}, Case{0.055, 16.335215 / 23.000525}}) {
        EXPECT_NEAR(k1007.d2sigma_dQ2domega(0.05, c.omega, -1, 1.0) / k1.d2sigma_dQ2domega(0.05, c.omega, -1, 1.0),
                    c.ratio, 2e-6 * c.ratio / 0.46)
            << "omega " << c.omega;
    }
}

// Point values of d2sigma/dQ2domega at E_nu = 1 GeV (reference, kappa = 1),
// scaled by the ratio of couplings.
TEST(RfgCrossSection, DoubleDifferentialMatchesReference) {
    const Elastic model = dipole_nucleon(1.0);
    const rfg::FermiGas gas(model, carbon(1.0));
    struct Case {
        double Q2, omega, value;  // 1e-38 cm^2/GeV^3
    };
    for (const Case& c : {Case{0.05, 0.035, 2.546791}, Case{0.05, 0.055, 23.000525}, Case{0.05, 0.090, 16.189370},
                          Case{0.30, 0.120, 5.102892}, Case{0.30, 0.180, 6.662895}, Case{0.30, 0.270, 4.051895}}) {
        EXPECT_NEAR(gas.d2sigma_dQ2domega(c.Q2, c.omega, -1, 1.0) / (coupling_ratio * c.value), 1.0, 6e-3)
            << "Q2 " << c.Q2 << " omega " << c.omega;
    }
}

// Pauli blocking suppresses dsigma/dQ2 at small Q2: RFG/free at E_nu = 1 GeV
// (reference table; 0.238 at Q2 = 0.005 GeV^2).  The binding energy, not the
// blocking, makes the ~5 % deficit at large Q2.
TEST(RfgPauli, SuppressionAgainstFreeNucleonMatchesReference) {
    const Elastic model = dipole_nucleon(1.0);
    rfg::Parameters unbound = carbon(1.0);
    unbound.E_B = 0.0;
    const rfg::FermiGas k1(model, carbon(1.0)), k1007(model, carbon(1.007)), eb0(model, unbound);
    struct Case {
        double Q2, k1, k1007, eb0;
    };
    for (const Case& c :
         {Case{0.005, 0.2378, 0.1194, 0.2314}, Case{0.020, 0.4364, 0.3244, 0.4566}, Case{0.050, 0.6481, 0.5598, 0.6869},
          Case{0.100, 0.8338, 0.7781, 0.8855}, Case{0.200, 0.9408, 0.9379, 0.9978}, Case{0.400, 0.9450, 0.9450, 0.9965},
          Case{0.800, 0.9502, 0.9502, 0.9953}}) {
        const double free = model.dsigma_dq2(-c.Q2, -1, 1.0);
        EXPECT_NEAR(k1.dsigma_dQ2(c.Q2, -1, 1.0) / free, c.k1, 1e-3) << "Q2 " << c.Q2;
        EXPECT_NEAR(k1007.dsigma_dQ2(c.Q2, -1, 1.0) / free, c.k1007, 1e-3) << "Q2 " << c.Q2;
        EXPECT_NEAR(eb0.dsigma_dQ2(c.Q2, -1, 1.0) / free, c.eb0, 1e-3) << "Q2 " << c.Q2;
    }
}

// sigma per neutron on carbon, RFG/free, dipole vector form factors
// (reference table).  Near threshold the free-nucleon model's equal nucleon
// masses (0.939 GeV; the reference has n -> p) move the free sigma, so the
// tolerance is wider below 0.8 GeV.
TEST(RfgCrossSection, SigmaRatioToFreeNucleonMatchesReference) {
    struct Case {
        double e_nu, m_A, k1, k1007;
    };
    for (const Case& c :
         {Case{0.3, 1.0, 0.6213, 0.5670}, Case{0.5, 1.0, 0.7861, 0.7568}, Case{0.8, 1.0, 0.8476, 0.8251},
          Case{1.0, 1.0, 0.8629, 0.8416}, Case{1.5, 1.0, 0.8784, 0.8577}, Case{2.0, 1.0, 0.8837, 0.8628},
          Case{0.3, 1.35, 0.6263, 0.5735}, Case{0.5, 1.35, 0.7942, 0.7680}, Case{0.8, 1.35, 0.8581, 0.8393},
          Case{1.0, 1.35, 0.8747, 0.8574}, Case{1.5, 1.35, 0.8926, 0.8764}, Case{2.0, 1.35, 0.8992, 0.8831}}) {
        const Elastic model = dipole_nucleon(c.m_A);
        const rfg::FermiGas k1(model, carbon(1.0)), k1007(model, carbon(1.007));
        const double free = free_sigma(model, -1, c.e_nu);
        const double tol = c.e_nu < 0.8 ? 5e-3 : 1e-3;
        EXPECT_NEAR(k1.sigma(-1, c.e_nu).value / free, c.k1, tol) << "E " << c.e_nu << " m_A " << c.m_A;
        EXPECT_NEAR(k1007.sigma(-1, c.e_nu).value / free, c.k1007, tol) << "E " << c.e_nu << " m_A " << c.m_A;
    }
}

// Absolute sigma per neutron (1e-38 cm^2): carbon with MiniBooNE's kappa and
// m_A = 1.35 GeV, and oxygen (p_F = 0.225 GeV, E_B = 0.027 GeV, kappa = 1,
// m_A = 1.0 GeV), scaled by the ratio of couplings.
TEST(RfgCrossSection, SigmaMatchesReference) {
    const Elastic heavy = dipole_nucleon(1.35);
    const rfg::FermiGas carbon1007(heavy, carbon(1.007));
    struct Case {
        double e_nu, value;
    };
    for (const Case& c : {Case{0.3, 0.3072}, Case{0.5, 0.7576}, Case{0.8, 1.0988}, Case{1.0, 1.1963}, Case{1.5, 1.2749},
                          Case{2.0, 1.2804}})
        EXPECT_NEAR(carbon1007.sigma(-1, c.e_nu).value / (coupling_ratio * c.value), 1.0, 6e-3) << "E " << c.e_nu;
    const Elastic light = dipole_nucleon(1.0);
    rfg::Parameters oxygen;
    oxygen.p_F = 0.225;
    oxygen.E_B = 0.027;
    const rfg::FermiGas o16(light, oxygen);
    for (const Case& c : {Case{0.5, 0.6673}, Case{1.0, 0.9283}, Case{2.0, 0.9391}})
        EXPECT_NEAR(o16.sigma(-1, c.e_nu).value / (coupling_ratio * c.value), 1.0, 6e-3) << "E " << c.e_nu;
}

// The adaptive sigma reaches the relative accuracy it is asked for.
TEST(RfgCrossSection, SigmaReachesRequestedAccuracy) {
    const Elastic model = dipole_nucleon(1.35);
    const rfg::FermiGas gas(model, carbon(1.007));
    for (int isign : {-1, 1}) {
        for (double e_nu : {0.25, 0.6, 1.2, 3.0}) {
            const double exact = gas.sigma(isign, e_nu, 1e-10).value;
            const rfg::Integral s = gas.sigma(isign, e_nu, 1e-5);
            EXPECT_EQ(s.status, 0);
            EXPECT_NEAR(s.value / exact, 1.0, 1e-5) << "isign " << isign << " E " << e_nu;
        }
    }
}

// An omega integral that cannot meet its tolerance (GSL refuses a relative
// tolerance below 50 machine epsilons) reaches the caller as an error, not as
// a silently wrong dsigma/dQ2_QE (GSL's value is then zero).
TEST(RfgQ2QE, FailedOmegaIntegralIsReported) {
    const Elastic model = dipole_nucleon(1.35);
    const rfg::FermiGas gas(model, carbon(1.0));
    EXPECT_GT(gas.dsigma_dQ2QE(0.3, -1, 0.8, rfg::E_B_miniboone, 1e-6), 0.0);
    EXPECT_THROW(gas.dsigma_dQ2QE(0.3, -1, 0.8, rfg::E_B_miniboone, 1e-15), std::runtime_error);
}

// A neutron at rest bound by exactly the assumed E_B (energy M_n - E_B) is
// what the reconstruction assumes: its events give Q2_QE = Q2.  Its omega
// makes the final nucleon on shell: (M~ + omega)^2 - |q|^2 = M_f^2.
TEST(RfgQ2QE, ReconstructionIsExactForTheAssumedNucleon) {
    const Elastic model = dipole_nucleon(1.0);
    const rfg::FermiGas gas(model, carbon(1.0));
    struct Case {
        int isign;
        double e_nu, Q2;
    };
    for (const Case& c : {Case{-1, 0.5, 0.1}, Case{-1, 1.0, 0.5}, Case{-1, 2.0, 1.5}, Case{1, 0.8, 0.3}}) {
        const double M_i = c.isign < 0 ? rfg::M_neutron : rfg::M_proton;
        const double M_f = c.isign < 0 ? rfg::M_proton : rfg::M_neutron;
        const double Mt = M_i - rfg::E_B_miniboone;
        const double omega = (c.Q2 + M_f * M_f - Mt * Mt) / (2.0 * Mt);
        EXPECT_NEAR(gas.q2_qe(c.Q2, omega, c.isign, c.e_nu), c.Q2, 1e-12) << "E " << c.e_nu << " Q2 " << c.Q2;
    }
}

// dsigma/dQ2_QE (an integral along lines of fixed Q2_QE) integrated over a bin
// equals the binned cross-section (omega cut at the bin edges on a fixed
// grid), and all bins together give sigma.
TEST(RfgQ2QE, DistributionIntegratesToBinsAndToSigma) {
    const Elastic model = dipole_nucleon(1.35);
    const rfg::FermiGas gas(model, carbon(1.007));
    const double e_nu = 0.9;
    const std::vector<double> edges{0.0, 0.1, 0.4, 1.0, 2.0};
    const std::vector<double> bins = gas.sigma_in_q2qe_bins(edges, -1, e_nu);
    struct Args {
        const rfg::FermiGas* gas;
        double e_nu;
    } args{&gas, e_nu};
    gsl_function f{[](double x, void* p) {
                       auto* a = static_cast<Args*>(p);
                       return a->gas->dsigma_dQ2QE(x, -1, a->e_nu);
                   },
                   &args};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(200);
    for (size_t b = 0; b + 1 < edges.size(); ++b) {
        double value = 0.0, err = 0.0;
        gsl_integration_qag(&f, edges[b], edges[b + 1], 0.0, 1e-6, 200, GSL_INTEG_GAUSS21, w, &value, &err);
        EXPECT_NEAR(bins[b] / value, 1.0, 3e-4) << "bin " << b;
    }
    gsl_integration_workspace_free(w);
    const std::vector<double> all = gas.sigma_in_q2qe_bins({-100.0, 0.0, 100.0}, -1, e_nu);
    EXPECT_NEAR((all[0] + all[1]) / gas.sigma(-1, e_nu, 1e-9).value, 1.0, 1e-6);
    EXPECT_LT(all[0], 1e-5 * all[1]);  // almost nothing reconstructs below Q2_QE = 0
}

namespace {
std::vector<rfg::FoldedQ2QE::FluxBin> miniboone_flux() {
    std::ifstream in(QEKIT_DATA_DIR "/neutrino/miniboone2010/miniboone_numu_flux.txt");
    std::vector<rfg::FoldedQ2QE::FluxBin> flux;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        rfg::FoldedQ2QE::FluxBin b{};
        if (is >> b.e_lo >> b.e_hi >> b.phi) flux.push_back(b);
    }
    return flux;
}
const std::vector<double> miniboone_edges{0.0,  0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4,
                                          0.45, 0.5,  0.6, 0.7,  0.8, 1.0,  1.2, 1.5,  2.0};
}  // namespace

// MiniBooNE's flux-averaged dsigma/dQ2_QE per neutron (1e-39 cm^2/GeV^2) for
// m_A = 1.35 GeV, kappa = 1.007 (reference table), scaled by the ratio of
// couplings; and the kappa = 1.007 / kappa = 1 ratio in the blocked bins,
// which the form-factor constants hardly touch.
TEST(RfgMiniBooNE, FluxAveragedQ2QEMatchesReference) {
    const std::vector<rfg::FoldedQ2QE::FluxBin> flux = miniboone_flux();
    ASSERT_EQ(flux.size(), 200u);
    const Elastic model = dipole_nucleon(1.35);
    const rfg::FermiGas k1007(model, carbon(1.007)), k1(model, carbon(1.0));
    const rfg::FoldedQ2QE fold1007(k1007, flux, miniboone_edges, -1), fold1(k1, flux, miniboone_edges, -1);
    const std::vector<double> reference{7.242, 13.759, 15.750, 15.751, 14.721, 13.231, 11.743, 10.321, 9.067,
                                        7.902, 6.479,  4.934,  3.758,  2.541,  1.522,  0.849,  0.372};
    const std::vector<double> reference_k1{9.271, 15.109, 16.562};
    const std::vector<double> v = fold1007.evaluate();
    const std::vector<double> v1 = fold1.evaluate();
    ASSERT_EQ(v.size(), reference.size());
    for (size_t b = 0; b < v.size(); ++b)
        EXPECT_NEAR(v[b] * 10.0 / (coupling_ratio * reference[b]), 1.0, 1e-2) << "bin " << b;
    for (size_t b = 0; b < reference_k1.size(); ++b)
        EXPECT_NEAR((v[b] / v1[b]) / (reference[b] / reference_k1[b]), 1.0, 1.5e-3) << "bin " << b;
    EXPECT_NEAR(fold1007.evaluate_total() * 10.0 / (coupling_ratio * 8.8971), 1.0, 6e-3);
}

// The one-pass forms used at the nodes of fixed rules: d2sigma/dT dcos as a
// quadratic in F_A, taken at the nucleon's own F_A, is the cross-section
// evaluated through the full responses, at points inside the allowed region,
// on its lepton edge (cos = 1) and outside it (zero); the folded
// dsigma/dQ2_QE at other axial masses, from the vector responses of one
// nucleon, is the folding of a nucleon with that axial mass.  The Ye2018
// vector form factors, so that a slip between the Sachs form factors and
// F_1, F_2 shows (the dipoles make G_E^n vanish).
TEST(RfgOnePass, AxialQuadraticsAreTheCrossSectionsTheyExpand) {
    Elastic nucleon("one", "Ye2018", "Ye2018", "Ye2018", "Ye2018", 1.2, -g_A_reference, m_mu, 1.0);
    for (int isign : {-1, +1}) {
        const rfg::FermiGas gas(nucleon, carbon(1.007));
        struct Point {
            double T, cos, e_nu;
        };
        for (const Point p : {Point{0.3, 0.5, 0.8}, Point{0.6, 0.9, 1.1}, Point{0.2, -0.6, 0.7}, Point{0.9, 1.0, 1.2},
                              Point{1.5, -0.9, 0.6}}) {
            const rfg::AxialQuadratic q = gas.d2sigma_dTdcos_in_F_A(p.T, p.cos, isign, p.e_nu);
            const double direct = qekit::d2sigma_dTdcos(gas, p.T, p.cos, isign, p.e_nu);
            const double quadratic = q.at(nucleon.F_A(-q.Q2));
            EXPECT_NEAR(quadratic, direct, 1e-13 * std::fabs(direct) + 1e-300)
                << "isign " << isign << " T " << p.T << " cos " << p.cos << " E " << p.e_nu;
            if (p.T == 1.5) {
                EXPECT_EQ(direct, 0.0) << "beyond the reach of the neutrino";
            }
        }
    }
    const std::vector<rfg::FoldedQ2QE::FluxBin> flux = miniboone_flux();
    const rfg::FermiGas gas(nucleon, carbon(1.007));
    const rfg::FoldedQ2QE fold(gas, flux, miniboone_edges, -1);
    std::vector<Elastic> axial;
    for (double m_A : {0.7, 1.35, 2.4}) {
        axial.push_back(nucleon);
        axial.back().set_m_A(m_A);
    }
    const std::vector<std::vector<double>> swept = fold.evaluate_axial(axial);
    for (std::size_t k = 0; k < axial.size(); ++k) {
        const rfg::FermiGas at_m_A(axial[k], carbon(1.007));
        const std::vector<double> direct = rfg::FoldedQ2QE(at_m_A, flux, miniboone_edges, -1).evaluate();
        for (std::size_t b = 0; b < direct.size(); ++b)
            EXPECT_NEAR(swept[k][b], direct[b], 1e-12 * std::fabs(direct[b]))
                << "m_A " << axial[k].ret_m_A() << " bin " << b;
    }
}

// The folding's flux bins set up through a caller's parallel loop (here:
// the bins in reverse order, two threads) give the same nodes, so the same
// doubles, as set up in turn.
TEST(RfgMiniBooNE, FoldingSetUpInParallelGivesTheSameDoubles) {
    const std::vector<rfg::FoldedQ2QE::FluxBin> flux = miniboone_flux();
    const Elastic model = dipole_nucleon(1.2);
    const rfg::FermiGas gas(model, carbon(1.007));
    const rfg::FoldedQ2QE::ParallelFor reversed = [](long count, const std::function<void(long)>& job) {
        std::thread other([&] {
            for (long k = count - 1; k >= 0; k -= 2) job(k);
        });
        for (long k = count - 2; k >= 0; k -= 2) job(k);
        other.join();
    };
    const std::vector<double> in_turn = rfg::FoldedQ2QE(gas, flux, miniboone_edges, -1).evaluate();
    const std::vector<double> parallel =
        rfg::FoldedQ2QE(gas, flux, miniboone_edges, -1, rfg::E_B_miniboone, 2, reversed).evaluate();
    ASSERT_EQ(parallel.size(), in_turn.size());
    for (std::size_t b = 0; b < in_turn.size(); ++b) EXPECT_EQ(parallel[b], in_turn[b]) << "bin " << b;
}

TEST(RfgParameters, UnphysicalValuesAreRejected) {
    const Elastic model = dipole_nucleon(1.0);
    const double nan = std::nan("");
    struct Case {
        double p_F, E_B, kappa;
    };
    // p_F below 1 MeV: rounding spoils the gas (1e-8 gave sigma = 0, 1e-6 nan).
    for (const Case& c : {Case{0.0, 0.034, 1.0}, Case{-0.2, 0.034, 1.0}, Case{1e-8, 0.0, 1.0}, Case{1e-6, 0.0, 1.0},
                          Case{0.000999, 0.034, 1.0}, Case{0.22, -0.01, 1.0}, Case{0.22, 0.034, 0.0},
                          Case{nan, 0.034, 1.0}, Case{0.22, nan, 1.0}, Case{0.22, 0.034, nan}}) {
        rfg::Parameters p;
        p.p_F = c.p_F;
        p.E_B = c.E_B;
        p.kappa = c.kappa;
        EXPECT_THROW(rfg::FermiGas(model, p), std::invalid_argument) << c.p_F << " " << c.E_B << " " << c.kappa;
    }
}
