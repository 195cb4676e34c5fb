// The Fermi gas and the free nucleon in MiniBooNE's cells of T_mu and
// cos(theta_mu) (FermiGasCells.h) against integrals done another way, and a
// fit of m_A to cells that recovers the axial mass they were made with.
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/confront/CellPredict.h"
#include "qekit/confront/FermiGasCells.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Setup.h"
#include "qekit/model/KitConstants.h"
#include "qekit/model/MuonKinematics.h"

namespace {

using namespace confront;
using namespace fit;

Dataset shipped(const char* name) {
    return load_dataset(*find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

// The free nucleon of the fits: the default model with the muon, no
// nuclear correction (the gas's nucleon).
Elastic muon_nucleon(double m_A = 1.05) {
    compute::ModelConfig c;
    c.nuclear = "one";
    c.lepton = "mu";
    c.m_l = qekit::muon_mass;
    c.m_A = m_A;
    return c.make_elastic();
}

// MiniBooNE's carbon: p_F 0.220 GeV, E_B 0.034 GeV, kappa 1.007.
rfg::Parameters carbon() {
    rfg::Parameters p;
    p.kappa = 1.007;
    return p;
}

// Composite Gauss-Legendre: `pieces` equal pieces of [a, b], 4 points each.
template <class F>
double composite(F&& f, double a, double b, int pieces) {
    static const std::unique_ptr<gsl_integration_glfixed_table, void (*)(gsl_integration_glfixed_table*)> table(
        gsl_integration_glfixed_table_alloc(4), gsl_integration_glfixed_table_free);
    double sum = 0.0;
    for (int k = 0; k < pieces; ++k) {
        const double lo = a + (b - a) * k / pieces, hi = a + (b - a) * (k + 1) / pieces;
        for (std::size_t i = 0; i < 4; ++i) {
            double x = 0.0, w = 0.0;
            gsl_integration_glfixed_point(lo, hi, i, &x, &w, table.get());
            sum += w * f(x);
        }
    }
    return sum;
}

// The brute-force cell average: energy outermost (each flux bin below 3 GeV
// in three pieces), cos in 32 pieces, T innermost over the allowed T of
// qekit::allowed_T cut to the cell, in 24 pieces; 4 Gauss-Legendre points on
// every piece.  No breakpoint inside a cell but the ends of the allowed T.
double brute_force(const rfg::FermiGas& gas, const Dataset& d, std::size_t i) {
    const CellTable& c = d.cells;
    double total = 0.0, sum = 0.0;
    for (const FluxSegment& s : d.flux.segments) {
        if (!(s.e_lo < 3.0)) continue;
        const double hi = std::min(s.e_hi, 3.0);
        // The files give the content of each bin: phi is constant on it.
        EXPECT_EQ(s.phi_lo, s.phi_hi);
        total += s.phi_lo * (hi - s.e_lo);
        sum +=
            s.phi_lo *
            composite(
                [&](double e) {
                    return composite(
                        [&](double cos) {
                            double in_t = 0.0;
                            for (const rfg::Interval& r : qekit::allowed_T(gas, cos, -1, e)) {
                                const double a = std::max(r.lo, c.t_lo[i]), b = std::min(r.hi, c.t_hi[i]);
                                if (a < b)
                                    in_t += composite(
                                        [&](double t) { return qekit::d2sigma_dTdcos(gas, t, cos, -1, e); }, a, b, 24);
                            }
                            return in_t;
                        },
                        c.cos_lo[i], c.cos_hi[i], 32);
                },
                s.e_lo, hi, 3);
    }
    return sum / (total * (c.t_hi[i] - c.t_lo[i]) * (c.cos_hi[i] - c.cos_lo[i]));
}

// Cells of the neutrino table: a backward one, one in the middle of the
// peak, one where the largest T a 3 GeV neutrino reaches cuts the cell
// (cos -0.7..-0.6, T 0.4..0.5 GeV, 1e-3 of its neighbours), the forward
// low-T cell where the Pauli bound shapes the energy spectrum, and the
// forward high-T cell where the flux's 3 GeV end cuts the energies.
TEST(FermiGasCells, AgreeWithABruteForceIntegralInEveryKindOfCell) {
    const Dataset d = shipped("miniboone2010_2d");
    const Elastic nucleon = muon_nucleon();
    const rfg::FermiGas gas(nucleon, carbon());
    const std::vector<double> cells = FermiGasCells(gas, -1, d.cells, d.flux, 3.0).evaluate();
    ASSERT_EQ(cells.size(), 137u);
    for (std::size_t i : {0u, 8u, 80u, 119u, 136u}) {
        const double expected = brute_force(gas, d, i);
        EXPECT_GT(expected, 0.0);
        EXPECT_NEAR(cells[i], expected, 1e-4 * expected)
            << "cell " << i << " cos " << d.cells.cos_lo[i] << ".." << d.cells.cos_hi[i] << " T " << d.cells.t_lo[i]
            << ".." << d.cells.t_hi[i];
    }
}

// The fit predicts through quadratics in F_A set up at one m_A: at other
// axial masses they must give what evaluating the cross-section at every
// node gives (the same nodes, so to rounding), for the gas and the free
// proton alike.
TEST(FermiGasCells, QuadraticsInTheAxialFormFactorMatchDirectEvaluation) {
    const Dataset nubar = shipped("miniboone2013_2d");
    Elastic nucleon = muon_nucleon(1.05);
    const rfg::FermiGas gas(nucleon, carbon());
    const CellRule coarse{6, 6, 2};
    FermiGasCells direct(gas, +1, nubar.cells, nubar.flux, 3.0, coarse);
    FermiGasCells quadratic(gas, +1, nubar.cells, nubar.flux, 3.0, coarse);
    FreeNucleonCells free_direct(nucleon, +1, nubar.cells, nubar.flux, 3.0);
    FreeNucleonCells free_quadratic(nucleon, +1, nubar.cells, nubar.flux, 3.0);
    quadratic.prepare_axial();
    free_quadratic.prepare_axial();
    for (double m_A : {0.6, 1.35, 2.5}) {
        nucleon.set_m_A(m_A);
        const std::vector<double> a = direct.evaluate(), b = quadratic.evaluate();
        const std::vector<double> fa = free_direct.evaluate(), fb = free_quadratic.evaluate();
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(b[i], a[i], 1e-11 * std::fabs(a[i]) + 1e-15) << "gas, m_A " << m_A << ", cell " << i;
            EXPECT_NEAR(fb[i], fa[i], 1e-11 * std::fabs(fa[i]) + 1e-15) << "free, m_A " << m_A << ", cell " << i;
        }
    }
}

// The cells at several axial masses in one pass (fermi_gas_cells_axial, the
// nodes not kept) against the kept nodes evaluated at each mass; and every
// result the same to the bit on one thread and on three.
TEST(FermiGasCells, OnePassOverAxialMassesAndThreadsGiveTheSameCells) {
    const Dataset nu = shipped("miniboone2010_2d");
    Elastic nucleon = muon_nucleon(1.05);
    const rfg::FermiGas gas(nucleon, carbon());
    const CellRule coarse{6, 4, 2};
    FermiGasCells one(gas, -1, nu.cells, nu.flux, 3.0, coarse, nullptr, 1);
    FermiGasCells three(gas, -1, nu.cells, nu.flux, 3.0, coarse, nullptr, 3);
    const std::vector<double> full_one = one.evaluate(), full_three = three.evaluate();
    one.prepare_axial();
    three.prepare_axial();
    std::vector<Elastic> axial;
    for (double m_A : {0.5, 1.05, 3.0}) {
        axial.push_back(nucleon);
        axial.back().set_m_A(m_A);
    }
    const auto swept_one = fermi_gas_cells_axial(gas, -1, nu.cells, nu.flux, 3.0, axial, coarse, 1);
    const auto swept_three = fermi_gas_cells_axial(gas, -1, nu.cells, nu.flux, 3.0, axial, coarse, 3);
    for (std::size_t i = 0; i < full_one.size(); ++i) EXPECT_EQ(full_one[i], full_three[i]) << "cell " << i;
    for (std::size_t k = 0; k < axial.size(); ++k) {
        nucleon.set_m_A(axial[k].ret_m_A());
        const std::vector<double> kept = one.evaluate(), kept_three = three.evaluate();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_NEAR(swept_one[k][i], kept[i], 1e-12 * std::fabs(kept[i]) + 1e-300) << "m_A " << axial[k].ret_m_A();
            EXPECT_EQ(kept[i], kept_three[i]);
            EXPECT_EQ(swept_one[k][i], swept_three[k][i]);
        }
    }
}

// GSL QAG (61 points) of f over [a, b] to relative tolerance rtol.
template <class F>
double integrate_qag(F&& f, double a, double b, double rtol) {
    auto call = [](double x, void* p) { return (*static_cast<F*>(p))(x); };
    gsl_function g{call, &f};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(2000);
    double result = 0.0, err = 0.0;
    const int status = gsl_integration_qag(&g, a, b, 0.0, rtol, 2000, GSL_INTEG_GAUSS61, w, &result, &err);
    gsl_integration_workspace_free(w);
    EXPECT_EQ(status, 0) << "test integral over [" << a << ", " << b << "]";
    return result;
}

// CellPredict's two-body reaction for a free nucleon: both muons of an
// angle inside a cone, and the cone's edge.
MuonTwoBody two_body_of(const Elastic& n, int isign) {
    auto muon = [&n](int i) {
        return [&n, i](double e, double cos) {
            const qekit::FreeMuons m = qekit::free_muons(n, cos, e);
            return i < m.count ? m.T[i] : std::numeric_limits<double>::quiet_NaN();
        };
    };
    return {[&n, isign](double e, double cos) { return qekit::free_dsigma_dcos_of(n, cos, isign, e, 0); }, muon(0),
            [&n, isign](double e, double cos) { return qekit::free_dsigma_dcos_of(n, cos, isign, e, 1); }, muon(1),
            [&n](double cos) {
                const qekit::FreeConeEdge edge = qekit::free_cone_edge(n, cos);
                return TwoBodyEdge{edge.e_nu, edge.T};
            }};
}

// The free proton's cells against CellPredict's adaptive two-body average
// (bisection for the energies of a cell, QAG in cos and E, to 1e-7), all 78
// antineutrino cells; and the two-body energy against free_T, its inverse.
TEST(FreeNucleonCells, AgreeWithTheAdaptiveTwoBodyAverage) {
    const Dataset nubar = shipped("miniboone2013_2d");
    const Elastic proton = muon_nucleon(1.05);
    const std::vector<double> fixed = FreeNucleonCells(proton, +1, nubar.cells, nubar.flux, 3.0).evaluate();
    const MuonTwoBody two_body = two_body_of(proton, +1);
    CellOptions options;
    options.rtol = 1e-7;
    options.e_max = 3.0;
    const std::vector<double> adaptive = cell_averages(nubar.cells, nubar.flux, two_body, options);
    for (std::size_t i = 0; i < fixed.size(); ++i) EXPECT_NEAR(fixed[i], adaptive[i], 1e-4 * adaptive[i]) << i;
    for (double e : {0.3, 0.8, 2.5})
        for (double cos : {-0.95, 0.0, 0.7, 1.0}) {
            const double T = qekit::free_T(proton, cos, e);
            EXPECT_NEAR(two_body_e_nu(T, cos, qekit::muon_mass, qekit::m_P), e, 1e-12 * e);
        }
    // No neutrino gives a backward muon more than about M/2 of energy.
    EXPECT_TRUE(std::isinf(two_body_e_nu(0.9, -1.0, qekit::muon_mass, qekit::m_P)));
}

// Where the lab angles fill a cone (the tau above its threshold of 3.458 GeV;
// the muon below 0.1124 GeV) each angle has two muons, the slower one in
// the cells of low T.  Cells tiling the whole (T, cos) plane, cut through
// the cone and along its edge, add up (value x area) to the flux average
// of sigma, an accurate integral of dsigma/dq2 over Elastic's q2 range
// folded with the flux: the fixed rules of FreeNucleonCells and the
// adaptive CellPredict alike.  Missing the slower muon loses its share
// (up to ~40% for the tau at 3.5 GeV).
TEST(FreeNucleonCells, CellsThroughTheConeAddUpToTheFluxAveragedSigma) {
    struct Case {
        double m, e_lo, e_hi;  // lepton mass, flux range, GeV
        std::vector<double> t_edges, cos_edges;
    };
    const std::vector<Case> cases{
        {qekit::tau_mass, 3.46, 4.2, {0.0, 0.7, 0.9, 1.0, 1.1, 1.3, 1.7, 2.5}, {-1.0, 0.9, 0.97, 0.99, 0.999, 1.0}},
        {qekit::muon_mass, 0.1117, 0.1124, {0.0, 2e-4, 5e-4, 1e-3, 2e-3, 3e-3}, {-1.0, 0.0, 0.5, 0.8, 0.95, 1.0}}};
    for (const Case& k : cases) {
        compute::ModelConfig config;
        config.nuclear = "one";
        config.m_l = k.m;
        config.gep = config.gmp = config.gmn = "dipole";
        config.m_A = 1.05;
        config.g_A = -1.2723;
        const Elastic n = config.make_elastic();
        Flux flux;
        flux.segments.push_back({k.e_lo, 0.5 * (k.e_lo + k.e_hi), 1.0, 2.0});
        flux.segments.push_back({0.5 * (k.e_lo + k.e_hi), k.e_hi, 2.0, 0.5});
        CellTable cells;
        for (std::size_t i = 0; i + 1 < k.t_edges.size(); ++i)
            for (std::size_t j = 0; j + 1 < k.cos_edges.size(); ++j) {
                cells.t_lo.push_back(k.t_edges[i]);
                cells.t_hi.push_back(k.t_edges[i + 1]);
                cells.cos_lo.push_back(k.cos_edges[j]);
                cells.cos_hi.push_back(k.cos_edges[j + 1]);
                cells.value.push_back(1.0);
                cells.error.push_back(1.0);
            }
        auto sigma = [&](double e) {
            return integrate_qag([&](double q2) { return n.dsigma_dq2(q2, -1, e); }, n.q2_max(e), n.q2_min(e), 1e-11);
        };
        double num = 0.0;
        for (const FluxSegment& s : flux.segments) {
            auto phi = [&](double e) { return s.phi_lo + (s.phi_hi - s.phi_lo) * (e - s.e_lo) / (s.e_hi - s.e_lo); };
            num += integrate_qag([&](double e) { return phi(e) * sigma(e); }, s.e_lo, s.e_hi, 1e-10);
        }
        const double expected = num / flux.total();
        auto area_sum = [&](const std::vector<double>& v) {
            double sum = 0.0;
            for (std::size_t i = 0; i < v.size(); ++i)
                sum += v[i] * (cells.t_hi[i] - cells.t_lo[i]) * (cells.cos_hi[i] - cells.cos_lo[i]);
            return sum;
        };
        const double fixed = area_sum(FreeNucleonCells(n, -1, cells, flux, k.e_hi).evaluate());
        EXPECT_NEAR(fixed, expected, 1e-4 * expected) << k.m;
        CellOptions options;
        options.rtol = 1e-6;
        options.e_max = k.e_hi;
        const double adaptive = area_sum(cell_averages(cells, flux, two_body_of(n, -1), options));
        EXPECT_NEAR(adaptive, expected, 1e-5 * expected) << k.m;
    }
}

// Cells made with the gas at m_A = 1.2 GeV (errors 10%): the fit, started
// at 1.05 GeV, returns m_A = 1.2 GeV with lambda = 1 and chi2 = 0 (the exact
// minimum: every residual and the pull vanish there), over 137 - 1 degrees
// of freedom.
TEST(FermiGasCellFit, RecoversTheAxialMassOfItsPseudoData) {
    Dataset d = shipped("miniboone2010_2d");
    compute::ModelConfig config;
    config.nuclear = "rfg";
    config.gas = carbon();
    config.lepton = "mu";
    config.m_l = qekit::muon_mass;
    config.m_A = 1.2;
    const Elastic nucleon = config.make_elastic();
    const rfg::FermiGas gas(nucleon, config.gas);
    const std::vector<double> p = FermiGasCells(gas, -1, d.cells, d.flux, 3.0).evaluate();
    for (std::size_t i = 0; i < p.size(); ++i) {
        d.cells.value[i] = p[i];
        d.cells.error[i] = 0.1 * p[i];
    }
    config.m_A = 1.05;  // the start
    const fit::ParameterSet parameters = fit_parameters({"m_A"}, 1.05);
    Fitter fitter({{&d, fermi_gas_model(config, d, 0)}}, parameters);
    const FitResult r = fitter.fit(false);
    EXPECT_NEAR(r.parameters[0].value, 1.2, 1e-3);
    EXPECT_NEAR(r.terms[0].norm, 1.0, 1e-5);
    EXPECT_LT(r.chi2, 1e-6);
    EXPECT_EQ(r.ndf, 136);
}

}  // namespace
