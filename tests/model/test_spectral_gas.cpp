// The gas with a spectral sea (a hole spectral function S(p, E)) against
// what it must reduce to: spheres of constant S are global gases, a sum of
// levels the weighted sum of gases, a narrow S at E = 0 the free nucleon; a
// smooth S against an independent nested integral over explicit nucleon
// momenta; its integrals and muon projections against nested adaptive
// integrals; and the refusals of a sea the gas cannot read.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GasPoints.h"
#include "Qag61.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/model/Rfg.h"

namespace {

using gas_points::dipole_nucleon;
using gas_points::m_mu;

double integrate(const std::function<double(double)>& f, double a, double b, double rtol) {
    return qekit_test::qag61(f, a, b, rtol, 4000, true);
}

// The same to an absolute tolerance as well (a part whose value is tiny).
double integrate(const std::function<double(double)>& f, double a, double b, double rtol, double atol) {
    if (!(b > a)) return 0.0;
    gsl_function g{[](double x, void* p) { return (*static_cast<const std::function<double(double)>*>(p))(x); },
                   const_cast<std::function<double(double)>*>(&f)};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(4000);
    double result = 0.0, err = 0.0;
    const int status = gsl_integration_qag(&g, a, b, atol, rtol, 4000, GSL_INTEG_GAUSS61, w, &result, &err);
    gsl_integration_workspace_free(w);
    if (status != 0 && status != GSL_EROUND)
        throw std::runtime_error("reference integral did not converge: " + std::to_string(status) + " on [" +
                                 std::to_string(a) + ", " + std::to_string(b) + "]");
    return result;
}

// int_0^P 4 pi p^2 S dp of the piecewise linear S through (p[i], v[i]),
// flat below p[0], by the closed form of each interval:
// int_a^b p^2 (v_a + s (p - a)) dp = v_a (b^3 - a^3)/3 + s [(b^4 - a^4)/4 - a (b^3 - a^3)/3].
double shell_integral(const std::vector<double>& p, const std::vector<double>& v) {
    double sum = p[0] * p[0] * p[0] * v[0] / 3.0;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const double a = p[i], b = p[i + 1], s = (v[i + 1] - v[i]) / (b - a);
        const double d3 = (b * b * b - a * a * a) / 3.0, d4 = (b * b * b * b - a * a * a * a) / 4.0;
        sum += v[i] * d3 + s * (d4 - a * d3);
    }
    return 4.0 * qekit::pi * sum;
}

// A sea of levels E[j] holding the shares w[j] of the nucleons, level j
// the profile f(j, p) on the grid p, normalised here (each to its share).
rfg::SpectralSea sea_of(const std::vector<double>& E, const std::vector<double>& w, const std::vector<double>& p,
                        const std::function<double(std::size_t, double)>& f) {
    rfg::SpectralSea sea;
    sea.E = E;
    sea.p = p;
    for (std::size_t j = 0; j < E.size(); ++j) {
        std::vector<double> v;
        for (double x : p) v.push_back(f(j, x));
        const double norm = shell_integral(p, v);
        sea.dE.push_back(0.002 + 0.001 * j);
        for (double x : v) sea.S.push_back(w[j] * x / (norm * sea.dE[j]));
    }
    return sea;
}

std::vector<double> grid(double top, int n) {
    std::vector<double> p;
    for (int i = 0; i <= n; ++i) p.push_back(top * i / n);
    return p;
}

// S_j(p) as the gas is to read it: linear between grid points, flat below
// the first, zero beyond the last.
double profile(const rfg::SpectralSea& sea, std::size_t j, double p) {
    const std::size_t n = sea.p.size();
    const double* S = &sea.S[j * n];
    if (p <= sea.p[0]) return S[0];
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (p <= sea.p[i + 1]) return S[i] + (S[i + 1] - S[i]) * (p - sea.p[i]) / (sea.p[i + 1] - sea.p[i]);
    return 0.0;
}

// d2sigma/dQ2 domega of a spectral sea from its definition, over explicit
// nucleon momenta (1e-38 cm^2/GeV^3):
//   4 pi C sum_j dE_j int dp (p/E) S_j(p) <S>_phi,  C = G_F^2 cos^2 M^2/(8 pi e_nu^2 |q|),
// for each p the angle to q fixed by energy conservation,
// (E - E_j + omega)^2 = M_f^2 + p^2 + |q|^2 + 2 p |q| cos theta, <S>_phi the
// contraction averaged over 16 azimuths (exact: it is quadratic in cos phi),
// the Pauli bound E >= kappa (E'_F - omega + E_j).  QAG in p between the grid
// points and the ends of the allowed momenta (4000 samples, bisected).
double reference_d2sigma(const Elastic& nucleon, const rfg::Parameters& par, const rfg::SpectralSea& sea, double Q2,
                         double omega, int isign, double e_nu) {
    const double M_i = isign < 0 ? par.M_n : par.M_p, M_f = isign < 0 ? par.M_p : par.M_n;
    const double p_f = rfg::species_fermi_momentum(par.p_F, par.neutron_share, isign > 0);
    const double E_Ff = std::sqrt(p_f * p_f + M_f * M_f);
    const double qv = std::sqrt(Q2 + omega * omega);
    const double kz = (e_nu * omega + 0.5 * (Q2 + m_mu * m_mu)) / qv, kx = std::sqrt(e_nu * e_nu - kz * kz);
    const rfg::FourVector k{e_nu, kx, 0.0, kz}, kp{e_nu - omega, kx, 0.0, kz - qv};
    const rfg::Responses W = rfg::responses(nucleon, Q2);
    const double C = qekit::Gfermi * qekit::Gfermi * nucleon.ret_coupling() * qekit::hbarc2 * qekit::m_P * qekit::m_P /
                     (8.0 * qekit::pi * e_nu * e_nu * qv);
    double total = 0.0;
    for (std::size_t j = 0; j < sea.E.size(); ++j) {
        const double E_j = sea.E[j];
        auto cos_of = [&](double p) {
            const double Ef = std::sqrt(p * p + M_i * M_i) - E_j + omega;
            return (Ef * Ef - M_f * M_f - p * p - qv * qv) / (2.0 * p * qv);
        };
        auto allowed = [&](double p) {
            return p > 0.0 && std::fabs(cos_of(p)) <= 1.0 &&
                   std::sqrt(p * p + M_i * M_i) >= par.kappa * (E_Ff - omega + E_j);
        };
        auto f = [&](double p) {
            const double E = std::sqrt(p * p + M_i * M_i), c = std::max(-1.0, std::min(1.0, cos_of(p)));
            const double st = std::sqrt(1.0 - c * c);
            double sum = 0.0;
            for (int i = 0; i < 16; ++i) {
                const double phi = 2.0 * qekit::pi * i / 16;
                sum += rfg::contraction({E - E_j, p * st * std::cos(phi), p * st * std::sin(phi), p * c}, k, kp, W,
                                        qekit::m_P, -isign);
            }
            return p / E * profile(sea, j, p) * sum / 16.0;
        };
        const double top = sea.p.back();
        std::vector<double> ends;
        constexpr int samples = 4000;
        bool in = allowed(top * 1e-9);
        if (in) ends.push_back(0.0);
        for (int i = 1; i <= samples; ++i) {
            const double x0 = top * (i - 1) / samples, x1 = top * i / samples;
            if (allowed(x1) == in) continue;
            double lo = x0, hi = x1;
            for (int b = 0; b < 100; ++b) (allowed(0.5 * (lo + hi)) == in ? lo : hi) = 0.5 * (lo + hi);
            ends.push_back(0.5 * (lo + hi));
            in = !in;
        }
        if (in) ends.push_back(top);
        double level = 0.0;
        for (std::size_t e = 0; e + 1 < ends.size(); e += 2) {
            std::vector<double> cuts{ends[e]};
            for (double x : sea.p)
                if (x > ends[e] && x < ends[e + 1]) cuts.push_back(x);
            cuts.push_back(ends[e + 1]);
            for (std::size_t c = 0; c + 1 < cuts.size(); ++c) level += integrate(f, cuts[c], cuts[c + 1], 1e-12);
        }
        total += 4.0 * qekit::pi * C * sea.dE[j] * level;
    }
    return total;
}

using gas_points::region_points;

// Spheres of radius p_F whose grid ends at p_F (the step on a grid point):
// the sea is sum_j w_j times the global gas of (p_F, E_B = E_j), pointwise to
// rounding (both E integrals are exact), and through the integrals (each
// level is integrated as its gas is).  Every Pauli regime: kappa below, at
// and above 1, equal and unequal species (the sphere is then the struck
// species' own), neutrinos and antineutrinos, one level and three.
TEST(SpectralGas, SpheresAreTheWeightedSumOfGlobalGases) {
    const Elastic nucleon = dipole_nucleon();
    struct Case {
        std::vector<double> E, w;
        double kappa, share;
    };
    const std::vector<Case> cases{{{0.027}, {1.0}, 1.0, 0.5},
                                  {{0.010, 0.025, 0.045}, {0.2, 0.5, 0.3}, 0.97, 0.5},
                                  {{0.010, 0.025, 0.045}, {0.2, 0.5, 0.3}, 1.05, 22.0 / 40.0},
                                  {{0.0, 0.030}, {0.6, 0.4}, 1.0, 22.0 / 40.0}};
    for (const Case& c : cases)
        for (int isign : {-1, +1}) {
            rfg::Parameters p;
            p.kappa = c.kappa;
            p.neutron_share = c.share;
            const double p_i = rfg::species_fermi_momentum(p.p_F, c.share, isign < 0);
            const rfg::SpectralSea sea = sea_of(c.E, c.w, {0.0, 0.1, p_i}, [](std::size_t, double) { return 1.0; });
            rfg::Parameters q = p;
            q.spectral = &sea;
            const rfg::FermiGas spectral(nucleon, q);
            std::vector<rfg::FermiGas> gases;
            gases.reserve(c.E.size());
            for (double E : c.E) {
                rfg::Parameters g = p;
                g.E_B = E;
                gases.emplace_back(nucleon, g);
            }
            auto weighted = [&](const std::function<double(const rfg::FermiGas&)>& f) {
                double sum = 0.0;
                for (std::size_t j = 0; j < gases.size(); ++j) sum += c.w[j] * f(gases[j]);
                return sum;
            };
            const std::string label = "kappa " + std::to_string(c.kappa) + " N/A " + std::to_string(c.share) +
                                      " levels " + std::to_string(c.E.size()) + " isign " + std::to_string(isign);
            std::vector<double> got, want;
            double largest = 0.0;
            for (const auto& [Q2, omega] : region_points()) {
                got.push_back(spectral.d2sigma_dQ2domega(Q2, omega, isign, 1.0));
                want.push_back(
                    weighted([&](const rfg::FermiGas& g) { return g.d2sigma_dQ2domega(Q2, omega, isign, 1.0); }));
                largest = std::max(largest, std::fabs(want.back()));
            }
            ASSERT_GT(largest, 0.0);
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i], want[i], 1e-12 * largest) << label << " point " << i;
            for (double Q2 : {0.02, 0.3, 0.8}) {
                const double w = weighted([&](const rfg::FermiGas& g) { return g.dsigma_dQ2(Q2, isign, 1.0); });
                EXPECT_NEAR(spectral.dsigma_dQ2(Q2, isign, 1.0), w, 1e-12 * w) << label << " Q2 " << Q2;
            }
            for (double e_nu : {0.4, 1.5}) {
                const double w = weighted([&](const rfg::FermiGas& g) { return g.sigma(isign, e_nu, 1e-9).value; });
                EXPECT_NEAR(spectral.sigma(isign, e_nu, 1e-9).value, w, 1e-11 * w) << label << " E " << e_nu;
            }
        }
}

// The muon's lowest energy at (e_nu, Q2): the smallest E_mu with
// |2 e_nu E_mu - Q2 - m^2| <= 2 e_nu p_mu (|cos theta| <= 1), by a scan and
// bisection.
double lowest_muon_energy(double e_nu, double Q2) {
    auto allowed = [&](double E) {
        return std::fabs(2.0 * e_nu * E - Q2 - m_mu * m_mu) <= 2.0 * e_nu * std::sqrt(E * E - m_mu * m_mu);
    };
    constexpr int samples = 2000;
    for (int i = 1; i <= samples; ++i) {
        const double E = m_mu + (e_nu - m_mu) * i / samples;
        if (!allowed(E)) continue;
        double lo = m_mu + (e_nu - m_mu) * (i - 1) / samples, hi = E;
        for (int b = 0; b < 100; ++b) (allowed(0.5 * (lo + hi)) ? hi : lo) = 0.5 * (lo + hi);
        return hi;
    }
    return e_nu;
}

// A smooth spectral function, a p-shell-like and an s-shell-like level
// (p^2 exp(-p^2/2b^2) at 18 MeV, exp(-p^2/2b^2) at 40 MeV) on a 5 MeV grid
// to 0.6 GeV.
rfg::SpectralSea smooth_sea() {
    return sea_of({0.018, 0.040}, {0.65, 0.35}, grid(0.6, 120), [](std::size_t j, double p) {
        return j == 0 ? p * p * std::exp(-p * p / (2.0 * 0.11 * 0.11)) : std::exp(-p * p / (2.0 * 0.09 * 0.09));
    });
}

// The closed-form E integral of each level against the definition over
// explicit momenta, after the definition is checked on a sphere against the
// global gas: both isospin directions, kappa 1 and 1.05, points across the
// quasi-elastic peak and in the Pauli-blocked corner.
TEST(SpectralGas, SmoothFunctionIsItsDefinition) {
    const Elastic nucleon = dipole_nucleon();
    const std::vector<std::pair<double, double>> points{{0.05, 0.035}, {0.1, 0.09}, {0.3, 0.2},
                                                        {0.3, 0.33},   {0.6, 0.42}, {0.6, 0.2}};
    {
        rfg::Parameters p;
        p.E_B = 0.027;
        const rfg::FermiGas global(nucleon, p);
        const rfg::SpectralSea sphere = sea_of({0.027}, {1.0}, {p.p_F}, [](std::size_t, double) { return 1.0; });
        for (int isign : {-1, +1})
            for (const auto& [Q2, omega] : points) {
                const double want = global.d2sigma_dQ2domega(Q2, omega, isign, 1.0);
                EXPECT_NEAR(reference_d2sigma(nucleon, p, sphere, Q2, omega, isign, 1.0), want, 1e-9 * want)
                    << "sphere, isign " << isign << " Q2 " << Q2 << " omega " << omega;
            }
    }
    const rfg::SpectralSea sea = smooth_sea();
    for (double kappa : {1.0, 1.05})
        for (int isign : {-1, +1}) {
            rfg::Parameters p;
            p.kappa = kappa;
            p.spectral = &sea;
            const rfg::FermiGas gas(nucleon, p);
            for (const auto& [Q2, omega] : points) {
                const double want = reference_d2sigma(nucleon, p, sea, Q2, omega, isign, 1.0);
                ASSERT_GT(want, 0.0);
                EXPECT_NEAR(gas.d2sigma_dQ2domega(Q2, omega, isign, 1.0), want, 1e-8 * want)
                    << "kappa " << kappa << " isign " << isign << " Q2 " << Q2 << " omega " << omega;
            }
        }
}

// dsigma/dQ2 (the levels' omega integrals by fixed rules, cut at each level's
// kinks and where its E limit crosses a bend of S) and sigma against adaptive
// integrals of d2sigma/dQ2 domega over omega (in 100 equal parts: QAG over
// the whole range misses some of the levels' edges, 5e-8 off on 80 levels)
// and of that over Q2.
TEST(SpectralGas, SmoothFunctionIntegratesOverOmegaAndQ2) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::SpectralSea sea = smooth_sea();
    rfg::Parameters p;
    p.kappa = 1.02;
    p.spectral = &sea;
    const rfg::FermiGas gas(nucleon, p);
    const double e_nu = 1.0;
    for (int isign : {-1, +1}) {
        // Each part to rtol of the whole (a rough sum first), up to the
        // lepton's bound, where d2sigma/dQ2 domega ends with a jump.
        auto over_omega = [&](double Q2, int parts, double rtol) {
            const double top = e_nu - lowest_muon_energy(e_nu, Q2);
            auto f = [&](double w) { return gas.d2sigma_dQ2domega(Q2, w, isign, e_nu); };
            double rough = 0.0;
            for (int i = 0; i < 4 * parts; ++i) rough += f(top * (i + 0.5) / (4 * parts)) * top / (4 * parts);
            double sum = 0.0;
            for (int i = 0; i < parts; ++i)
                sum += integrate(f, top * i / parts, top * (i + 1) / parts, rtol, rtol * rough / parts);
            return sum;
        };
        for (double Q2 : {0.02, 0.1, 0.3, 0.8, 1.3}) {
            const double want = over_omega(Q2, 100, 1e-12);
            EXPECT_NEAR(gas.dsigma_dQ2(Q2, isign, e_nu), want, 1e-9 * want) << "isign " << isign << " Q2 " << Q2;
        }
        // sigma: dsigma/dQ2 (as checked above) over Q2 in 20 equal parts, up
        // to 2 e_nu (E + p) of the grid's top, beyond the support (none of
        // the levels' own cuts).
        const double top = 2.0 * e_nu * 1.8;
        auto f = [&](double Q2) { return gas.dsigma_dQ2(Q2, isign, e_nu); };
        double want = 0.0;
        for (int i = 0; i < 20; ++i) want += integrate(f, top * i / 20, top * (i + 1) / 20, 1e-11, 1e-13);
        EXPECT_NEAR(gas.sigma(isign, e_nu, 1e-9).value, want, 1e-8 * want) << "isign " << isign;
    }
}

// A narrow S at E = 0 with equal nucleon masses is a nucleon at rest: the
// free nucleon's dsigma/dQ2 and sigma up to the gas's physical ~(p/M)^2
// (<p^2>/M^2 = 3 (1 MeV/M)^2 = 3.4e-6).
TEST(SpectralGas, NarrowFunctionIsTheFreeNucleon) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::SpectralSea sea = sea_of({0.0}, {1.0}, grid(0.006, 60),
                                        [](std::size_t, double p) { return std::exp(-p * p / (2.0 * 1e-3 * 1e-3)); });
    rfg::Parameters p;
    p.p_F = rfg::smallest_p_F;
    p.M_n = p.M_p = 0.939;
    p.spectral = &sea;
    const rfg::FermiGas gas(nucleon, p);
    for (int isign : {-1, +1})
        for (double e_nu : {0.5, 2.0}) {
            for (double Q2 : {0.1, 0.2, 0.3}) {
                const double free = nucleon.dsigma_dq2(-Q2, isign, e_nu);
                EXPECT_NEAR(gas.dsigma_dQ2(Q2, isign, e_nu) / free, 1.0, 2e-5) << isign << " " << e_nu << " " << Q2;
            }
            const double free = integrate([&](double q2) { return nucleon.dsigma_dq2(q2, isign, e_nu); },
                                          nucleon.q2_max(e_nu), nucleon.q2_min(e_nu), 1e-11);
            EXPECT_NEAR(gas.sigma(isign, e_nu, 1e-9).value / free, 1.0, 2e-5) << isign << " " << e_nu;
        }
}

// One level of constant S whose edge p_F falls midway between two grid
// points (1 MeV apart): S falls linearly across that interval, which smears
// the Fermi surface over it.  The ramp is symmetric about p_F, so after
// normalisation the sea differs from the global gas at second order in
// dp/p_F (measured: 0.16 (dp/p_F)^2 = 3.4e-6 relative inside the band,
// 0.08 (dp/p_F)^2 in dsigma/dQ2 and less in sigma) but at first order where
// the lower E limit reaches the ramp, at the band's edges (0.27 dp/p_F of
// the largest value).
TEST(SpectralGas, SphereBetweenGridPointsIsTheGlobalGasToTheGridsAccuracy) {
    const Elastic nucleon = dipole_nucleon();
    rfg::Parameters global;
    global.E_B = 0.027;
    const double p_F = global.p_F, dp = 0.001, x = dp / p_F;
    std::vector<double> p;
    for (int i = 0; i <= 300; ++i) p.push_back(p_F - 0.5 * dp + dp * (i - 219));
    const rfg::SpectralSea sea = sea_of({0.027}, {1.0}, p, [&](std::size_t, double q) { return q < p_F ? 1.0 : 0.0; });
    rfg::Parameters q = global;
    q.spectral = &sea;
    const rfg::FermiGas g(nucleon, global), s(nucleon, q);
    for (int isign : {-1, +1}) {
        for (double Q2 : {0.05, 0.2, 0.5}) {
            const rfg::Interval w = g.omega_range(Q2, isign, 1.0);
            double largest = 0.0;
            for (int i = 0; i <= 200; ++i)
                largest = std::max(largest, g.d2sigma_dQ2domega(Q2, w.lo + (w.hi - w.lo) * i / 200, isign, 1.0));
            for (int i = 0; i <= 200; ++i) {
                const double omega = w.lo + (w.hi - w.lo) * i / 200;
                const double want = g.d2sigma_dQ2domega(Q2, omega, isign, 1.0);
                const double got = s.d2sigma_dQ2domega(Q2, omega, isign, 1.0);
                EXPECT_NEAR(got, want, 0.4 * x * largest) << isign << " " << Q2 << " " << omega;
                if (i >= 20 && i <= 180) {
                    EXPECT_NEAR(got, want, 0.25 * x * x * want) << isign << " " << Q2 << " " << omega;
                }
            }
            const double want = g.dsigma_dQ2(Q2, isign, 1.0);
            EXPECT_NEAR(s.dsigma_dQ2(Q2, isign, 1.0), want, 0.15 * x * x * want) << isign << " " << Q2;
        }
        const double want = g.sigma(isign, 1.0, 1e-9).value;
        EXPECT_NEAR(s.sigma(isign, 1.0, 1e-9).value, want, 0.15 * x * x * want) << isign;
    }
}

// What the gas cannot read is refused, one line naming the problem; the
// norm is the closed-form integral of the interpolated S.
TEST(SpectralGas, NormAndRefusals) {
    rfg::SpectralSea ramp;
    ramp.E = {0.01, 0.03};
    ramp.dE = {0.5, 0.25};
    ramp.p = {0.1, 0.3};
    ramp.S = {2.0, 1.0, 0.5, 0.0};
    const double want = 0.5 * shell_integral(ramp.p, {2.0, 1.0}) + 0.25 * shell_integral(ramp.p, {0.5, 0.0});
    EXPECT_NEAR(rfg::spectral_norm(ramp), want, 1e-14 * want);
    const Elastic nucleon = dipole_nucleon();
    const rfg::SpectralSea good =
        sea_of({0.01, 0.03}, {0.5, 0.5}, {0.0, 0.1, 0.2}, [](std::size_t, double) { return 1.0; });
    struct Bad {
        std::function<void(rfg::SpectralSea&)> spoil;
        std::string says;
    };
    const std::vector<Bad> bad{
        {[](rfg::SpectralSea& s) { s.S.pop_back(); }, "of E.size() x p.size() values"},
        {[](rfg::SpectralSea& s) { s.dE.pop_back(); }, "of one size"},
        {[](rfg::SpectralSea& s) {
             s.p = {0.0, 0.2, 0.1};
         },
         "must ascend"},
        {[](rfg::SpectralSea& s) { s.p[0] = -0.01; }, "must ascend"},
        {[](rfg::SpectralSea& s) { s.E[1] = -0.01; }, "must not be negative"},
        {[](rfg::SpectralSea& s) { s.dE[0] = 0.0; }, "must be positive"},
        {[](rfg::SpectralSea& s) { s.S[2] = -1.0; }, "S must not be negative"},
        {[](rfg::SpectralSea& s) { s.S[4] = std::nan(""); }, "S must not be negative"},
        {[](rfg::SpectralSea& s) { s.S[1] *= 1.001; }, "must be 1 (one nucleon)"},
    };
    for (const Bad& b : bad) {
        rfg::SpectralSea sea = good;
        b.spoil(sea);
        rfg::Parameters p;
        p.spectral = &sea;
        try {
            const rfg::FermiGas gas(nucleon, p);
            ADD_FAILURE() << "not refused: " << b.says;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
    rfg::LocalSea local{{0.2}, {1.0}};
    rfg::Parameters both;
    both.spectral = &good;
    both.sea = &local;
    EXPECT_THROW(rfg::FermiGas(nucleon, both), std::invalid_argument);
}

// The integrals in Q2_QE and the cross-sections in the muon's variables of
// a smooth spectral sea: zero outside the support; the bins of Q2_QE against
// dsigma/dQ2_QE integrated over them and all of them against sigma;
// d2sigma/dT dcos as a quadratic in F_A against 2 e_nu p_mu d2sigma/dQ2 domega;
// the allowed T and cos theta against where d2sigma/dT dcos is not zero (the
// levels' regions lie in the band of the smallest and the largest removal
// energy); the flux-averaged dsigma/dT and dsigma/dcos against nested
// adaptive integrals over the whole range of the muon's variables.
TEST(SpectralGas, IntegralsAndMuonVariables) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::SpectralSea sea = smooth_sea();
    rfg::Parameters p;
    p.spectral = &sea;
    const rfg::FermiGas gas(nucleon, p);
    const int isign = -1;
    const double e_nu = 0.9;
    EXPECT_EQ(gas.sigma(isign, 0.1, 1e-8).value, 0.0);
    EXPECT_EQ(gas.dsigma_dQ2(gas.q2_range(isign, e_nu).hi * 1.001, isign, e_nu), 0.0);
    EXPECT_EQ(gas.d2sigma_dQ2domega(0.3, gas.omega_range(0.3, isign, e_nu).hi + 1e-6, isign, e_nu), 0.0);

    const std::vector<double> edges{0.0, 0.1, 0.4, 1.0, 2.0};
    const std::vector<double> bins = gas.sigma_in_q2qe_bins(edges, isign, e_nu);
    for (std::size_t b = 0; b + 1 < edges.size(); ++b) {
        const double want =
            integrate([&](double x) { return gas.dsigma_dQ2QE(x, isign, e_nu); }, edges[b], edges[b + 1], 1e-7);
        EXPECT_NEAR(bins[b], want, 3e-4 * want) << "bin " << b;
    }
    // Nucleons of large momenta reconstruct anywhere (E_QE's denominator
    // changes sign), so all Q2_QE are needed.
    const std::vector<double> all = gas.sigma_in_q2qe_bins({-1e12, 0.0, 1e12}, isign, e_nu);
    const double sigma = gas.sigma(isign, e_nu, 1e-9).value;
    EXPECT_NEAR(all[0] + all[1], sigma, 5e-6 * sigma);  // fixed panels in Q2: 1.8e-6

    double largest = 0.0;
    for (double c : {-0.6, 0.0, 0.5, 0.8, 0.95, 0.999})
        for (int i = 0; i <= 40; ++i) {
            const double T = (e_nu - m_mu) * i / 40;
            const double E = T + m_mu, k = std::sqrt(T * (T + 2.0 * m_mu));
            const double Q2 = 2.0 * e_nu * (E - k * c) - m_mu * m_mu, omega = e_nu - E;
            const rfg::AxialQuadratic q = gas.d2sigma_dTdcos_in_F_A(T, c, isign, e_nu);
            const double want = Q2 >= 0.0 ? 2.0 * e_nu * k * gas.d2sigma_dQ2domega(Q2, omega, isign, e_nu) : 0.0;
            largest = std::max(largest, want);
            EXPECT_NEAR(q.at(nucleon.F_A(-Q2)), want, 1e-12 * want) << T << " " << c;
            if (want == 0.0) {
                EXPECT_EQ(q.a, 0.0) << T << " " << c;
            }
        }
    EXPECT_GT(largest, 0.0);

    // Where d2sigma/dT dcos is not zero, and (a little inside their ends)
    // only there, the allowed intervals are.
    auto covers = [](const std::vector<rfg::Interval>& a, double x, double margin) {
        for (const rfg::Interval& s : a)
            if (x >= s.lo + margin && x <= s.hi - margin) return true;
        return false;
    };
    for (double c : {-0.6, 0.3, 0.9}) {
        const std::vector<rfg::Interval> a = qekit::allowed_T(gas, c, isign, e_nu);
        for (int i = 0; i <= 400; ++i) {
            const double T = (e_nu - m_mu) * i / 400;
            const bool nonzero = qekit::d2sigma_dTdcos(gas, T, c, isign, e_nu) > 0.0;
            if (nonzero) {
                EXPECT_TRUE(covers(a, T, 0.0)) << "cos " << c << " T " << T;
            }
            if (covers(a, T, 1e-9)) {
                EXPECT_TRUE(nonzero) << "cos " << c << " T " << T;
            }
        }
    }
    for (double T : {0.05, 0.3, 0.6}) {
        const std::vector<rfg::Interval> a = qekit::allowed_cos(gas, T, isign, e_nu);
        for (int i = 0; i <= 400; ++i) {
            const double c = -1.0 + 2.0 * i / 400;
            const bool nonzero = qekit::d2sigma_dTdcos(gas, T, c, isign, e_nu) > 0.0;
            if (nonzero) {
                EXPECT_TRUE(covers(a, c, 0.0)) << "T " << T << " cos " << c;
            }
            if (covers(a, c, 1e-9)) {
                EXPECT_TRUE(nonzero) << "T " << T << " cos " << c;
            }
        }
    }

    const std::vector<qekit::FluxPiece> flux{{0.4, 1.0, 1.0, 2.0}, {1.0, 1.4, 1.5, 0.5}};
    auto average = [&](bool over_cos, double fixed) {
        double num = 0.0, den = 0.0;
        for (const qekit::FluxPiece& s : flux) {
            auto phi = [&](double E) { return s.phi_lo + (s.phi_hi - s.phi_lo) * (E - s.e_lo) / (s.e_hi - s.e_lo); };
            den += 0.5 * (s.phi_lo + s.phi_hi) * (s.e_hi - s.e_lo);
            num += integrate(
                [&](double E) {
                    const double lo = over_cos ? -1.0 : 0.0, hi = over_cos ? 1.0 : std::max(0.0, E - m_mu);
                    double sum = 0.0;
                    for (int i = 0; i < 10; ++i)
                        sum += integrate(
                            [&](double x) {
                                return over_cos ? qekit::d2sigma_dTdcos(gas, fixed, x, isign, E)
                                                : qekit::d2sigma_dTdcos(gas, x, fixed, isign, E);
                            },
                            lo + (hi - lo) * i / 10, lo + (hi - lo) * (i + 1) / 10, 1e-8, 1e-11);
                    return phi(E) * sum;
                },
                s.e_lo, s.e_hi, 1e-6, 1e-11);
        }
        return num / den;
    };
    const double dT = average(true, 0.35), dcos = average(false, 0.7);
    const rfg::Integral gT = qekit::flux_averaged_dsigma_dT(gas, flux, 1.4, 0.35, isign, 1e-6);
    const rfg::Integral gc = qekit::flux_averaged_dsigma_dcos(gas, flux, 1.4, 0.7, isign, 1e-6);
    EXPECT_EQ(gT.status, 0);
    EXPECT_EQ(gc.status, 0);
    EXPECT_NEAR(gT.value, dT, 2e-6 * dT);
    EXPECT_NEAR(gc.value, dcos, 2e-6 * dcos);
}

}  // namespace
