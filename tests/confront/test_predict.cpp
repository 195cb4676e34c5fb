// Flux-folded, bin-integrated predictions against closed forms, an identity
// of the flux average, an independent quadrature of the free-nucleon model,
// and the muon phase space checked point by point.
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "Datasets.h"
#include "FreeNucleon.h"
#include "Predict.h"

namespace {

using namespace confront;

constexpr double muon = 0.1056583755;  // GeV, PDG 2024

Dataset shipped(const char* name) {
    return load_dataset(*find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

Flux flux_of(const char* text, FluxForm form) {
    std::istringstream in(text);
    return read_flux(in, "test", form);
}

Binned bins_of(std::vector<double> lo, std::vector<double> hi) {
    Binned b;
    b.lo = std::move(lo);
    b.hi = std::move(hi);
    b.value.assign(b.lo.size(), 1.0);
    b.error.assign(b.lo.size(), 1.0);
    return b;
}

// A toy reaction: Q2 allowed up to E (GeV^2 per GeV), dsigma/dQ2 = Q2/E^2,
// i.e. the energy form c0 = Q2.
CrossSection toy(bool with_energy_form) {
    CrossSection xs;
    xs.dsigma = [](double q2, double e) { return q2 <= e ? q2 / (e * e) : 0.0; };
    xs.range = [](double e) { return Q2Range{0.0, e}; };
    if (with_energy_form) xs.energy_form = [](double q2, double) { return EnergyForm{q2, 0.0, 0.0}; };
    return xs;
}

// With phi = 2/GeV on [0.5, 1] and 3/GeV on [1, 2] GeV,
// H(Q2) = sum rho Q2 (1/max(a, Q2) - 1/b): 3.5 Q2 below 0.5, 2 - Q2/2 up to 1,
// 3 - 1.5 Q2 up to 2, zero above.  G is its antiderivative.
double toy_G(double x) {
    auto g1 = [](double t) { return 1.75 * t * t; };
    auto g2 = [&](double t) { return g1(0.5) + 2.0 * (t - 0.5) - 0.25 * (t * t - 0.25); };
    auto g3 = [&](double t) { return g2(1.0) + 3.0 * (t - 1.0) - 0.75 * (t * t - 1.0); };
    if (x <= 0.5) return g1(x);
    if (x <= 1.0) return g2(x);
    if (x <= 2.0) return g3(x);
    return g3(2.0);
}

TEST(Predict, BinIntegralsOfAToyEqualTheClosedForm) {
    const Flux flux = flux_of("0.5 1.0 1\n1.0 2.0 3\n", FluxForm::content_per_bin);
    const Binned bins = bins_of({0.2, 0.7, 1.6}, {0.7, 1.6, 2.5});
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "energy form" : "adaptive energy integral");
        const std::vector<double> got = bin_integrals(toy(closed), flux, bins, MuonCuts{});
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const double expected = toy_G(bins.hi[i]) - toy_G(bins.lo[i]);
            EXPECT_NEAR(got[i], expected, 1e-9 * expected) << "bin " << i;
        }
    }
}

// A cross-section constant over all Q2 and E averages to itself, whatever
// the flux and the bins: the flux average divides by the flux integral and
// by the bin width.
TEST(Predict, FluxAverageOfAConstantIsTheConstant) {
    CrossSection xs;
    xs.dsigma = [](double, double) { return 0.37; };
    xs.range = [](double) { return Q2Range{0.0, 1e3}; };
    DatasetInfo info = *find_dataset("minerva2023");
    info.cuts = MuonCuts{};
    for (const char* name : {"minerva2023", "miniboone2010"}) {
        SCOPED_TRACE(name);
        Dataset d = shipped(name);
        d.info = &info;
        for (double p : predict(d, xs)) EXPECT_NEAR(p, 0.37, 1e-9);
    }
}

// Threshold energy of Q2 for the free nucleon by bisection of the model's
// own range (test's own code).
double threshold(const Elastic& m, double q2) {
    double lo = m.e_min(), hi = 100.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        const bool allowed = -m.q2_max(mid) >= q2 && -m.q2_min(mid) <= q2;
        (allowed ? hi : lo) = mid;
    }
    return hi;
}

// Fixed-order Gauss-Legendre on many subintervals: an independent
// quadrature of integral_bin dQ2 sum_j rho_j integral_{E_j}^{E_j+1} dsigma dE.
double independent(const Elastic& m, int isign, const Flux& flux, double lo, double hi) {
    gsl_integration_glfixed_table* t = gsl_integration_glfixed_table_alloc(8);
    const int pieces = 60;
    double sum = 0.0;
    for (int k = 0; k < pieces; ++k) {
        const double a = lo + (hi - lo) * k / pieces, b = lo + (hi - lo) * (k + 1) / pieces;
        for (std::size_t i = 0; i < 8; ++i) {
            double q2 = 0.0, wq = 0.0;
            gsl_integration_glfixed_point(a, b, i, &q2, &wq, t);
            const double e_thr = threshold(m, q2);
            double h = 0.0;
            for (const FluxSegment& s : flux.segments) {
                const double e0 = std::max(s.e_lo, e_thr), e1 = s.e_hi;
                if (!(e0 < e1)) continue;
                for (std::size_t j = 0; j < 8; ++j) {
                    double e = 0.0, we = 0.0;
                    gsl_integration_glfixed_point(e0, e1, j, &e, &we, t);
                    h += we * flux.density(e) * m.dsigma_dq2(-q2, isign, e);
                }
            }
            sum += wq * h;
        }
    }
    gsl_integration_glfixed_table_free(t);
    return sum;
}

TEST(Predict, FreeNucleonBinsEqualAnIndependentQuadrature) {
    const Dataset anl = shipped("anl1982");
    const Elastic model("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, muon, 1.0);
    const std::vector<double> got = bin_integrals(free_nucleon(model, -1), anl.flux, anl.data, MuonCuts{});
    for (std::size_t i : {0, 9, 30, 47}) {
        const double expected = independent(model, -1, anl.flux, anl.data.lo[i], anl.data.hi[i]);
        EXPECT_NEAR(got[i], expected, 2e-6 * expected) << "bin " << i;
    }
}

// The closed-form energy integral with the muon phase space, against the
// adaptive energy integral of the same dsigma (antineutrino on hydrogen).
TEST(Predict, EnergyFormAgreesWithAdaptiveEnergyIntegralInsideTheCuts) {
    const Dataset h = shipped("minerva2023");
    const Elastic model("one", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, muon, 1.0);
    const CrossSection xs = free_nucleon(model, +1);
    const std::vector<double> closed = predict(h, xs);
    PredictOptions adaptive;
    adaptive.use_energy_form = false;
    const std::vector<double> direct = predict(h, xs, adaptive);
    for (std::size_t i = 0; i < closed.size(); ++i) EXPECT_NEAR(closed[i], direct[i], 1e-6 * direct[i]) << i;
}

// Every energy the window admits gives a muon inside the phase space, every
// other (allowed) energy a muon outside, from the two-body kinematics of a
// nucleon at rest: E_mu = E - Q2/(2M), cos(theta) from Q2 = 2E(E_mu - p cos) - m^2.
TEST(Predict, MuonWindowHoldsExactlyTheMuonsInsideTheCuts) {
    const MuonCuts cuts{true, 20.0, 1.5, 20.0};
    const double M = m_P;
    const Elastic model("one", "dipole", "zero", "dipole", "dipole", 1.0, -1.23, muon, 1.0);
    for (double q2 : {0.0125, 0.05, 0.3, 1.0, 3.0, 5.9}) {
        const EnergyWindow w = muon_window(cuts, q2, M, muon, 30.0);
        ASSERT_LT(w.lo, w.hi) << q2;
        const double e_thr = threshold(model, q2);
        for (double e = e_thr * 1.0001; e < 30.0; e *= 1.01) {
            const double e_mu = e - q2 / (2.0 * M);
            const double p = std::sqrt(e_mu * e_mu - muon * muon);
            const double cos_theta = (2.0 * e * e_mu - muon * muon - q2) / (2.0 * e * p);
            const bool inside = p > 1.5 && p < 20.0 && cos_theta > std::cos(20.0 * (3.141592653589793 / 180.0));
            const bool admitted = e > w.lo && e < w.hi;
            // Points within 1e-9 of an edge are not judged.
            if (std::fabs(e - w.lo) > 1e-9 && std::fabs(e - w.hi) > 1e-9) {
                EXPECT_EQ(inside, admitted) << q2 << " " << e;
            }
        }
    }
}

}  // namespace
