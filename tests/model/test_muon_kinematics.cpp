// Cross-sections in the muon's (T, cos theta) against what they must
// reproduce: the gas's own sigma and dsigma/dQ2 (integrals over the whole
// phase space and along a line of fixed Q2), the free nucleon's Q2 limits
// (centre-of-mass kinematics) and its sigma (an accurate integral over q2),
// the free nucleon as the limit of a gas with p_F -> 0, and the support
// edges against a dense scan of where the cross-section is non-zero.
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Qag61.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/model/NucleonConstants.h"

namespace {

constexpr double m_mu = 0.1056583755;  // GeV, PDG 2024

Elastic dipole_nucleon() { return Elastic("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.2723, m_mu, 1.0); }

// The reference integral (Qag61.h).
double integrate(const std::function<double(double)>& f, double a, double b, double rtol) {
    return qekit_test::qag61(f, a, b, rtol);
}

// The (Q2, omega) -> (T, cos theta) Jacobian against central differences.
TEST(MuonKinematics, JacobianIsTwoEnuPmu) {
    for (double E : {0.3, 1.0, 5.0})
        for (double T : {0.01, 0.2, 0.8 * E})
            for (double c : {-0.9, 0.0, 0.7}) {
                const double hT = 1e-6, hc = 1e-6;
                auto at = [&](double t, double cc) { return qekit::muon_kinematics(E, t, cc, m_mu); };
                const double dQ2dT = (at(T + hT, c).Q2 - at(T - hT, c).Q2) / (2 * hT);
                const double dQ2dc = (at(T, c + hc).Q2 - at(T, c - hc).Q2) / (2 * hc);
                const double dwdT = (at(T + hT, c).omega - at(T - hT, c).omega) / (2 * hT);
                const double dwdc = (at(T, c + hc).omega - at(T, c - hc).omega) / (2 * hc);
                const double det = std::fabs(dQ2dT * dwdc - dQ2dc * dwdT);
                EXPECT_NEAR(qekit::jacobian_q2omega_tcos(E, T, m_mu), det, 1e-7 * det) << E << " " << T << " " << c;
                // and the invariant: Q2 = -(k - k')^2 from the four-vectors
                const auto k = at(T, c);
                const double s = std::sqrt(1 - c * c);
                const double q0 = E - k.E_mu, qx = -k.p_mu * s, qz = E - k.p_mu * c;
                EXPECT_NEAR(k.Q2, -(q0 * q0 - qx * qx - qz * qz), 1e-12 * (1 + k.Q2));
            }
}

struct GasCase {
    double e_nu;
    int isign;
    double m = m_mu;  // lepton mass, GeV (0: the massless branch of the edges)
};

class FermiGasPhaseSpace : public ::testing::TestWithParam<GasCase> {};

// Integrating d2sigma/dT dcos over the whole (T, cos theta) plane, in either
// order, gives the gas's sigma (adaptive in Q2 over omega integrals).
Elastic nucleon_with_lepton(double m) {
    return Elastic("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.2723, m, 1.0);
}

TEST_P(FermiGasPhaseSpace, DoubleIntegralIsSigma) {
    const GasCase k = GetParam();
    const Elastic nucleon = nucleon_with_lepton(k.m);
    const rfg::FermiGas gas(nucleon);
    const double sigma = gas.sigma(k.isign, k.e_nu, 1e-10).value;
    ASSERT_GT(sigma, 0.0);
    const double over_cos =
        integrate([&](double c) { return qekit::dsigma_dcos(gas, c, k.isign, k.e_nu, 1e-10).value; }, -1.0, 1.0, 1e-8);
    EXPECT_NEAR(over_cos, sigma, 1e-5 * sigma);
    const double over_T = integrate([&](double T) { return qekit::dsigma_dT(gas, T, k.isign, k.e_nu, 1e-10).value; },
                                    0.0, k.e_nu - k.m, 1e-8);
    EXPECT_NEAR(over_T, sigma, 1e-5 * sigma);
}

// Along the line Q2 = const, cos theta(T) = (2 e_nu E_mu - m^2 - Q2)/(2 e_nu p_mu)
// and dT = -domega: dsigma/dQ2 = int domega d2sigma/dTdcos / (2 e_nu p_mu).
TEST_P(FermiGasPhaseSpace, FixedQ2LineIsDsigmaDQ2) {
    const GasCase k = GetParam();
    const Elastic nucleon = nucleon_with_lepton(k.m);
    const rfg::FermiGas gas(nucleon);
    const rfg::Interval support = gas.q2_range(k.isign, k.e_nu);
    for (double f : {0.05, 0.3, 0.7}) {
        const double Q2 = support.lo + f * (support.hi - support.lo);
        const rfg::Interval w = gas.omega_range(Q2, k.isign, k.e_nu);
        const double along = integrate(
            [&](double omega) {
                const double T = k.e_nu - k.m - omega;
                const double E_mu = T + k.m, p = std::sqrt(T * (T + 2 * k.m));
                const double c = (2 * k.e_nu * E_mu - k.m * k.m - Q2) / (2 * k.e_nu * p);
                return qekit::d2sigma_dTdcos(gas, T, c, k.isign, k.e_nu) / (2 * k.e_nu * p);
            },
            w.lo, w.hi, 1e-10);
        const double direct = gas.dsigma_dQ2(Q2, k.isign, k.e_nu);
        ASSERT_GT(direct, 0.0);
        EXPECT_NEAR(along, direct, 1e-5 * direct) << "Q2 = " << Q2;
    }
}

INSTANTIATE_TEST_SUITE_P(Energies, FermiGasPhaseSpace,
                         ::testing::Values(GasCase{0.35, -1}, GasCase{0.8, -1}, GasCase{2.5, -1}, GasCase{0.35, +1},
                                           GasCase{1.2, +1}, GasCase{20.0, -1}, GasCase{80.0, +1},
                                           GasCase{0.5, -1, 0.0}, GasCase{3.0, +1, 0.0}),
                         [](const ::testing::TestParamInfo<GasCase>& info) {
                             const GasCase& c = info.param;
                             return std::string(c.isign < 0 ? "nu_" : "nubar_") +
                                    std::to_string(static_cast<int>(std::lround(c.e_nu * 1000))) + "MeV" +
                                    (c.m == 0.0 ? "_massless" : "");
                         });

// The solved edges of the support against a dense scan of where
// d2sigma/dT dcos is non-zero: every non-zero sample lies inside an interval,
// and every interval holds non-zero samples up to a step from its ends.
void expect_support_matches(const std::vector<rfg::Interval>& pieces, double lo, double hi,
                            const std::function<double(double)>& f, const char* what) {
    const int n = 40000;
    const double h = (hi - lo) / n;
    for (int i = 0; i <= n; ++i) {
        const double x = lo + i * h;
        bool in = false;
        for (const rfg::Interval& s : pieces) in = in || (x >= s.lo && x <= s.hi);
        if (f(x) > 0.0) {
            EXPECT_TRUE(in) << what << ": non-zero outside the support at " << x;
        }
    }
    for (const rfg::Interval& s : pieces) {
        const double d = 1e-9 * (1 + std::fabs(s.hi - s.lo));
        EXPECT_GT(f(s.lo + 1e-6 * (s.hi - s.lo)), 0.0) << what << " lower edge " << s.lo;
        EXPECT_GT(f(s.hi - 1e-6 * (s.hi - s.lo)), 0.0) << what << " upper edge " << s.hi;
        if (s.lo - d > lo) {
            EXPECT_EQ(f(s.lo - 1e-7 * (s.hi - s.lo)), 0.0) << what << " below " << s.lo;
        }
        if (s.hi + d < hi) {
            EXPECT_EQ(f(s.hi + 1e-7 * (s.hi - s.lo)), 0.0) << what << " above " << s.hi;
        }
    }
}

TEST(FermiGasSupport, EdgesInTCosAndEnergy) {
    const Elastic nucleon = dipole_nucleon();
    for (double kappa : {1.0, 1.02}) {
        rfg::Parameters p;
        p.kappa = kappa;
        const rfg::FermiGas gas(nucleon, p);
        for (int isign : {-1, +1})
            for (double E : {0.3, 0.7, 2.0}) {
                for (double c : {-1.0, -0.5, 0.2, 0.9, 1.0}) {
                    const auto pieces = qekit::allowed_T(gas, c, isign, E);
                    // (with kappa > 1 the Pauli bound can close a forward angle entirely)
                    if (kappa == 1.0) {
                        ASSERT_FALSE(pieces.empty()) << E << " " << c << " " << isign;
                    }
                    expect_support_matches(
                        pieces, 0.0, E - m_mu, [&](double T) { return qekit::d2sigma_dTdcos(gas, T, c, isign, E); },
                        "T");
                }
                for (double f : {0.1, 0.5, 0.8}) {
                    const double T = f * (E - m_mu);
                    const auto pieces = qekit::allowed_cos(gas, T, isign, E);
                    expect_support_matches(
                        pieces, -1.0, 1.0, [&](double c) { return qekit::d2sigma_dTdcos(gas, T, c, isign, E); }, "cos");
                }
            }
        for (double T : {0.1, 0.6})
            for (double c : {-0.6, 0.3, 0.95}) {
                // (T = 0.6 GeV at cos theta = -0.6 is out of reach at any energy: no piece.)
                const auto pieces = qekit::allowed_e_nu(gas, T, c, -1, 6.0);
                EXPECT_EQ(pieces.empty(), T == 0.6 && c == -0.6);
                expect_support_matches(
                    pieces, 0.0, 6.0, [&](double E) { return qekit::d2sigma_dTdcos(gas, T, c, -1, E); }, "e_nu");
            }
    }
}

// At cos theta = +-1 every (Q2, omega) lies on the lepton bound of the gas's
// omega range: the value there is the limit from inside, not a zero left by
// rounding.
TEST(FermiGasSupport, ForwardAndBackwardMuonsAreTheLimitsFromInside) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::FermiGas gas(nucleon);
    for (int isign : {-1, +1})
        for (int k = 0; k <= 20; ++k) {
            const double E = 0.3 * std::pow(10.0, k / 20.0);  // 0.3 to 3 GeV
            for (double c : {-1.0, 1.0}) {
                const auto pieces = qekit::allowed_T(gas, c, isign, E);
                ASSERT_FALSE(pieces.empty()) << E << " " << c;
                for (double f : {0.1, 0.3, 0.5, 0.7, 0.9}) {
                    const double T = pieces[0].lo + f * (pieces[0].hi - pieces[0].lo);
                    // Near the beam the value moves by ~1e-6 for 1e-10 in cos theta
                    // (the neutrino's momentum transverse to q grows as sin theta/|q|,
                    // |q| small): the limit is extrapolated linearly from two points.
                    const double v1 = qekit::d2sigma_dTdcos(gas, T, c * (1 - 1e-9), isign, E);
                    const double v2 = qekit::d2sigma_dTdcos(gas, T, c * (1 - 2e-9), isign, E);
                    ASSERT_GT(v1, 0.0) << E << " " << c << " " << T;
                    const double inside = 2 * v1 - v2;
                    EXPECT_NEAR(qekit::d2sigma_dTdcos(gas, T, c, isign, E), inside, 1e-8 * inside)
                        << E << " " << c << " " << T;
                }
            }
        }
}

// The forward muon above 10 GeV: its Q2 ~ m^2 omega/E_mu is the small
// difference of 2 e_nu (E_mu - p_mu) and m^2, and the gas's lepton bound on
// omega moves by e_nu E_mu/m^2 per unit Q2; rounding must not empty the
// strip of T the dsigma/dcos integral runs over.  dsigma/dcos is analytic in
// cos theta up to 1: its value there is the quadratic extrapolation from
// 1 - h, 1 - 2h, 1 - 3h (h = 1e-10, far below its scale ~1e-6 at 10 GeV).
TEST(FermiGasSupport, ForwardDsigmaDcosAboveTenGeVIsTheLimitFromInside) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::FermiGas gas(nucleon);
    for (int isign : {-1, +1})
        for (double E : {10.0, 20.0, 50.0}) {
            auto f = [&](double c) {
                const rfg::Integral r = qekit::dsigma_dcos(gas, c, isign, E, 1e-10);
                EXPECT_EQ(r.status, 0) << E << " " << c;
                return r.value;
            };
            const double h = 1e-10;
            const double limit = 3 * f(1 - h) - 3 * f(1 - 2 * h) + f(1 - 3 * h);
            EXPECT_NEAR(f(1.0), limit, 1e-8 * limit) << isign << " " << E;
        }
}

// At fixed energy the projections bend inside their allowed interval where
// the struck nucleon's lower energy bound switches from the kinematic to the
// Pauli one.  At cos 0.95 near 1.4 GeV the bend lies within 4e-4 GeV of the
// top of T, where QAG's first estimate once passed it unseen (1.2e-5 low at
// 1.40 GeV).  Against a composite Simpson rule of 4e5 panels on the allowed
// interval (its error at one bend ~h^2, below 1e-11 relative).
TEST(FermiGasProjections, FixedEnergyProjectionsThroughAKinkNearAnEnd) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::FermiGas gas(nucleon);
    auto simpson = [](const std::function<double(double)>& f, double a, double b) {
        const int n = 400000;
        const double h = (b - a) / n;
        double sum = f(a) + f(b);
        for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
        return sum * h / 3.0;
    };
    for (double E : {1.3995, 1.40, 1.403}) {
        double expected = 0.0;
        for (const rfg::Interval& a : qekit::allowed_T(gas, 0.95, -1, E))
            expected += simpson([&](double T) { return qekit::d2sigma_dTdcos(gas, T, 0.95, -1, E); }, a.lo, a.hi);
        const rfg::Integral got = qekit::dsigma_dcos(gas, 0.95, -1, E, 1e-9);
        EXPECT_EQ(got.status, 0);
        EXPECT_NEAR(got.value, expected, 1e-9 * expected) << E;
    }
}

// Free nucleon: T_0 at the ends of the angle range against Elastic's q2
// limits (centre-of-mass frame; Q2 = 2M omega on a nucleon at rest), and at
// any angle the invariant mass of the final nucleon.
TEST(FreeNucleon, TwoBodyKinematics) {
    const Elastic nucleon = dipole_nucleon();
    const double M = qekit::m_P;
    for (double E : {0.2, 0.6, 1.0, 3.0, 20.0}) {
        EXPECT_NEAR(qekit::free_T(nucleon, 1.0, E), E - m_mu + nucleon.q2_min(E) / (2 * M), 1e-10 * E);
        EXPECT_NEAR(qekit::free_T(nucleon, -1.0, E), E - m_mu + nucleon.q2_max(E) / (2 * M), 1e-10 * E);
        for (double c : {-0.8, -0.1, 0.4, 0.99}) {
            const double T = qekit::free_T(nucleon, c, E);
            const auto k = qekit::muon_kinematics(E, T, c, m_mu);
            const double s = std::sqrt(1 - c * c);
            // p' = k - k' + (M, 0): (E_f, px, pz)
            const double Ef = E - k.E_mu + M, px = -k.p_mu * s, pz = E - k.p_mu * c;
            EXPECT_NEAR(std::sqrt(Ef * Ef - px * px - pz * pz), M, 1e-12) << E << " " << c;
            EXPECT_NEAR(qekit::free_cos(nucleon, T, E), c, 1e-9) << E << " " << c;
        }
    }
    EXPECT_TRUE(std::isnan(qekit::free_T(nucleon, 0.5, 0.9 * nucleon.e_min())));
    EXPECT_TRUE(qekit::free_T_range(nucleon, 0.9 * nucleon.e_min()).empty());
}

// sigma by an accurate integral of dsigma/dq2 over Elastic's q2 range.
double accurate_sigma(const Elastic& nucleon, int isign, double E) {
    return integrate([&](double q2) { return nucleon.dsigma_dq2(q2, isign, E); }, nucleon.q2_max(E), nucleon.q2_min(E),
                     1e-11);
}

// At the ends of the angle range (forward and backward muons) the two-body
// Q2 is the end of Elastic's q2 range, reached along another path
// (centre-of-mass frame); rounding must not put it outside, where the model
// gives its marker for "not allowed": the value is the limit from inside.
TEST(FreeNucleon, EndsOfTheAngleRangeAreTheLimitsFromInside) {
    const Elastic nucleon = dipole_nucleon();
    for (int isign : {-1, +1})
        for (int k = 0; k <= 60; ++k) {
            const double E = 0.2 * std::pow(100.0, k / 60.0);  // 0.2 to 20 GeV
            for (double c : {-1.0, 1.0}) {
                const double inside = qekit::free_dsigma_dcos(nucleon, c * (1 - 1e-10), isign, E);
                ASSERT_GT(inside, 0.0);
                EXPECT_NEAR(qekit::free_dsigma_dcos(nucleon, c, isign, E), inside, 1e-6 * inside) << E << " " << c;
                const double T = qekit::free_T(nucleon, c, E);
                const double T_in = qekit::free_T(nucleon, c * (1 - 1e-10), E);
                const double dT = qekit::free_dsigma_dT(nucleon, T_in, isign, E);
                EXPECT_NEAR(qekit::free_dsigma_dT(nucleon, T, isign, E), dT, 1e-6 * dT) << E << " " << c;
            }
        }
}

// The projections of the free nucleon integrate to its sigma: dsigma/dcos
// with the two-body recoil factor (2 e_nu p_mu alone overshoots), dsigma/dT
// over the two-body T range.
TEST(FreeNucleon, ProjectionsIntegrateToSigma) {
    Elastic nucleon = dipole_nucleon();
    for (int isign : {-1, +1})
        for (double E : {0.25, 0.8, 2.0, 10.0}) {
            const double sigma = accurate_sigma(nucleon, isign, E);
            const double over_cos =
                integrate([&](double c) { return qekit::free_dsigma_dcos(nucleon, c, isign, E); }, -1.0, 1.0, 1e-10);
            EXPECT_NEAR(over_cos, sigma, 1e-5 * sigma) << E;
            const rfg::Interval r = qekit::free_T_range(nucleon, E);
            const double over_T =
                integrate([&](double T) { return qekit::free_dsigma_dT(nucleon, T, isign, E); }, r.lo, r.hi, 1e-10);
            EXPECT_NEAR(over_T, sigma, 1e-5 * sigma) << E;
            // and the model's own sigma, to its 0.1 % refinement
            EXPECT_NEAR(nucleon.sigma(isign, E), sigma, 2e-3 * sigma);
        }
    EXPECT_EQ(qekit::free_dsigma_dT(nucleon, 5.0, -1, 1.0), 0.0);  // beyond the two-body range
}

// A lepton whose speed in the centre-of-mass frame is below the frame's own
// (the tau at any energy, the muon below 0.1124 GeV) reaches only a forward
// cone of lab angles, two muons at each.  Cases: the tau from just above its
// threshold (3.458 GeV) up, the muon within 1 MeV of its threshold and far
// above it.
struct ConeCase {
    double m, E;  // lepton mass, neutrino energy, GeV
};
const std::vector<ConeCase> cone_cases{{qekit::tau_mass, 3.46},
                                       {qekit::tau_mass, 3.5},
                                       {qekit::tau_mass, 4.0},
                                       {qekit::tau_mass, 5.0},
                                       {qekit::tau_mass, 20.0},
                                       {m_mu, 0.1118},
                                       {m_mu, 0.112},
                                       {m_mu, 0.1124},
                                       {m_mu, 1.0},
                                       {m_mu, 20.0}};

// Gauss-Legendre of f over [a, b] in `pieces` equal pieces of n points.
double gauss_legendre(const std::function<double(double)>& f, double a, double b, int pieces, int n) {
    gsl_integration_glfixed_table* t = gsl_integration_glfixed_table_alloc(n);
    double sum = 0.0;
    for (int k = 0; k < pieces; ++k)
        for (int i = 0; i < n; ++i) {
            double x = 0.0, w = 0.0;
            gsl_integration_glfixed_point(a + (b - a) * k / pieces, a + (b - a) * (k + 1) / pieces, i, &x, &w, t);
            sum += w * f(x);
        }
    gsl_integration_glfixed_table_free(t);
    return sum;
}

// int dcos dsigma/dcos = sigma, both muons counted, each with its own
// |dQ2/dcos|.  Inside a cone cos = cos_edge + (1 - cos_edge) u^2 takes the
// (cos - cos_edge)^(-1/2) at the edge: smooth in u, a fixed Gauss-Legendre
// rule on u < 1/8 (an adaptive one would chase the rounding of cos there) and
// QAG beyond; no cone, QAG over [-1, 1].  sigma: QAG over Elastic's q2 range,
// and the model's own sigma(E) to its 0.2 % refinement.
TEST(FreeNucleon, DsigmaDcosOfBothMuonsIntegratesToSigma) {
    for (const ConeCase& k : cone_cases) {
        Elastic nucleon = nucleon_with_lepton(k.m);
        for (int isign : {-1, +1}) {
            const double ce = qekit::free_cone_cos(nucleon, k.E);
            auto f = [&](double c) { return qekit::free_dsigma_dcos(nucleon, c, isign, k.E); };
            double over_cos = 0.0;
            if (ce > -1.0) {
                auto g = [&](double u) { return 2.0 * (1.0 - ce) * u * f(ce + (1.0 - ce) * u * u); };
                over_cos = gauss_legendre(g, 0.0, 0.125, 4, 32) + integrate(g, 0.125, 1.0, 1e-11);
            } else {
                over_cos = integrate(f, -1.0, 1.0, 1e-11);
            }
            const double sigma = accurate_sigma(nucleon, isign, k.E);
            ASSERT_GT(sigma, 0.0) << k.m << " " << k.E;
            EXPECT_NEAR(over_cos, sigma, 1e-7 * sigma) << k.m << " " << k.E << " " << isign;
            EXPECT_NEAR(nucleon.sigma(isign, k.E), sigma, 2e-3 * sigma) << k.m << " " << k.E;
        }
    }
}

// The muons of an angle: none outside the cone (dsigma/dcos exactly 0), two
// inside, one where there is no cone.  Each solves the two-body kinematics
// (the final nucleon's invariant mass is M; its angle is free_cos(T)), and
// its dsigma/dcos is 2M |dT/dcos| dsigma/dQ2 with dT/dcos a central
// difference along that muon.  The cone opens at threshold (cos_edge = 1 at
// Elastic::e_min()) and, for the muon, to 90 degrees at
// E_0 = m (M - m/2)/(M - m), where the slower muon is at rest.
TEST(FreeNucleon, MuonsOfAnAngleInsideAndOutsideTheCone) {
    const double M = qekit::m_P;
    for (const ConeCase& k : cone_cases) {
        const Elastic nucleon = nucleon_with_lepton(k.m);
        const double ce = qekit::free_cone_cos(nucleon, k.E);
        const double E0 = k.m * (M - 0.5 * k.m) / (M - k.m);  // < 0 for the tau: a cone at every energy
        EXPECT_EQ(ce > -1.0, k.m > M || k.E < E0) << k.m << " " << k.E;
        if (ce > -1.0) {
            EXPECT_GT(ce, 0.0);
            EXPECT_NEAR(qekit::free_cone_edge(nucleon, ce).e_nu, k.E, 1e-9 * k.E) << k.m << " " << k.E;
            for (double c : {-1.0, -0.5, 0.0, 0.5 * ce, ce - 1e-7}) {
                EXPECT_EQ(qekit::free_muons(nucleon, c, k.E).count, 0) << k.m << " " << k.E << " " << c;
                for (int isign : {-1, +1}) EXPECT_EQ(qekit::free_dsigma_dcos(nucleon, c, isign, k.E), 0.0);
            }
        }
        const std::vector<double> inside =
            ce > -1.0 ? std::vector<double>{ce + 1e-3 * (1 - ce), 0.5 * (1 + ce), ce + 0.9 * (1 - ce)}
                      : std::vector<double>{-0.999, -0.3, 0.2, 0.9};
        for (double c : inside) {
            const qekit::FreeMuons mu = qekit::free_muons(nucleon, c, k.E);
            ASSERT_EQ(mu.count, ce > -1.0 ? 2 : 1) << k.m << " " << k.E << " " << c;
            if (mu.count == 2) {
                EXPECT_GT(mu.T[0], mu.T[1]);
            }
            // dT/dcos of muon i: central differences at h and h/2, Richardson-extrapolated.
            const double h = 1e-2 * std::min(c - std::max(ce, -1.0), 1.0 - c);
            auto slope = [&](int i, double step) {
                const qekit::FreeMuons up = qekit::free_muons(nucleon, c + step, k.E);
                const qekit::FreeMuons down = qekit::free_muons(nucleon, c - step, k.E);
                EXPECT_EQ(up.count, mu.count);
                EXPECT_EQ(down.count, mu.count);
                return std::fabs(up.T[i] - down.T[i]) / (2 * step);
            };
            double sum = 0.0;
            for (int i = 0; i < mu.count; ++i) {
                const double T = mu.T[i];
                const auto kin = qekit::muon_kinematics(k.E, T, c, k.m);
                const double s = std::sqrt(1 - c * c);
                const double Ef = k.E - kin.E_mu + M, px = -kin.p_mu * s, pz = k.E - kin.p_mu * c;
                EXPECT_NEAR(std::sqrt(Ef * Ef - px * px - pz * pz), M, 1e-12) << k.m << " " << k.E << " " << c;
                EXPECT_NEAR(qekit::free_cos(nucleon, T, k.E), c, 1e-8) << k.m << " " << k.E << " " << c;
                const double dT_dcos = (4 * slope(i, 0.5 * h) - slope(i, h)) / 3;
                const double expected = 2 * M * dT_dcos * nucleon.dsigma_dq2(-2 * M * (k.E - k.m - T), -1, k.E);
                const double value = qekit::free_dsigma_dcos_of(nucleon, c, -1, k.E, i);
                EXPECT_NEAR(value, expected, 1e-5 * expected) << k.m << " " << k.E << " " << c << " muon " << i;
                sum += value;
            }
            EXPECT_EQ(qekit::free_dsigma_dcos_of(nucleon, c, -1, k.E, mu.count), 0.0);
            EXPECT_DOUBLE_EQ(qekit::free_dsigma_dcos(nucleon, c, -1, k.E), sum);
        }
    }
    const Elastic muon = nucleon_with_lepton(m_mu), tau = nucleon_with_lepton(qekit::tau_mass);
    const double E0 = m_mu * (M - 0.5 * m_mu) / (M - m_mu);
    const qekit::FreeConeEdge wide = qekit::free_cone_edge(muon, 1e-6);
    EXPECT_NEAR(wide.e_nu, E0, 1e-9 * E0);
    EXPECT_NEAR(wide.T, 0.0, 1e-9);
    for (const Elastic* n : {&muon, &tau}) {
        EXPECT_NEAR(qekit::free_cone_edge(*n, 1.0).e_nu, n->e_min(), 1e-12 * n->e_min());
        EXPECT_NEAR(qekit::free_cone_cos(*n, n->e_min() * (1 + 1e-12)), 1.0, 1e-5);
    }
    // No muon goes backward of the widest cone, sin theta = M/m for the tau.
    EXPECT_TRUE(
        std::isinf(qekit::free_cone_edge(tau, 0.99 * std::sqrt(1 - M * M / (qekit::tau_mass * qekit::tau_mass))).e_nu));
}

// A gas of vanishing Fermi momentum, no binding and equal masses is the free
// nucleon (to ~(p_F/M)^2): its dsigma/dcos and dsigma/dT, integrals over the
// narrow quasi-elastic peak, approach the free nucleon's two-body values.
TEST(FermiGasLimit, VanishingFermiMomentumIsFreeNucleon) {
    const Elastic nucleon = dipole_nucleon();
    rfg::Parameters p;
    p.p_F = 0.001;
    p.E_B = 0.0;
    p.M_n = p.M_p = qekit::m_P;
    const rfg::FermiGas gas(nucleon, p);
    for (int isign : {-1, +1})
        for (double E : {0.5, 1.5}) {
            for (double c : {-0.7, 0.0, 0.6, 0.95}) {
                const double free = qekit::free_dsigma_dcos(nucleon, c, isign, E);
                EXPECT_NEAR(qekit::dsigma_dcos(gas, c, isign, E, 1e-9).value, free, 2e-4 * free) << E << " " << c;
            }
            const rfg::Interval r = qekit::free_T_range(nucleon, E);
            for (double f : {0.2, 0.5, 0.8}) {
                const double T = r.lo + f * (r.hi - r.lo);
                const double free = qekit::free_dsigma_dT(nucleon, T, isign, E);
                EXPECT_NEAR(qekit::dsigma_dT(gas, T, isign, E, 1e-9).value, free, 2e-4 * free) << E << " " << T;
            }
        }
}

// Cells tiling the whole (T, cos theta) plane (uneven edges, some beyond
// the kinematic limits) add up to sigma: each cell's edges, clipped to the
// allowed region, must meet its neighbours' without gap or overlap.
TEST(Cells, TilingAddsUpToSigma) {
    Elastic nucleon = dipole_nucleon();
    const rfg::FermiGas gas(nucleon);
    for (int isign : {-1, +1}) {
        const double E = 0.9;
        const std::vector<double> T_edges{0.0, 0.13, 0.31, 0.5, 0.62, 0.71, 1.0};
        const std::vector<double> cos_edges{-1.0, -0.4, 0.25, 0.7, 0.93, 1.0};
        double gas_sum = 0.0, free_sum = 0.0;
        for (std::size_t i = 0; i + 1 < T_edges.size(); ++i)
            for (std::size_t j = 0; j + 1 < cos_edges.size(); ++j) {
                const qekit::MuonCell cell{T_edges[i], T_edges[i + 1], cos_edges[j], cos_edges[j + 1]};
                const rfg::Integral g = qekit::sigma_in_cell(gas, cell, isign, E, 1e-9);
                EXPECT_EQ(g.status, 0);
                gas_sum += g.value;
                free_sum += qekit::free_sigma_in_cell(nucleon, cell, isign, E);
            }
        const double gas_sigma = gas.sigma(isign, E, 1e-10).value;
        EXPECT_NEAR(gas_sum, gas_sigma, 1e-5 * gas_sigma) << isign;
        const double free_sigma = accurate_sigma(nucleon, isign, E);
        EXPECT_NEAR(free_sum, free_sigma, 1e-7 * free_sigma) << isign;
    }
}

// Flux averages: a flat bin, and a two-segment linear flux, against a fine
// midpoint sum in E that knows nothing of the support's edges.
TEST(FluxAverage, AgainstMidpointSum) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::FermiGas gas(nucleon);
    const std::vector<qekit::FluxPiece> flux{{0.5, 0.9, 1.0, 3.0}, {0.9, 1.4, 3.0, 0.5}, {1.4, 2.0, 2.0, 2.0}};
    auto phi = [&](double E) {
        for (const auto& s : flux)
            if (E >= s.e_lo && E < s.e_hi) return s.phi_lo + (s.phi_hi - s.phi_lo) * (E - s.e_lo) / (s.e_hi - s.e_lo);
        return 0.0;
    };
    const double e_max = 1.7;  // inside the last segment: only its part below counts
    // Points whose quasi-elastic peak in E lies inside the flux, one near its low end.
    for (const auto& [T, c] : std::vector<std::pair<double, double>>{{0.3, 0.3}, {0.5, 0.9}, {0.6, 0.5}, {0.3, 0.6}}) {
        {
            const int n = 200000;
            const double h = (e_max - 0.5) / n;
            double num = 0.0, den = 0.0;
            for (int i = 0; i < n; ++i) {
                const double E = 0.5 + (i + 0.5) * h;
                num += phi(E) * qekit::d2sigma_dTdcos(gas, T, c, -1, E) * h;
                den += phi(E) * h;
            }
            const double expected = num / den;
            ASSERT_GT(expected, 0.0);
            const double got = qekit::flux_averaged_d2sigma_dTdcos(gas, flux, e_max, T, c, -1, 1e-9).value;
            EXPECT_NEAR(got, expected, 1e-5 * expected) << T << " " << c;
        }
    }
    EXPECT_THROW(qekit::flux_average(
                     flux, 0.4, [](double) { return 1.0; }, {}, 1e-6),
                 std::invalid_argument);
}

}  // namespace

// The free nucleon's flux-averaged dsigma/dcos through the tau's cone (each
// energy's (E - E_edge)^(-1/2) above the energy whose edge is at the angle)
// integrates over cos to the flux average of sigma (QAG over q2, folded with
// the flux).  In cos it is zero below the edge of the highest energy's cone
// and bends where a flux edge's cone ends: breaks there.
TEST(FluxAverage, FreeDsigmaDcosThroughTheConeIntegratesToTheAveragedSigma) {
    Elastic tau = nucleon_with_lepton(qekit::tau_mass);
    const std::vector<qekit::FluxPiece> flux{{3.0, 4.0, 1.0, 3.0}, {4.0, 6.0, 3.0, 0.5}};
    const double e_max = 5.0;
    for (int isign : {-1, +1}) {
        double num = 0.0, den = 0.0;
        for (const auto& s : flux) {
            const double hi = std::min(s.e_hi, e_max);
            auto phi = [&](double E) { return s.phi_lo + (s.phi_hi - s.phi_lo) * (E - s.e_lo) / (s.e_hi - s.e_lo); };
            den += 0.5 * (s.phi_lo + phi(hi)) * (hi - s.e_lo);
            const double lo = std::max(s.e_lo, tau.e_min());
            num += integrate([&](double E) { return phi(E) * accurate_sigma(tau, isign, E); }, lo, hi, 1e-10);
        }
        const double expected = num / den;
        auto F = [&](double c) {
            const rfg::Integral r = qekit::free_flux_averaged_dsigma_dcos(tau, flux, e_max, c, isign, 1e-10);
            EXPECT_EQ(r.status, 0) << c;
            return r.value;
        };
        const double c_top = qekit::free_cone_cos(tau, e_max), c_mid = qekit::free_cone_cos(tau, 4.0);
        EXPECT_EQ(F(c_top - 1e-6), 0.0);
        const double over_cos = integrate(F, c_top, c_mid, 1e-8) + integrate(F, c_mid, 1.0, 1e-8);
        EXPECT_NEAR(over_cos, expected, 1e-6 * expected) << isign;
    }
}
