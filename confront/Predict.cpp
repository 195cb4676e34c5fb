#include "Predict.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_roots.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace confront {

namespace {

constexpr std::size_t workspace_size = 200;  // subintervals of one adaptive integral
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = 3.141592653589793;

struct WorkspaceFree {
    void operator()(gsl_integration_workspace* w) const { gsl_integration_workspace_free(w); }
};
using Workspace = std::unique_ptr<gsl_integration_workspace, WorkspaceFree>;

Workspace make_workspace() {
    Workspace w(gsl_integration_workspace_alloc(workspace_size));
    if (!w) throw std::runtime_error("prediction: cannot allocate an integration workspace");
    return w;
}

std::string interval(double a, double b) {
    std::ostringstream s;
    s.precision(6);
    s << "[" << a << ", " << b << "]";
    return s.str();
}

// Root of an increasing function f on [a, b] with f(a) < 0 <= f(b), by GSL's
// Brent solver to ~1e-13 relative.
template <class F>
double increasing_root(F f, double a, double b) {
    gsl_function g{[](double x, void* p) { return (*static_cast<F*>(p))(x); }, &f};
    struct SolverFree {
        void operator()(gsl_root_fsolver* s) const { gsl_root_fsolver_free(s); }
    };
    std::unique_ptr<gsl_root_fsolver, SolverFree> s(gsl_root_fsolver_alloc(gsl_root_fsolver_brent));
    if (!s || gsl_root_fsolver_set(s.get(), &g, a, b) != GSL_SUCCESS)
        throw std::runtime_error("prediction: root bracket " + interval(a, b) + " rejected");
    for (int i = 0; i < 200; ++i) {
        gsl_root_fsolver_iterate(s.get());
        const double lo = gsl_root_fsolver_x_lower(s.get()), hi = gsl_root_fsolver_x_upper(s.get());
        if (gsl_root_test_interval(lo, hi, 0.0, 1e-13) == GSL_SUCCESS) return hi;
    }
    return gsl_root_fsolver_x_upper(s.get());
}

// Integral of (p + q E)(c0/E^2 + c1/E + c2) dE from a to b (0 < a < b).
double energy_form_integral(const EnergyForm& c, double p, double q, double a, double b) {
    const double log_ratio = std::log(b / a);
    return p * c.c0 * (1.0 / a - 1.0 / b) + (p * c.c1 + q * c.c0) * log_ratio + (p * c.c2 + q * c.c1) * (b - a) +
           q * c.c2 * 0.5 * (b * b - a * a);
}

struct FoldContext {
    const CrossSection* xs;
    const Flux* flux;
    const MuonCuts* cuts;
    const PredictOptions* options;
    gsl_integration_workspace* inner;
    double q2;
    double phi_slope, phi_at_zero;  // phi(E) = phi_at_zero + phi_slope E on the current segment
};

double fold_integrand(double e, void* p) {
    auto* c = static_cast<FoldContext*>(p);
    return (c->phi_at_zero + c->phi_slope * e) * c->xs->dsigma(c->q2, e);
}

double fold(FoldContext& c) {
    const Flux& flux = *c.flux;
    const double e_max = flux.segments.back().e_hi;
    double e_lo = threshold_for(*c.xs, c.q2, e_max), e_hi = e_max;
    if (c.cuts->active) {
        const EnergyWindow w = muon_window(*c.cuts, c.q2, c.xs->nucleon_mass, c.xs->lepton_mass, e_max);
        e_lo = std::max(e_lo, w.lo);
        e_hi = std::min(e_hi, w.hi);
    }
    if (!(e_lo < e_hi)) return 0.0;
    const bool closed_form = c.options->use_energy_form && static_cast<bool>(c.xs->energy_form);
    EnergyForm form{0.0, 0.0, 0.0};
    if (closed_form) form = c.xs->energy_form(c.q2, e_lo);
    double sum = 0.0;
    for (const FluxSegment& s : flux.segments) {
        const double a = std::max(s.e_lo, e_lo), b = std::min(s.e_hi, e_hi);
        if (!(a < b)) continue;
        c.phi_slope = (s.phi_hi - s.phi_lo) / (s.e_hi - s.e_lo);
        c.phi_at_zero = s.phi_lo - c.phi_slope * s.e_lo;
        if (s.phi_lo == 0.0 && s.phi_hi == 0.0) continue;
        if (closed_form) {
            sum += energy_form_integral(form, c.phi_at_zero, c.phi_slope, a, b);
            continue;
        }
        gsl_function f{&fold_integrand, &c};
        double result = 0.0, abserr = 0.0;
        const int status = gsl_integration_qag(&f, a, b, 0.0, c.options->rtol, workspace_size, GSL_INTEG_GAUSS15,
                                               c.inner, &result, &abserr);
        if (status != GSL_SUCCESS)
            throw std::runtime_error("prediction: energy integral over " + interval(a, b) + " GeV at Q2 " +
                                     interval(c.q2, c.q2) + ": " + gsl_strerror(status));
        sum += result;
    }
    return sum;
}

double fold_in_q2(double q2, void* p) {
    auto* c = static_cast<FoldContext*>(p);
    c->q2 = q2;
    return fold(*c);
}

}  // namespace

double threshold_for(const CrossSection& xs, double q2, double e_max) {
    const Q2Range top = xs.range(e_max);
    if (!(q2 <= top.hi && q2 >= top.lo)) return inf;
    // Upper end of the range: reaches q2 at the root of hi(E) - q2.
    double e = xs.e_threshold;
    const Q2Range bottom = xs.range(e);
    if (!(bottom.hi >= q2)) e = increasing_root([&](double x) { return xs.range(x).hi - q2; }, e, e_max);
    // Lower end (a massive lepton keeps Q2 above a minimum that falls with E).
    if (!(xs.range(e).lo <= q2)) e = increasing_root([&](double x) { return q2 - xs.range(x).lo; }, e, e_max);
    return e;
}

EnergyWindow muon_window(const MuonCuts& cuts, double q2, double nucleon_mass, double lepton_mass, double e_max) {
    const double m2 = lepton_mass * lepton_mass;
    const double nu = q2 / (2.0 * nucleon_mass);  // energy transfer to a nucleon at rest, GeV
    EnergyWindow w{nu + std::sqrt(cuts.p_min * cuts.p_min + m2), nu + std::sqrt(cuts.p_max * cuts.p_max + m2)};
    w.hi = std::min(w.hi, e_max);
    if (!(w.lo < w.hi)) return w;
    const double cos_max = std::cos(cuts.theta_max_deg * (pi / 180.0));
    auto cos_theta_minus_limit = [&](double e) {
        const double e_mu = e - nu;
        const double p = std::sqrt(std::max(e_mu * e_mu - m2, 0.0));
        return (2.0 * e * e_mu - m2 - q2) / (2.0 * e * p) - cos_max;
    };
    if (cos_theta_minus_limit(w.lo) >= 0.0) return w;
    if (cos_theta_minus_limit(w.hi) < 0.0) return {w.hi, w.hi};
    w.lo = increasing_root(cos_theta_minus_limit, w.lo, w.hi);
    return w;
}

double flux_folded(const CrossSection& xs, const Flux& flux, const MuonCuts& cuts, double q2,
                   const PredictOptions& options) {
    gsl_set_error_handler_off();
    Workspace inner = make_workspace();
    FoldContext c{&xs, &flux, &cuts, &options, inner.get(), q2, 0.0, 0.0};
    return fold(c);
}

std::vector<double> bin_integrals(const CrossSection& xs, const Flux& flux, const Binned& bins, const MuonCuts& cuts,
                                  const PredictOptions& options) {
    gsl_set_error_handler_off();
    Workspace inner = make_workspace(), outer = make_workspace();
    FoldContext c{&xs, &flux, &cuts, &options, inner.get(), 0.0, 0.0, 0.0};
    gsl_function f{&fold_in_q2, &c};
    // H(Q2) has a kink wherever the threshold energy of Q2 crosses an edge of
    // the flux (phi jumps there, or turns): at Q2 = either end of the range at
    // that edge.  Each bin is integrated piece by piece between those points,
    // where H is smooth.
    std::vector<double> kinks;
    for (const FluxSegment& s : flux.segments) {
        const Q2Range r = xs.range(s.e_lo);
        kinks.insert(kinks.end(), {r.lo, r.hi});
    }
    const Q2Range top = xs.range(flux.segments.back().e_hi);
    kinks.insert(kinks.end(), {top.lo, top.hi});
    std::sort(kinks.begin(), kinks.end());
    std::vector<double> out;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        std::vector<double> edges{bins.lo[i]};
        for (double k : kinks)
            if (k > bins.lo[i] && k < bins.hi[i]) edges.push_back(k);
        edges.push_back(bins.hi[i]);
        // The pieces share one absolute tolerance, rtol times a rough size of
        // the whole bin, so that pieces where H is tiny (Q2 near the edge of
        // the range) need not meet a relative tolerance on their own.
        const double size = std::fabs(fold_in_q2(0.5 * (bins.lo[i] + bins.hi[i]), &c)) * (bins.hi[i] - bins.lo[i]);
        const double epsabs = options.rtol * size / static_cast<double>(edges.size() - 1);
        double sum = 0.0;
        for (std::size_t j = 0; j + 1 < edges.size(); ++j) {
            double result = 0.0, abserr = 0.0;
            const int status = gsl_integration_qag(&f, edges[j], edges[j + 1], epsabs, options.rtol, workspace_size,
                                                   GSL_INTEG_GAUSS21, outer.get(), &result, &abserr);
            if (status != GSL_SUCCESS)
                throw std::runtime_error("prediction: Q2 integral over " + interval(edges[j], edges[j + 1]) +
                                         " GeV^2: " + gsl_strerror(status));
            sum += result;
        }
        out.push_back(sum);
    }
    return out;
}

std::vector<double> predict(const Dataset& dataset, const CrossSection& xs, const PredictOptions& options) {
    std::vector<double> p = bin_integrals(xs, dataset.flux, dataset.data, dataset.info->cuts, options);
    if (dataset.info->observable == Observable::flux_averaged) {
        const double total = dataset.flux.total();
        for (std::size_t i = 0; i < p.size(); ++i) p[i] /= (dataset.data.hi[i] - dataset.data.lo[i]) * total;
    }
    return p;
}

}  // namespace confront
