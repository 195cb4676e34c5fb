#include "qekit/confront/Predict.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "qekit/numerics/Quadrature.h"
#include "qekit/numerics/Solve.h"

namespace confront {

namespace {

constexpr std::size_t workspace_size = 200;  // subintervals of one adaptive integral
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = 3.141592653589793;

namespace numerics = qekit::numerics;
using numerics::KronrodRule;
using numerics::Workspace;

std::string interval(double a, double b) {
    std::ostringstream s;
    s.precision(6);
    s << "[" << a << ", " << b << "]";
    return s.str();
}

// Root of an increasing function f on [a, b] with f(a) < 0 <= f(b), by GSL's
// Brent solver to ~1e-13 relative: the upper end of the last bracket, where
// f >= 0.
template <class F>
double increasing_root(F f, double a, double b) {
    const numerics::Root r = numerics::brent_root(f, a, b, {0.0, 1e-13, 200});
    if (r.status == GSL_EINVAL) throw std::runtime_error("prediction: root bracket " + interval(a, b) + " rejected");
    if (r.status != GSL_SUCCESS)
        throw std::runtime_error("prediction: root in " + interval(a, b) +
                                 " not found: " + numerics::describe(r.status));
    return r.upper;
}

// The energy moments of the flux that the free-nucleon form needs,
//   M_k = integral phi(E) E^k dE,  k = -2, -1, 0,
// on [a, b] inside one segment where phi(E) = p + q E (0 < a < b), in closed form.
struct Moments {
    double m2, m1, m0;  // flux units times GeV^-2, GeV^-1, 1 (phi per GeV times GeV^(k+1))
};

Moments segment_moments(double p, double q, double a, double b) {
    const double log_ratio = std::log(b / a);
    return {p * (1.0 / a - 1.0 / b) + q * log_ratio, p * log_ratio + q * (b - a),
            p * (b - a) + q * 0.5 * (b * b - a * a)};
}

// Integral of (p + q E)(c0/E^2 + c1/E + c2) dE = c0 M_-2 + c1 M_-1 + c2 M_0.
double fold_moments(const EnergyForm& c, const Moments& m) { return c.c0 * m.m2 + c.c1 * m.m1 + c.c2 * m.m0; }

// A double carried with its rounding error (Knuth's TwoSum), so that a
// running sum over 1e5 segments keeps its last bits.
struct Compensated {
    double hi = 0.0, lo = 0.0;
    void add(double x) {
        const double s = hi + x;
        const double v = s - hi;
        lo += (hi - (s - v)) + (x - v);
        hi = s;
    }
};
double difference(const Compensated& b, const Compensated& a) { return (b.hi - a.hi) + (b.lo - a.lo); }

// Running sums of one moment (>= 0 for phi >= 0) over whole segments, from
// the bottom (below[j]: segments 0..j-1) and from the top (above[j]:
// segments j..n-1).  The sum over segments [first, end) is the difference
// of the two running sums of the smaller side: a tail far above the flux
// peak (a Q2 whose threshold lies at 40 GeV) is a difference of sums from
// the top and keeps its relative precision.
struct RunningSums {
    std::vector<Compensated> below, above;
    explicit RunningSums(const std::vector<double>& per_segment)
        : below(per_segment.size() + 1), above(per_segment.size() + 1) {
        const std::size_t n = per_segment.size();
        for (std::size_t j = 0; j < n; ++j) {
            below[j + 1] = below[j];
            below[j + 1].add(per_segment[j]);
            above[n - 1 - j] = above[n - j];
            above[n - 1 - j].add(per_segment[n - 1 - j]);
        }
    }
    double over(std::size_t first, std::size_t end) const {
        if (below[end].hi <= above[first].hi) return difference(below[end], below[first]);
        return difference(above[first], above[end]);
    }
};

// A flux prepared for folding: phi = p + q E on every segment, the running
// sums of the three moments over whole segments, and the sorted energies
// where phi may jump or turn (every segment end).  Built in O(n) once per
// flux; afterwards the moments over any [lo, hi] take two binary searches
// and O(1) arithmetic.
struct PreparedFlux {
    std::vector<FluxSegment> segments;   // the flux it was built from (the cache's key)
    std::vector<double> slope, at_zero;  // q per GeV^2 and p per GeV of each segment
    RunningSums m2, m1, m0;
    std::vector<double> edges;  // GeV, sorted, without repeats

    explicit PreparedFlux(const Flux& flux)
        : segments(flux.segments),
          slope(segments.size()),
          at_zero(segments.size()),
          m2(whole(segments, &Moments::m2)),
          m1(whole(segments, &Moments::m1)),
          m0(whole(segments, &Moments::m0)) {
        for (std::size_t j = 0; j < segments.size(); ++j) {
            const FluxSegment& s = segments[j];
            line(s, at_zero[j], slope[j]);
            edges.push_back(s.e_lo);
            edges.push_back(s.e_hi);
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    }

    // phi = p + q E on segment s.
    static void line(const FluxSegment& s, double& p, double& q) {
        q = (s.phi_hi - s.phi_lo) / (s.e_hi - s.e_lo);
        p = s.phi_lo - q * s.e_lo;
    }

    // One moment of every whole segment (0 where phi = 0, and for a segment
    // starting at E = 0, whose whole is never needed: the allowed energies
    // start above the threshold).
    static std::vector<double> whole(const std::vector<FluxSegment>& segments, double Moments::*k) {
        std::vector<double> out;
        out.reserve(segments.size());
        for (const FluxSegment& s : segments) {
            double p = 0.0, q = 0.0;
            line(s, p, q);
            const bool empty = (s.phi_lo == 0.0 && s.phi_hi == 0.0) || !(s.e_lo > 0.0);
            out.push_back(empty ? 0.0 : segment_moments(p, q, s.e_lo, s.e_hi).*k);
        }
        return out;
    }

    bool same_as(const Flux& flux) const {
        return flux.segments.size() == segments.size() &&
               std::equal(segments.begin(), segments.end(), flux.segments.begin(),
                          [](const FluxSegment& a, const FluxSegment& b) {
                              return a.e_lo == b.e_lo && a.e_hi == b.e_hi && a.phi_lo == b.phi_lo &&
                                     a.phi_hi == b.phi_hi;
                          });
    }

    // First segment ending above e, and one past the last segment starting below e.
    std::size_t first_ending_above(double e) const {
        return static_cast<std::size_t>(std::upper_bound(segments.begin(), segments.end(), e,
                                                         [](double x, const FluxSegment& s) { return x < s.e_hi; }) -
                                        segments.begin());
    }
    std::size_t end_starting_below(double e) const {
        return static_cast<std::size_t>(std::lower_bound(segments.begin(), segments.end(), e,
                                                         [](const FluxSegment& s, double x) { return s.e_lo < x; }) -
                                        segments.begin());
    }

    // Moments of phi on [lo, hi] (0 < lo < hi): the partial segments at both
    // ends in closed form, the whole ones between from the running sums.
    Moments moments(double lo, double hi) const {
        const std::size_t first = first_ending_above(lo), end = end_starting_below(hi);
        Moments out{0.0, 0.0, 0.0};
        if (first >= end) return out;
        auto partial = [&](std::size_t j) {
            const FluxSegment& s = segments[j];
            const double a = std::max(s.e_lo, lo), b = std::min(s.e_hi, hi);
            if (!(a < b) || (s.phi_lo == 0.0 && s.phi_hi == 0.0)) return;
            const Moments m = segment_moments(at_zero[j], slope[j], a, b);
            out.m2 += m.m2;
            out.m1 += m.m1;
            out.m0 += m.m0;
        };
        partial(first);
        if (end - first > 1) {
            out.m2 += m2.over(first + 1, end - 1);
            out.m1 += m1.over(first + 1, end - 1);
            out.m0 += m0.over(first + 1, end - 1);
            partial(end - 1);
        }
        return out;
    }
};

// The last few fluxes prepared, shared by every prediction of the process (a
// fit predicts the same datasets many times).  A flux is found by its
// contents, never by its address, so a changed or reused Flux object is
// prepared anew.
std::shared_ptr<const PreparedFlux> prepared(const Flux& flux) {
    constexpr std::size_t kept = 4;
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const PreparedFlux>> recent;  // most recent first
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < recent.size(); ++i)
            if (recent[i]->same_as(flux)) {
                std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i),
                            recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return recent.front();
            }
    }
    auto made = std::make_shared<const PreparedFlux>(flux);
    const std::lock_guard<std::mutex> lock(mutex);
    recent.insert(recent.begin(), made);
    if (recent.size() > kept) recent.pop_back();
    return made;
}

struct FoldContext {
    const CrossSection* xs;
    const PreparedFlux* flux;
    const MuonCuts* cuts;
    const PredictOptions* options;
    Workspace* inner;
    double q2;
    double phi_slope, phi_at_zero;  // phi(E) = phi_at_zero + phi_slope E on the current segment
};

double fold_integrand(double e, void* p) {
    auto* c = static_cast<FoldContext*>(p);
    return (c->phi_at_zero + c->phi_slope * e) * c->xs->dsigma(c->q2, e);
}

// H(Q2): with the model's energy form, c0 M_-2 + c1 M_-1 + c2 M_0 over the
// allowed energies (O(log n) in the number of flux segments); otherwise the
// adaptive E integral over each segment that overlaps them.
double fold(FoldContext& c) {
    const PreparedFlux& flux = *c.flux;
    const double e_max = flux.segments.back().e_hi;
    double e_lo = threshold_for(*c.xs, c.q2, e_max), e_hi = e_max;
    if (c.cuts->active) {
        const EnergyWindow w = muon_window(*c.cuts, c.q2, c.xs->nucleon_mass, c.xs->lepton_mass, e_max);
        e_lo = std::max(e_lo, w.lo);
        e_hi = std::min(e_hi, w.hi);
    }
    if (!(e_lo < e_hi)) return 0.0;
    if (c.options->use_energy_form && c.xs->energy_form)
        return fold_moments(c.xs->energy_form(c.q2, e_lo), flux.moments(e_lo, e_hi));
    double sum = 0.0;
    const std::size_t end = flux.end_starting_below(e_hi);
    for (std::size_t j = flux.first_ending_above(e_lo); j < end; ++j) {
        const FluxSegment& s = flux.segments[j];
        const double a = std::max(s.e_lo, e_lo), b = std::min(s.e_hi, e_hi);
        if (!(a < b) || (s.phi_lo == 0.0 && s.phi_hi == 0.0)) continue;
        c.phi_slope = flux.slope[j];
        c.phi_at_zero = flux.at_zero[j];
        const gsl_function f{&fold_integrand, &c};
        const numerics::Integral e =
            numerics::integrate(f, a, b, 0.0, c.options->rtol, KronrodRule::points15, *c.inner);
        if (e.status != GSL_SUCCESS)
            throw std::runtime_error("prediction: energy integral over " + interval(a, b) + " GeV at Q2 " +
                                     interval(c.q2, c.q2) + ": " + numerics::describe(e.status));
        sum += e.value;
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
    Workspace inner(workspace_size);
    const std::shared_ptr<const PreparedFlux> f = prepared(flux);
    FoldContext c{&xs, f.get(), &cuts, &options, &inner, q2, 0.0, 0.0};
    return fold(c);
}

namespace {

// Kinks of H inside (lo, hi): H(Q2) turns wherever an end of the allowed Q2
// range at a flux edge E_j lies, i.e. wherever the threshold energy of Q2
// crosses E_j.  The range's upper end rises with E and, above the reaction's
// threshold, its lower end falls, so the edges whose ends lie inside
// (lo, hi) form two runs of the sorted edges, found by binary search.  The
// kinks of each run are returned (sorted) when the run is short; a long run
// (a finely binned flux: small steps of phi, closely spaced) is left to the
// adaptive rule, which resolves whatever structure matters.
struct KinkLimits {
    std::size_t upper, lower;  // most kinks of each end of the range split at
};

// The shipped fluxes (15-200 segments) put at most 8 upper-end kinks and 199
// lower-end kinks (the lower ends crowd below 0.05 GeV^2) into a bin, so
// every bin of theirs is split at every kink, as before these limits.  For a
// histogram of a smooth ANL-like spectrum in ANL's Q2 bins (bench_confront's
// FitFluxBins) the dsigma evaluations per prediction are ~4800 at n = 100
// bins, peak near n = 1500 (up to 8 pieces per bin) at ~5 times that, and
// fall to ~3800 from n = 1e4 on, where no bin is split; the unsplit bins
// meet the tolerance (test_predict: a bin of a 2000-bin histogram against a
// quadrature between every kink).
constexpr KinkLimits most_kinks{8, 256};

struct Kinks {
    std::vector<double> at;  // GeV^2, sorted
    bool all = true;         // false when a run was left out
};

Kinks kinks_inside(const CrossSection& xs, const std::vector<double>& edges, double lo, double hi,
                   const KinkLimits& most) {
    auto upper = [&](double e) { return xs.range(e).hi; };
    auto lower = [&](double e) { return xs.range(e).lo; };
    Kinks out;
    // Upper ends: nondecreasing in E over all edges.
    const auto up_first = std::partition_point(edges.begin(), edges.end(), [&](double e) { return upper(e) <= lo; });
    const auto up_end = std::partition_point(up_first, edges.end(), [&](double e) { return upper(e) < hi; });
    if (static_cast<std::size_t>(up_end - up_first) <= most.upper)
        for (auto e = up_first; e != up_end; ++e) out.at.push_back(upper(*e));
    else
        out.all = false;
    // Lower ends: below the threshold the range is empty (reported as
    // {0, 0}, never inside a bin); above it they do not rise.
    const auto open = std::partition_point(edges.begin(), edges.end(), [&](double e) { return e <= xs.e_threshold; });
    const auto low_first = std::partition_point(open, edges.end(), [&](double e) { return lower(e) >= hi; });
    const auto low_end = std::partition_point(low_first, edges.end(), [&](double e) { return lower(e) > lo; });
    if (static_cast<std::size_t>(low_end - low_first) <= most.lower)
        for (auto e = low_first; e != low_end; ++e) out.at.push_back(lower(*e));
    else
        out.all = false;
    std::sort(out.at.begin(), out.at.end());
    return out;
}

// Integral of H over [lo, hi] piece by piece between the given kinks, where H
// is smooth.  The pieces share one absolute tolerance, rtol times a rough
// size of the whole bin, so that pieces where H is tiny (Q2 near the edge of
// the range) need not meet a relative tolerance on their own.  Returns the
// GSL status of the first piece that failed (and where), else GSL_SUCCESS.
struct BinIntegral {
    double value = 0.0;
    int status = GSL_SUCCESS;
    double failed_lo = 0.0, failed_hi = 0.0;  // GeV^2, the piece that failed
};

BinIntegral integrate_bin(const gsl_function& f, Workspace& w, double lo, double hi, const std::vector<double>& kinks,
                          double size, double rtol) {
    std::vector<double> edges{lo};
    edges.insert(edges.end(), kinks.begin(), kinks.end());
    edges.push_back(hi);
    const double epsabs = rtol * size / static_cast<double>(edges.size() - 1);
    BinIntegral out;
    for (std::size_t j = 0; j + 1 < edges.size(); ++j) {
        const numerics::Integral piece =
            numerics::integrate(f, edges[j], edges[j + 1], epsabs, rtol, KronrodRule::points21, w);
        if (piece.status != GSL_SUCCESS) return {0.0, piece.status, edges[j], edges[j + 1]};
        out.value += piece.value;
    }
    return out;
}

}  // namespace

std::vector<double> bin_integrals(const CrossSection& xs, const Flux& flux, const Binned& bins, const MuonCuts& cuts,
                                  const PredictOptions& options) {
    Workspace inner(workspace_size), outer(workspace_size);
    const std::shared_ptr<const PreparedFlux> prepared_flux = prepared(flux);
    FoldContext c{&xs, prepared_flux.get(), &cuts, &options, &inner, 0.0, 0.0, 0.0};
    const gsl_function f{&fold_in_q2, &c};
    std::vector<double> out;
    constexpr KinkLimits every_kink{std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max()};
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const double lo = bins.lo[i], hi = bins.hi[i];
        const double size = std::fabs(fold_in_q2(0.5 * (lo + hi), &c)) * (hi - lo);
        const Kinks kinks = kinks_inside(xs, prepared_flux->edges, lo, hi, most_kinks);
        BinIntegral r = integrate_bin(f, outer, lo, hi, kinks.at, size, options.rtol);
        // Kinks left to the adaptive rule can defeat it at a tight tolerance
        // (GSL then reports roundoff): the bin is done again split at every
        // kink, as a coarse flux's bins are.
        if (r.status != GSL_SUCCESS && !kinks.all)
            r = integrate_bin(f, outer, lo, hi, kinks_inside(xs, prepared_flux->edges, lo, hi, every_kink).at, size,
                              options.rtol);
        if (r.status != GSL_SUCCESS)
            throw std::runtime_error("prediction: Q2 integral over " + interval(r.failed_lo, r.failed_hi) +
                                     " GeV^2: " + numerics::describe(r.status));
        out.push_back(r.value);
    }
    return out;
}

std::vector<double> predict(const Dataset& dataset, const CrossSection& xs, const PredictOptions& options) {
    if (xs.binned) return xs.binned(dataset);
    std::vector<double> p = bin_integrals(xs, dataset.flux, dataset.data, dataset.info->cuts, options);
    if (dataset.info->observable == Observable::flux_averaged) {
        const double total = dataset.flux.total();
        for (std::size_t i = 0; i < p.size(); ++i) p[i] /= (dataset.data.hi[i] - dataset.data.lo[i]) * total;
    }
    return p;
}

}  // namespace confront
