// Flux-folded, bin-integrated predictions against closed forms, an identity
// of the flux average, an independent quadrature of the free-nucleon model,
// and the muon phase space checked point by point.
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "qekit/confront/Datasets.h"
#include "qekit/confront/FreeNucleon.h"
#include "qekit/confront/Predict.h"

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
// The threshold energy of a Q2 is where the top of the allowed range reaches
// it: Q2_max(E) = 2 (E - 1 GeV) reaches 1 GeV^2 at E = 1.5 GeV.  A range that
// is not finite inside the bracket stops Brent's solver; that is an error
// reaching the caller, not the end of the bracket returned as the threshold.
TEST(Predict, ThresholdRootAndItsFailure) {
    CrossSection xs;
    xs.e_threshold = 1.0;
    xs.range = [](double e) { return Q2Range{0.0, 2.0 * (e - 1.0)}; };
    EXPECT_NEAR(threshold_for(xs, 1.0, 3.0), 1.5, 1e-12);
    xs.range = [](double e) {
        const bool defined = e < 1.0001 || e > 2.9999;
        return Q2Range{0.0, defined ? 2.0 * (e - 1.0) : std::nan("")};
    };
    EXPECT_THROW(threshold_for(xs, 1.0, 3.0), std::runtime_error);
}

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

// The FNAL flux file as the test reads it: rows E_low E_high density per GeV.
struct DensityBin {
    double lo, hi, phi;
};
std::vector<DensityBin> density_file(const std::string& path) {
    std::ifstream in(path);
    std::vector<DensityBin> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        DensityBin b{};
        if (row >> b.lo >> b.hi >> b.phi) out.push_back(b);
    }
    return out;
}

// integral_bin dQ2 sum_j phi_j integral_{E_j}^{E_j+1} dsigma/dQ2 dE with phi_j
// the file's density, constant on its bin: nested GSL adaptive rules
// (31-point Gauss-Kronrod, relative tolerance 1e-12), the E integral from the
// test's own threshold.
double density_integral(const Elastic& m, const std::vector<DensityBin>& flux, double lo, double hi) {
    struct Args {
        const Elastic* m;
        const std::vector<DensityBin>* flux;
        double q2;
        gsl_integration_workspace* inner;
    };
    gsl_integration_workspace* outer = gsl_integration_workspace_alloc(200);
    Args args{&m, &flux, 0.0, gsl_integration_workspace_alloc(200)};
    gsl_function h{[](double q2, void* p) {
                       auto* a = static_cast<Args*>(p);
                       a->q2 = q2;
                       gsl_function f{[](double e, void* pp) {
                                          auto* b = static_cast<Args*>(pp);
                                          return b->m->dsigma_dq2(-b->q2, -1, e);
                                      },
                                      p};
                       const double e_thr = threshold(*a->m, q2);
                       double sum = 0.0;
                       for (const DensityBin& bin : *a->flux) {
                           const double e0 = std::max(bin.lo, e_thr);
                           if (!(e0 < bin.hi)) continue;
                           double result = 0.0, err = 0.0;
                           gsl_integration_qag(&f, e0, bin.hi, 0.0, 1e-12, 200, GSL_INTEG_GAUSS31, a->inner, &result,
                                               &err);
                           sum += bin.phi * result;
                       }
                       return sum;
                   },
                   &args};
    double result = 0.0, err = 0.0;
    gsl_integration_qag(&h, lo, hi, 0.0, 1e-12, 200, GSL_INTEG_GAUSS31, outer, &result, &err);
    gsl_integration_workspace_free(args.inner);
    gsl_integration_workspace_free(outer);
    return result;
}

// The FNAL prediction folds the flux file's density as it stands: every bin
// checked equals the test's own integral of the density to 1e-9 (both
// integrals are good to ~1e-12).  The same file taken as a content per bin
// (the density divided by the width once more) weights the narrow bins up:
// it lowers the mean energy from 34.5 to 34.3 GeV, which changes the Q2
// shape by ~8e-4, far beyond that agreement, although dsigma/dQ2 hardly
// depends on E at these energies.
TEST(Predict, FnalBinsEqualAnIndependentIntegralOfTheDensityFlux) {
    const Dataset fnal = shipped("fnal1983");
    const std::string flux_path = std::string(QEKIT_NEUTRINO_DIR) + "/fnal1983/" + fnal.info->flux_file;
    const std::vector<DensityBin> flux = density_file(flux_path);
    ASSERT_EQ(flux.size(), 100u);
    const Elastic model("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, muon, 1.0);
    PredictOptions accurate;
    accurate.rtol = 1e-11;
    const std::vector<double> got = predict(fnal, free_nucleon(model, -1), accurate);
    Dataset as_content = fnal;
    as_content.flux = read_flux_file(flux_path, FluxForm::content_per_bin);
    const std::vector<double> wrong = predict(as_content, free_nucleon(model, -1), accurate);
    ASSERT_EQ(got.size(), 30u);
    double expected_first = 0.0, worst_wrong_shape = 0.0;
    for (std::size_t i : {0, 1, 5, 14, 28, 29}) {
        const double expected = density_integral(model, flux, fnal.data.lo[i], fnal.data.hi[i]);
        EXPECT_NEAR(got[i] / expected, 1.0, 1e-9) << "bin " << i;
        if (i == 0) expected_first = expected;
        // Shape: each bin relative to the first, whatever the normalisation.
        const double wrong_shape = (wrong[i] / wrong[0]) / (expected / expected_first);
        worst_wrong_shape = std::max(worst_wrong_shape, std::fabs(wrong_shape - 1.0));
    }
    // The reading matters, but little for the shape: at 10-200 GeV dsigma/dQ2
    // hardly depends on E_nu.
    EXPECT_GT(worst_wrong_shape, 1e-4);
    EXPECT_LT(worst_wrong_shape, 2e-3);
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
    const double M = qekit::m_P;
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

// A flux of n linear pieces through points of phi(E) spaced evenly in E on
// [lo, hi] (density per GeV).
template <class Phi>
Flux curve(Phi phi, double lo, double hi, int n) {
    Flux flux;
    for (int i = 0; i < n; ++i) {
        const double a = lo + (hi - lo) * i / n, b = lo + (hi - lo) * (i + 1) / n;
        flux.segments.push_back({a, b, phi(a), phi(b)});
    }
    return flux;
}

// n equal bins on [0.2, 6] GeV, each holding phi(E) = E^2 exp(-E / 0.5 GeV)
// at its centre: a histogram of a smooth ANL-like spectrum.
Flux histogram(int n) {
    Flux flux;
    const double lo = 0.2, hi = 6.0, width = (hi - lo) / n;
    for (int i = 0; i < n; ++i) {
        const double a = lo + width * i, b = a + width, e = a + 0.5 * width;
        const double phi = e * e * std::exp(-e / 0.5);
        flux.segments.push_back({a, b, phi, phi});
    }
    return flux;
}

// H(Q2) by GSL's adaptive rule at 1e-12 over every segment (phi and dsigma
// evaluated directly, no energy form) between the test's own threshold and
// the window's upper end.
double accurate_h(const Elastic& m, int isign, const Flux& flux, double q2, double e_lo, double e_hi) {
    struct Args {
        const Elastic* m;
        const FluxSegment* s;
        int isign;
        double q2;
    } args{&m, nullptr, isign, q2};
    gsl_function f{[](double e, void* p) {
                       auto* a = static_cast<Args*>(p);
                       const double phi =
                           a->s->phi_lo + (a->s->phi_hi - a->s->phi_lo) * (e - a->s->e_lo) / (a->s->e_hi - a->s->e_lo);
                       return phi * a->m->dsigma_dq2(-a->q2, a->isign, e);
                   },
                   &args};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(200);
    double sum = 0.0;
    for (const FluxSegment& s : flux.segments) {
        const double a = std::max(s.e_lo, e_lo), b = std::min(s.e_hi, e_hi);
        if (!(a < b)) continue;
        args.s = &s;
        double result = 0.0, err = 0.0;
        gsl_integration_qag(&f, a, b, 0.0, 1e-12, 200, GSL_INTEG_GAUSS21, w, &result, &err);
        sum += result;
    }
    gsl_integration_workspace_free(w);
    return sum;
}

// H(Q2) with the energy form (flux moments over the allowed energies) on
// fluxes of thousands of segments, against an accurate E integral: whole
// segments, the partial ones at both ends, a muon window that ends inside
// the flux, and a far tail (threshold near 40 GeV on a flux falling as
// exp(-E / 0.5 GeV): the tail holds 1e-35 of the flux, so moments taken as a
// difference of running sums from below would keep none of its digits).
TEST(Predict, FoldedFluxEqualsAnAccurateEnergyIntegral) {
    const Elastic nu("one", "dipole", "zero", "dipole", "dipole", 1.0, -1.23, muon, 1.0);
    const Elastic nubar("one", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, muon, 1.0);
    const Flux bump = curve([](double e) { return e * e * std::exp(-e / 0.7) + 0.01; }, 0.15, 20.0, 3000);
    const Flux steep = curve([](double e) { return std::exp(-e / 0.5); }, 0.2, 60.0, 5000);
    const MuonCuts minerva{true, 20.0, 1.5, 10.0};  // p_mu < 10 GeV: the window ends inside the flux
    const MuonCuts none{};
    struct Case {
        const char* what;
        const Elastic* model;
        int isign;
        const Flux* flux;
        const MuonCuts* cuts;
        double q2;
    };
    for (const Case& c :
         {Case{"bump, Q2 0.05", &nu, -1, &bump, &none, 0.05}, Case{"bump, Q2 0.6", &nu, -1, &bump, &none, 0.6},
          Case{"bump, Q2 9", &nu, -1, &bump, &none, 9.0},
          Case{"bump, nubar in a muon window, Q2 0.3", &nubar, 1, &bump, &minerva, 0.3},
          Case{"bump, nubar in a muon window, Q2 2.5", &nubar, 1, &bump, &minerva, 2.5},
          Case{"steep, Q2 0.5", &nu, -1, &steep, &none, 0.5},
          Case{"steep, far tail, Q2 70", &nu, -1, &steep, &none, 70.0}}) {
        SCOPED_TRACE(c.what);
        const double e_max = c.flux->segments.back().e_hi;
        double e_lo = threshold(*c.model, c.q2), e_hi = e_max;
        if (c.cuts->active) {
            const EnergyWindow w = muon_window(*c.cuts, c.q2, qekit::m_P, muon, e_max);
            e_lo = std::max(e_lo, w.lo);
            e_hi = std::min(e_hi, w.hi);
            ASSERT_LT(e_hi, e_max);  // the window ends inside the flux
        }
        ASSERT_LT(e_lo, e_hi);
        const double expected = accurate_h(*c.model, c.isign, *c.flux, c.q2, e_lo, e_hi);
        ASSERT_GT(expected, 0.0);
        const double got = flux_folded(free_nucleon(*c.model, c.isign), *c.flux, *c.cuts, c.q2);
        EXPECT_NEAR(got / expected, 1.0, 1e-10);
    }
}

// A finely binned flux costs what a coarse one does: the same fit-like work
// (the ANL bins, five predictions) with histograms of 100 and of 1e5 bins,
// compared by dsigma evaluations, by calls of the Q2 range and by CPU time.
// Folding every segment for every H, or splitting every Q2 bin at every
// kink, makes the 1e5-bin flux cost thousands of times more.
TEST(Predict, AFineFluxCostsWhatACoarseOneDoes) {
    const Dataset anl = shipped("anl1982");
    const Elastic model("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, muon, 1.0);
    struct Cost {
        long evaluations = 0, ranges = 0;
        double seconds = 0.0;
        std::vector<double> bins;
    };
    auto cost = [&](const Flux& flux) {
        CrossSection xs = free_nucleon(model, -1);
        auto ranges = std::make_shared<long>(0);
        xs.range = [ranges, r = xs.range](double e) {
            ++*ranges;
            return r(e);
        };
        Cost out;
        const std::clock_t t0 = std::clock();
        for (int i = 0; i < 5; ++i) out.bins = bin_integrals(xs, flux, anl.data, MuonCuts{});
        out.seconds = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
        out.evaluations = *xs.evaluations;
        out.ranges = *ranges;
        return out;
    };
    const Cost coarse = cost(histogram(100)), fine = cost(histogram(100000));
    EXPECT_LT(fine.evaluations, 2 * coarse.evaluations);
    EXPECT_LT(fine.ranges, 2 * coarse.ranges);
    EXPECT_LT(fine.seconds, 4.0 * coarse.seconds + 0.05);
    // The two histograms sample the same spectrum: the bins agree to the
    // coarse histogram's discretisation (bin width 0.058 GeV).
    for (std::size_t i = 0; i < coarse.bins.size(); ++i)
        EXPECT_NEAR(fine.bins[i] / coarse.bins[i], 1.0, 2e-3) << "bin " << i;
}

// Where a bin holds too many kinks to split at (a finely binned flux), the
// adaptive rule must still reach the bin of an independent quadrature: here
// Gauss-Legendre on the pieces between every kink of H (the Q2 range's ends
// at every flux edge, from the model's own q2_min and q2_max), H at each node
// by Gauss-Legendre on every segment above the test's own threshold.
TEST(Predict, FineFluxBinEqualsAQuadratureBetweenEveryKink) {
    const Dataset anl = shipped("anl1982");
    const Elastic model("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, muon, 1.0);
    const Flux flux = histogram(2000);
    const std::size_t bin = 2;  // 0.175-0.225 GeV^2, where the kinks lie ~3e-3 GeV^2 apart
    const double lo = anl.data.lo[bin], hi = anl.data.hi[bin];
    std::vector<double> cuts{lo, hi};
    for (const FluxSegment& s : flux.segments)
        for (double q2 : {-model.q2_min(s.e_lo), -model.q2_max(s.e_lo)})
            if (s.e_lo > model.e_min() && q2 > lo && q2 < hi) cuts.push_back(q2);
    std::sort(cuts.begin(), cuts.end());
    ASSERT_GT(cuts.size(), 12u);  // more kinks (15) than the folding splits a bin at (8)
    gsl_integration_glfixed_table* t6 = gsl_integration_glfixed_table_alloc(6);
    gsl_integration_glfixed_table* t4 = gsl_integration_glfixed_table_alloc(4);
    double expected = 0.0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        for (std::size_t i = 0; i < 6; ++i) {
            double q2 = 0.0, wq = 0.0;
            gsl_integration_glfixed_point(cuts[k], cuts[k + 1], i, &q2, &wq, t6);
            const double e_thr = threshold(model, q2);
            double h = 0.0;
            for (const FluxSegment& s : flux.segments) {
                const double e0 = std::max(s.e_lo, e_thr);
                if (!(e0 < s.e_hi)) continue;
                for (std::size_t j = 0; j < 4; ++j) {
                    double e = 0.0, we = 0.0;
                    gsl_integration_glfixed_point(e0, s.e_hi, j, &e, &we, t4);
                    h += we * s.phi_lo * model.dsigma_dq2(-q2, -1, e);
                }
            }
            expected += wq * h;
        }
    gsl_integration_glfixed_table_free(t6);
    gsl_integration_glfixed_table_free(t4);
    const std::vector<double> got = bin_integrals(free_nucleon(model, -1), flux, anl.data, MuonCuts{});
    EXPECT_NEAR(got[bin] / expected, 1.0, 1e-6);
}

}  // namespace
