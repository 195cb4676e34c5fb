// Flux-and-cell averages of a measurement in T_mu and cos(theta_mu), checked
// on toy models whose integrals are known: a d2sigma/dT dcos spread between
// two kinematic edges that cut the cells, and a two-body reaction with a
// threshold.  The references integrate piece by piece between breakpoints
// worked out by hand (where an edge crosses a cell edge, a flux edge, the
// threshold or E_max), with fixed Gauss-Legendre rules that are exact or
// accurate to ~1e-14 on the smooth pieces, so that they share nothing with
// the adaptive rules under test.  Also: MiniBooNE's CH2 mixture per proton,
// and the chi2 of a table with its normalisation pulled against a
// brute-force minimisation over lambda.
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/confront/CellPredict.h"
#include "qekit/confront/Chi2.h"
#include "qekit/confront/Datasets.h"

namespace {

using namespace confront;

const double nan = std::numeric_limits<double>::quiet_NaN();

// integral_a^b f by the n-point Gauss-Legendre rule (GSL's fixed tables).
double gauss_legendre(const std::function<double(double)>& f, double a, double b, int n = 20) {
    const std::unique_ptr<gsl_integration_glfixed_table, void (*)(gsl_integration_glfixed_table*)> table(
        gsl_integration_glfixed_table_alloc(static_cast<std::size_t>(n)), gsl_integration_glfixed_table_free);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double x = 0.0, w = 0.0;
        gsl_integration_glfixed_point(a, b, static_cast<std::size_t>(i), &x, &w, table.get());
        sum += w * f(x);
    }
    return sum;
}

// integral_a^b f, split at the breakpoints that lie inside.
double by_pieces(const std::function<double(double)>& f, double a, double b, std::vector<double> breaks, int n = 20) {
    breaks.push_back(a);
    breaks.push_back(b);
    std::sort(breaks.begin(), breaks.end());
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double lo = std::max(a, breaks[k]), hi = std::min(b, breaks[k + 1]);
        if (lo < hi) sum += gauss_legendre(f, lo, hi, n);
    }
    return sum;
}

// A flux of three segments: flat, falling linearly, flat; the last one
// crosses E_max = 3 GeV, above which nothing counts.
Flux toy_flux() {
    Flux f;
    f.segments = {{0.2, 0.6, 2.0, 2.0}, {0.6, 1.4, 3.0, 1.0}, {1.4, 3.4, 0.5, 0.5}};
    return f;
}
constexpr double e_max = 3.0;
// Phi = 2 x 0.4 + (3 + 1)/2 x 0.8 + 0.5 x 1.6 below E_max.
constexpr double phi_total = 3.2;
const std::vector<double> flux_edges{0.2, 0.6, 1.4, e_max};
double toy_phi(double e) {
    if (e < 0.2 || e > e_max) return 0.0;
    if (e < 0.6) return 2.0;
    if (e < 1.4) return 3.0 - 2.5 * (e - 0.6);
    return 0.5;
}

CellTable toy_cells() {
    CellTable c;
    const double rows[][4] = {
        {-1.0, -0.9, 0.2, 0.3},  // backward, beyond the edge at every E <= 3 GeV
        {-0.6, -0.5, 0.2, 0.3},  // backward, low T: the upper edge cuts it
        {-0.2, -0.1, 0.3, 0.4},  //
        {0.0, 0.1, 0.5, 0.7},    //
        {0.8, 0.9, 0.2, 0.3},    // forward, low T: the lower edge cuts it at high E
        {0.9, 1.0, 1.0, 1.2},    // forward, high T: reached only at the top of the flux
        {0.5, 0.9, 0.3, 0.8},    // a large cell
    };
    for (const auto& r : rows) {
        c.cos_lo.push_back(r[0]);
        c.cos_hi.push_back(r[1]);
        c.t_lo.push_back(r[2]);
        c.t_hi.push_back(r[3]);
        c.value.push_back(1.0);
        c.error.push_back(1.0);
    }
    return c;
}

// Toy nucleus: d2sigma = E T (1 + cos) between the edges u/4 <= T <= u,
// u = E (1 + cos)/2.  With v = 1 + cos the T integral over a cell is
//   (E v / 2) [A^2 - B^2]_+,  A = min(T_hi, E v/2),  B = max(T_lo, E v/8),
// a cubic in v between the v at which E v/2 or E v/8 meets T_lo or T_hi.
double toy_spread_reference(const CellTable& c, std::size_t i) {
    const double t_lo = c.t_lo[i], t_hi = c.t_hi[i], v_lo = 1.0 + c.cos_lo[i], v_hi = 1.0 + c.cos_hi[i];
    const auto over_cell = [&](double e) {
        const auto integrand = [&](double v) {
            const double a = std::min(t_hi, e * v / 2.0), b = std::max(t_lo, e * v / 8.0);
            return a > b ? e * v / 2.0 * (a * a - b * b) : 0.0;
        };
        std::vector<double> breaks;
        for (double t : {t_lo, t_hi}) {
            breaks.push_back(2.0 * t / e);
            breaks.push_back(8.0 * t / e);
        }
        return by_pieces(integrand, v_lo, v_hi, breaks, 8);  // exact for cubics
    };
    // Over E the cell integral changes form where those v meet the cell's v edges.
    std::vector<double> breaks = flux_edges;
    for (double t : {t_lo, t_hi})
        for (double v : {v_lo, v_hi})
            if (v > 0.0) {
                breaks.push_back(2.0 * t / v);
                breaks.push_back(8.0 * t / v);
            }
    const double integral = by_pieces([&](double e) { return toy_phi(e) * over_cell(e); }, 0.2, e_max, breaks);
    return integral / (phi_total * (t_hi - t_lo) * (v_hi - v_lo));
}

TEST(CellPredict, SpreadModelAgainstIntegralsBetweenTheEdges) {
    const MuonDoubleDifferential model{[](double e, double t, double cos) { return e * t * (1.0 + cos); },
                                       [](double e, double cos) {
                                           return TRange{e * (1.0 + cos) / 8.0, e * (1.0 + cos) / 2.0};
                                       }};
    const CellTable cells = toy_cells();
    const std::vector<double> p = cell_averages(cells, toy_flux(), model, {1e-5, e_max});
    ASSERT_EQ(p.size(), cells.size());
    EXPECT_EQ(p[0], 0.0);  // E (1 + cos)/2 <= 0.15 GeV < T_lo
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const double expected = toy_spread_reference(cells, i);
        EXPECT_GT(expected, 0.0) << i;
        EXPECT_NEAR(p[i], expected, 1e-5 * expected) << "cell " << i;
    }
}

// Toy two-body reaction: dsigma/dcos = E (1 + cos^2), T = E (3 + cos)/4 - 0.05
// above the threshold E = 0.3 GeV, where T = 0.075 (3 + cos) - 0.05 is 0.1 to
// 0.25 GeV: forward cells at T_lo = 0.2 start at the threshold rather than
// where T = T_lo.  In a
// cell's T range E runs over [4 (T_lo + 0.05)/(3 + cos), 4 (T_hi + 0.05)/(3 + cos)],
// and integral phi E dE is closed on each linear flux segment.
constexpr double toy_threshold = 0.3;

// A toy two-body kinematics: T(E, cos) above the threshold, the energy
// e_of(T, cos) at which the muon has T (+infinity when none has), and the
// cos at which the muon from energy E has T.
struct ToyKinematics {
    std::function<double(double e, double cos)> t_of;
    std::function<double(double t, double cos)> e_of;
    std::function<double(double t, double e)> cos_at;
};

// T = E (3 + cos)/4 - 0.05.
const ToyKinematics linear{[](double e, double cos) { return e < toy_threshold ? nan : e * (3.0 + cos) / 4.0 - 0.05; },
                           [](double t, double cos) { return 4.0 * (t + 0.05) / (3.0 + cos); },
                           [](double t, double e) { return 4.0 * (t + 0.05) / e - 3.0; }};

// Elastic scattering off a mass M at rest with the muon's mass m left out of
// the kinematics but taken off its energy: E_mu = E M / (M + E (1 - cos)),
// T = E_mu - m.  Then E = E_mu M / (M - E_mu (1 - cos)) and
// cos = 1 - M (1/E_mu - 1/E).
constexpr double toy_m_big = 0.94, toy_m_small = 0.1;  // GeV
const ToyKinematics elastic{[](double e, double cos) {
                                return e < toy_threshold ? nan
                                                         : e * toy_m_big / (toy_m_big + e * (1.0 - cos)) - toy_m_small;
                            },
                            [](double t, double cos) {
                                const double e_mu = t + toy_m_small, d = toy_m_big - e_mu * (1.0 - cos);
                                return d > 0.0 ? e_mu * toy_m_big / d : std::numeric_limits<double>::infinity();
                            },
                            [](double t, double e) { return 1.0 - toy_m_big * (1.0 / (t + toy_m_small) - 1.0 / e); }};

// Flux-and-cell average of dsigma/dcos = E (1 + cos^2) with the muon's T given
// by `k`: in the cell's T range E runs over [e_of(T_lo), e_of(T_hi)] (T rises
// with E), and integral phi E dE is closed on each linear flux segment.
double toy_two_body_reference(const ToyKinematics& k, const CellTable& c, std::size_t i, const Flux& flux = toy_flux(),
                              double top = e_max) {
    const double t_lo = c.t_lo[i], t_hi = c.t_hi[i];
    double phi = 0.0;  // Phi below E_max
    for (const FluxSegment& s : flux.segments) {
        const double b = std::min(s.e_hi, top);
        if (s.e_lo < b)
            phi += (s.phi_lo + (s.phi_hi - s.phi_lo) * (b - s.e_lo) / (s.e_hi - s.e_lo) / 2.0) * (b - s.e_lo);
    }
    const auto over_e = [&](double cos) {
        const double e_lo = k.e_of(t_lo, cos), e_hi = k.e_of(t_hi, cos);
        double sum = 0.0;
        for (const FluxSegment& s : flux.segments) {
            const double a = std::max({e_lo, s.e_lo, toy_threshold}), b = std::min({e_hi, s.e_hi, top});
            if (!(a < b)) continue;
            const double slope = (s.phi_hi - s.phi_lo) / (s.e_hi - s.e_lo), at0 = s.phi_lo - slope * s.e_lo;
            // integral (at0 + slope E) E dE
            sum += at0 * (b * b - a * a) / 2.0 + slope * (b * b * b - a * a * a) / 3.0;
        }
        return (1.0 + cos * cos) * sum;
    };
    // The integrand over cos has a kink where the cell's energies cross a flux
    // edge, the threshold or E_max.
    std::vector<double> energies{top, toy_threshold};
    for (const FluxSegment& s : flux.segments) {
        energies.push_back(s.e_lo);
        energies.push_back(s.e_hi);
    }
    std::vector<double> breaks;
    for (double t : {t_lo, t_hi})
        for (double e : energies)
            if (e > 0.0) breaks.push_back(k.cos_at(t, e));
    const double integral = by_pieces(over_e, c.cos_lo[i], c.cos_hi[i], breaks);
    return integral / (phi * (t_hi - t_lo) * (c.cos_hi[i] - c.cos_lo[i]));
}

TEST(CellPredict, TwoBodyAgainstClosedEnergyIntegrals) {
    const auto dsigma_dcos = [](double e, double cos) { return e * (1.0 + cos * cos); };
    const MuonTwoBody model{dsigma_dcos, linear.t_of};
    const CellTable cells = toy_cells();
    const std::vector<double> p = cell_averages(cells, toy_flux(), model, {1e-5, e_max});
    ASSERT_EQ(p.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double expected = toy_two_body_reference(linear, cells, i);
        EXPECT_GT(expected, 0.0) << i;
        EXPECT_NEAR(p[i], expected, 1e-5 * expected) << "cell " << i;
    }
    // The threshold inside a cell: for 0.9 < cos < 1 the muon starts at T = 0.2425
    // to 0.25 GeV, inside [0.19, 0.25]; a cell wholly below that gets nothing.
    CellTable edge;
    edge.cos_lo = {0.9, 0.9};
    edge.cos_hi = {1.0, 1.0};
    edge.t_lo = {0.19, 0.1};
    edge.t_hi = {0.25, 0.15};
    edge.value = edge.error = {1.0, 1.0};
    const std::vector<double> q = cell_averages(edge, toy_flux(), model, {1e-5, e_max});
    ASSERT_EQ(q.size(), 2u);
    EXPECT_NEAR(q[0], toy_two_body_reference(linear, edge, 0), 1e-5 * toy_two_body_reference(linear, edge, 0));
    EXPECT_EQ(q[1], 0.0);

    // MiniBooNE's cells and flux, 50 MeV bins, with elastic kinematics: a
    // cell's energies cross many flux edges, each a kink of the integrand
    // over cos, and backward cells at high T are out of reach.
    const Dataset d =
        load_dataset(*find_dataset("miniboone2010_2d"), std::string(QEKIT_NEUTRINO_DIR) + "/miniboone2010_2d");
    const std::vector<double> m = cell_averages(d.cells, d.flux, MuonTwoBody{dsigma_dcos, elastic.t_of}, {1e-5, e_max});
    ASSERT_EQ(m.size(), d.cells.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double expected = toy_two_body_reference(elastic, d.cells, i, d.flux, e_max);
        EXPECT_NEAR(m[i], expected, 1e-5 * expected) << "cell " << i;
    }
}

// A model that returns NaN, or a flux with nothing below E_max, is refused
// with a message naming the cell or the flux; never a NaN prediction.
TEST(CellPredict, BadModelOrFluxIsNamed) {
    const CellTable cells = toy_cells();
    const MuonDoubleDifferential broken{[](double, double t, double) { return t > 0.25 ? nan : 1.0; },
                                        [](double, double) {
                                            return TRange{0.0, 5.0};
                                        }};
    try {
        cell_averages(cells, toy_flux(), broken, {1e-5, e_max});
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cell 1 (cos [-1, -0.9], T [0.2, 0.3] GeV): d2sigma/dT dcos is nan");
    }
    const MuonTwoBody two_body{[](double, double) { return nan; }, linear.t_of};
    EXPECT_THROW(cell_averages(cells, toy_flux(), two_body, {1e-5, e_max}), std::runtime_error);
    try {
        cell_averages(cells, toy_flux(), two_body, {1e-5, 0.1});
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "the flux below 0.1 GeV integrates to 0");
    }
}

// CH2 per proton: 6 protons bound in carbon, 2 free in hydrogen.
TEST(CellPredict, PerProtonOfCh2) {
    const std::vector<double> mix = per_proton_of_ch2({1.0, 2.0, 0.0}, {3.0, 5.0, 4.0});
    EXPECT_EQ(mix, (std::vector<double>{1.5, 2.75, 1.0}));
    EXPECT_THROW(per_proton_of_ch2({1.0}, {1.0, 2.0}), std::invalid_argument);
}

// The chi2 of each shipped table for a prediction of a different shape and
// size, against its minimum over lambda found without the closed form: the
// zero of the slope of chi2(lambda) (central differences, exact for a
// parabola up to rounding), by bisection.
TEST(CellPredict, TableChi2ProfilesLambdaAsABruteForceMinimum) {
    for (const auto& [name, sigma_norm] :
         {std::pair<const char*, double>{"miniboone2010_2d", 0.107}, {"miniboone2013_2d", 0.130}}) {
        SCOPED_TRACE(name);
        const Dataset d = load_dataset(*find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
        const CellTable& c = d.cells;
        std::vector<double> p;
        for (std::size_t i = 0; i < c.size(); ++i)
            p.push_back(c.value[i] * (1.25 + 0.3 * c.cos_lo[i] - 0.2 * c.t_lo[i]) + 0.5 * c.error[i]);
        const auto chi2_at = [&](double lambda) {
            double s = (lambda - 1.0) * (lambda - 1.0) / (sigma_norm * sigma_norm);
            for (std::size_t i = 0; i < c.size(); ++i) s += std::pow((c.value[i] - lambda * p[i]) / c.error[i], 2);
            return s;
        };
        const auto slope = [&](double lambda) {
            const double h = 1e-3;
            return (chi2_at(lambda + h) - chi2_at(lambda - h)) / (2.0 * h);
        };
        double lo = 0.0, hi = 3.0;
        ASSERT_LT(slope(lo), 0.0);
        ASSERT_GT(slope(hi), 0.0);
        for (int k = 0; k < 200 && hi - lo > 1e-15; ++k) (slope(0.5 * (lo + hi)) < 0.0 ? lo : hi) = 0.5 * (lo + hi);
        const double lambda = 0.5 * (lo + hi);
        const Chi2Result r = DatasetChi2(d)(p);
        EXPECT_NEAR(r.norm, lambda, 1e-10);
        EXPECT_NEAR(r.chi2, chi2_at(lambda), 1e-10 * chi2_at(lambda));
        EXPECT_GT(std::fabs(lambda - 1.0), 0.05);  // the pull and the data both matter
    }
}

}  // namespace
