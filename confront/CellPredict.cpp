#include "qekit/confront/CellPredict.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "qekit/numerics/Quadrature.h"
#include "qekit/numerics/Solve.h"

namespace confront {

namespace {

using qekit::numerics::Integral;
using qekit::numerics::KronrodRule;
using qekit::numerics::Workspace;

// Subintervals each adaptive rule may use.
constexpr std::size_t workspace_limit = 500;
// An integral nested inside another is done this many times more tightly
// than the one around it, so that its error stays below the outer rule's
// tolerance and does not look like roughness of the outer integrand.
constexpr double nesting_factor = 0.1;
// Points per flux segment, and at most this far apart (GeV), at which the
// two-body T(E, cos) is tested against a cell's edges.  The energies of a
// cell at least 0.01 GeV wide in T (MiniBooNE's are 0.1 GeV) span at least
// as much (dT/dE <= 1), and an interval that long always holds a sample.
constexpr int samples_per_segment = 4;
constexpr double sample_spacing = 0.01;
// Points across a cell's cos range between which a crossing of a cell edge
// (by an end of the allowed T range, or by the T of a flux edge's energy) is
// bracketed.
constexpr int cos_samples = 8;
// A span of energies starts at the cone's edge when its start (bisected to
// a few ulp) lies this close, relative, to the energy of the model's cone edge (which the
// model solves in closed form, to rounding).
constexpr double edge_tolerance = 1e-10;
// A sample this far above the cone's edge (relative) has both muons: the
// edge is solved to rounding.
constexpr double edge_sample = 1e-12;

// A piece of the flux below E_max on which phi is linear.
struct Piece {
    double a, b;          // GeV
    double phi_a, phi_b;  // per GeV
    double phi(double e) const { return phi_a + (phi_b - phi_a) * (e - a) / (b - a); }
};

std::vector<Piece> pieces_below(const Flux& flux, double e_max) {
    std::vector<Piece> out;
    for (const FluxSegment& s : flux.segments) {
        if (!(s.e_lo < e_max)) continue;
        Piece p{s.e_lo, std::min(s.e_hi, e_max), s.phi_lo, s.phi_hi};
        if (s.e_hi > e_max) p.phi_b = s.phi_lo + (s.phi_hi - s.phi_lo) * (e_max - s.e_lo) / (s.e_hi - s.e_lo);
        if (p.a < p.b) out.push_back(p);
    }
    return out;
}

// Phi = integral of phi over the pieces (the trapezoid is exact for linear phi).
double flux_integral(const std::vector<Piece>& pieces) {
    double sum = 0.0;
    for (const Piece& p : pieces) sum += 0.5 * (p.phi_a + p.phi_b) * (p.b - p.a);
    return sum;
}

std::string number(double x) {
    std::ostringstream s;
    s.precision(10);
    s << x;
    return s.str();
}

std::string cell_name(const CellTable& c, std::size_t i) {
    return "cell " + std::to_string(i + 1) + " (cos [" + number(c.cos_lo[i]) + ", " + number(c.cos_hi[i]) + "], T [" +
           number(c.t_lo[i]) + ", " + number(c.t_hi[i]) + "] GeV)";
}

// The first problem met inside an integrand, reported once the GSL rule has
// returned (an exception does not cross GSL's C frames).
struct Problem {
    std::string text;
    // x unchanged when finite; otherwise the problem is noted and 0 returned.
    double finite(double x, const std::string& what) {
        if (std::isfinite(x)) return x;
        if (text.empty()) text = what + " is " + number(x);
        return 0.0;
    }
};

void check(const Integral& r, const Problem& problem, const std::string& cell, const char* variable) {
    if (!problem.text.empty()) throw std::runtime_error(cell + ": " + problem.text);
    if (r.status != GSL_SUCCESS)
        throw std::runtime_error(cell + ": the integral over " + variable + " failed (" +
                                 qekit::numerics::describe(r.status) + ")");
}

std::vector<Piece> checked_pieces(const Flux& flux, double e_max) {
    std::vector<Piece> pieces = pieces_below(flux, e_max);
    if (!(flux_integral(pieces) > 0.0))
        throw std::invalid_argument("the flux below " + number(e_max) + " GeV integrates to " +
                                    number(flux_integral(pieces)));
    return pieces;
}

// Appends to `breaks` the points of [c_lo, c_hi] at which g changes sign:
// bracketed on cos_samples intervals (a sample where g is not finite
// brackets nothing) and found by Brent's method (GSL).
template <class G>
void sign_changes(const G& g, double c_lo, double c_hi, std::vector<double>& breaks) {
    double c0 = c_lo, g0 = g(c_lo);
    for (int k = 1; k <= cos_samples; ++k) {
        const double c1 = k == cos_samples ? c_hi : c_lo + (c_hi - c_lo) * k / cos_samples, g1 = g(c1);
        if (std::isfinite(g0) && std::isfinite(g1) && (g0 < 0.0) != (g1 < 0.0)) {
            auto f = [&](double x) { return g(x); };
            const qekit::numerics::Root root = qekit::numerics::brent_root(f, c0, c1, {1e-14, 0.0, 200});
            if (root.status == GSL_SUCCESS) breaks.push_back(root.root);
        }
        c0 = c1;
        g0 = g1;
    }
}

// The pieces of [c_lo, c_hi] between the breaks, in order.
std::vector<double> sorted(std::vector<double> breaks, double c_lo, double c_hi) {
    breaks.push_back(c_lo);
    breaks.push_back(c_hi);
    std::sort(breaks.begin(), breaks.end());
    return breaks;
}

// Where in [c_lo, c_hi] one end of the allowed T range at E crosses a cell
// edge: the points at which the T integral's limits switch between the cell
// and the kinematic edge, so that the cos integrand is smooth between them.
std::vector<double> cos_breaks(const MuonDoubleDifferential& model, double e, double c_lo, double c_hi, double t_lo,
                               double t_hi) {
    std::vector<double> breaks;
    for (double edge : {t_lo, t_hi}) {
        sign_changes([&](double c) { return model.t_range(e, c).lo - edge; }, c_lo, c_hi, breaks);
        sign_changes([&](double c) { return model.t_range(e, c).hi - edge; }, c_lo, c_hi, breaks);
    }
    return sorted(breaks, c_lo, c_hi);
}

// For a two-body reaction: where in [c_lo, c_hi] the muon from a neutrino of
// a flux edge's energy has a cell's edge T.  There the energies of the cell
// move across that flux edge, and the integrand over cos has a kink (phi
// jumps); between them it is smooth.
std::vector<double> cos_breaks(const MuonTwoBody& model, const std::vector<Piece>& pieces, double c_lo, double c_hi,
                               double t_lo, double t_hi) {
    std::vector<double> edges;
    for (const Piece& p : pieces) {
        edges.push_back(p.a);
        edges.push_back(p.b);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<double> breaks;
    for (double e : edges)
        for (double edge : {t_lo, t_hi}) {
            sign_changes([&](double c) { return model.t_of(e, c) - edge; }, c_lo, c_hi, breaks);
            if (model.slow_t_of)
                sign_changes([&](double c) { return model.slow_t_of(e, c) - edge; }, c_lo, c_hi, breaks);
        }
    // With a cone: where its edge's energy is a flux edge (the energies of
    // both muons start at a flux edge), and where its edge carries T_lo or
    // T_hi (the cell starts taking both muons at the edge).
    if (model.cone) {
        for (double e : edges) sign_changes([&](double c) { return model.cone(c).e - e; }, c_lo, c_hi, breaks);
        for (double edge : {t_lo, t_hi})
            sign_changes([&](double c) { return model.cone(c).t - edge; }, c_lo, c_hi, breaks);
    }
    return sorted(breaks, c_lo, c_hi);
}

}  // namespace

std::vector<double> cell_averages(const CellTable& cells, const Flux& flux, const MuonDoubleDifferential& model,
                                  const CellOptions& options) {
    const std::vector<Piece> pieces = checked_pieces(flux, options.e_max);
    const double phi_total = flux_integral(pieces);
    const double rtol_e = options.rtol, rtol_cos = rtol_e * nesting_factor, rtol_t = rtol_cos * nesting_factor;
    Workspace w_e(workspace_limit), w_cos(workspace_limit), w_t(workspace_limit);
    std::vector<double> out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string cell = cell_name(cells, i);
        const double t_lo = cells.t_lo[i], t_hi = cells.t_hi[i];
        Problem problem;
        // int dT d2sigma over the cell's T range cut to the allowed one.
        const auto over_t = [&](double e, double c) {
            const TRange allowed = model.t_range(e, c);
            const double lo = std::max(t_lo, allowed.lo), hi = std::min(t_hi, allowed.hi);
            if (!(lo < hi)) return 0.0;
            auto f = [&](double t) { return problem.finite(model.d2sigma(e, t, c), "d2sigma/dT dcos"); };
            const Integral r = qekit::numerics::integrate(f, lo, hi, 0.0, rtol_t, KronrodRule::points15, w_t);
            if (r.status != GSL_SUCCESS && problem.text.empty())
                problem.text = "the integral over T failed (" + qekit::numerics::describe(r.status) + ")";
            return r.value;
        };
        // int dcos int dT d2sigma over the cell at E, split where the kinematic edge crosses it.
        const auto over_cell = [&](double e) {
            const std::vector<double> breaks = cos_breaks(model, e, cells.cos_lo[i], cells.cos_hi[i], t_lo, t_hi);
            double sum = 0.0;
            for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
                if (!(breaks[k] < breaks[k + 1])) continue;
                auto f = [&](double c) { return over_t(e, c); };
                const Integral r = qekit::numerics::integrate(f, breaks[k], breaks[k + 1], 0.0, rtol_cos,
                                                              KronrodRule::points15, w_cos);
                if (r.status != GSL_SUCCESS && problem.text.empty())
                    problem.text = "the integral over cos failed (" + qekit::numerics::describe(r.status) + ")";
                sum += r.value;
            }
            return sum;
        };
        double sum = 0.0;
        for (const Piece& p : pieces) {
            auto f = [&](double e) { return p.phi(e) * over_cell(e); };
            const Integral r = qekit::numerics::integrate(f, p.a, p.b, 0.0, rtol_e, KronrodRule::points15, w_e);
            check(r, problem, cell, "E");
            sum += r.value;
        }
        out.push_back(sum / (phi_total * (t_hi - t_lo) * (cells.cos_hi[i] - cells.cos_lo[i])));
        if (options.progress)
            options.progress->report("cells", static_cast<long>(i) + 1, static_cast<long>(cells.size()));
    }
    return out;
}

std::vector<double> cell_averages(const CellTable& cells, const Flux& flux, const MuonTwoBody& model,
                                  const CellOptions& options) {
    const std::vector<Piece> pieces = checked_pieces(flux, options.e_max);
    const double phi_total = flux_integral(pieces);
    const double rtol_cos = options.rtol, rtol_e = rtol_cos * nesting_factor;
    Workspace w_cos(workspace_limit), w_e(workspace_limit);
    std::vector<double> out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string cell = cell_name(cells, i);
        const double t_lo = cells.t_lo[i], t_hi = cells.t_hi[i];
        Problem problem;
        // F(cos) = int dE phi dsigma/dcos over the energies whose muon lies in the cell's T range,
        // for each muon of the angle.
        const auto over_e_of = [&](double c, const std::function<double(double, double)>& t_of,
                                   const std::function<double(double, double)>& dsigma_dcos, double e_cone) {
            const auto inside = [&](double e) {
                const double t = t_of(e, c);
                return std::isfinite(t) && t >= t_lo && t <= t_hi;
            };
            // The energy at which `inside` changes between a and b (inside(a) != inside(b)),
            // by bisection of the predicate: it also finds a threshold, where T(E, cos)
            // starts to exist, which no root finder of T - T_edge would.  The end of
            // the last bracket that is inside: a span never starts where its muon
            // does not exist (next to the cone's edge its density would jump from 0
            // to its (E - cone_e)^(-1/2) peak within the span).
            const auto boundary = [&](double a, double b) {
                const bool at_a = inside(a);
                for (int k = 0; k < 200 && b - a > 4.0 * std::numeric_limits<double>::epsilon() * b; ++k) {
                    const double m = 0.5 * (a + b);
                    (inside(m) == at_a ? a : b) = m;
                }
                return at_a ? a : b;
            };
            double sum = 0.0;
            for (const Piece& p : pieces) {
                const int n = std::max(samples_per_segment, static_cast<int>(std::ceil((p.b - p.a) / sample_spacing)));
                std::vector<double> samples;
                for (int k = 1; k <= n; ++k) samples.push_back(k == n ? p.b : p.a + (p.b - p.a) * k / n);
                // The cone's edge, and just above it, where both muons exist: near the
                // edge T changes as sqrt(E - e_cone), and the slower muon may pass
                // through a cell between two of the samples above.
                for (double e : {e_cone, e_cone * (1.0 + edge_sample)})
                    if (e > p.a && e < p.b) samples.push_back(e);
                std::sort(samples.begin(), samples.end());
                std::vector<std::pair<double, double>> spans;  // energies inside, GeV
                double e_prev = p.a;
                bool in_prev = inside(p.a);
                double start = p.a;
                for (double e : samples) {
                    const bool in = inside(e);
                    if (in != in_prev) {
                        const double edge = boundary(e_prev, e);
                        if (in)
                            start = edge;
                        else
                            spans.emplace_back(start, edge);
                    }
                    e_prev = e;
                    in_prev = in;
                }
                if (in_prev) spans.emplace_back(start, p.b);
                for (const auto& span : spans) {
                    // Named copies: a lambda may not capture a structured binding in C++17.
                    const double a = span.first, b = span.second;
                    if (!(a < b)) continue;
                    auto f = [&](double e) { return p.phi(e) * problem.finite(dsigma_dcos(e, c), "dsigma/dcos"); };
                    // A span from the cone's edge (its start found by bisection where the
                    // muon appears, next to cone_e) is done in u = sqrt(E - a), where the
                    // (E - cone_e)^(-1/2) of dsigma/dcos is smooth.
                    const bool from_edge = std::fabs(a - e_cone) <= edge_tolerance * e_cone;
                    const Integral r =
                        from_edge
                            ? qekit::numerics::integrate_from_root_edge(f, a, b, rtol_e, KronrodRule::points21, w_e)
                            : qekit::numerics::integrate(f, a, b, 0.0, rtol_e, KronrodRule::points21, w_e);
                    if (r.status != GSL_SUCCESS && problem.text.empty())
                        problem.text = "the integral over E failed (" + qekit::numerics::describe(r.status) + ")";
                    sum += r.value;
                }
            }
            return sum;
        };
        const auto over_e = [&](double c) {
            const double e_cone = model.cone ? model.cone(c).e : std::numeric_limits<double>::infinity();
            double sum = over_e_of(c, model.t_of, model.dsigma_dcos, e_cone);
            if (model.slow_t_of) sum += over_e_of(c, model.slow_t_of, model.slow_dsigma_dcos, e_cone);
            return sum;
        };
        const std::vector<double> breaks = cos_breaks(model, pieces, cells.cos_lo[i], cells.cos_hi[i], t_lo, t_hi);
        double sum = 0.0;
        for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
            if (!(breaks[k] < breaks[k + 1])) continue;
            const Integral r = qekit::numerics::integrate(over_e, breaks[k], breaks[k + 1], 0.0, rtol_cos,
                                                          KronrodRule::points21, w_cos);
            check(r, problem, cell, "cos");
            sum += r.value;
        }
        out.push_back(sum / (phi_total * (t_hi - t_lo) * (cells.cos_hi[i] - cells.cos_lo[i])));
        if (options.progress)
            options.progress->report("cells", static_cast<long>(i) + 1, static_cast<long>(cells.size()));
    }
    return out;
}

std::vector<double> per_proton_of_ch2(const std::vector<double>& bound_in_carbon,
                                      const std::vector<double>& free_in_hydrogen) {
    if (bound_in_carbon.size() != free_in_hydrogen.size())
        throw std::invalid_argument("per proton of CH2: " + std::to_string(bound_in_carbon.size()) +
                                    " carbon cells but " + std::to_string(free_in_hydrogen.size()) + " hydrogen cells");
    // CH2 has 6 protons bound in its carbon and 2 free ones in its two hydrogen atoms.
    constexpr double bound_protons = 6.0, free_protons = 2.0;
    std::vector<double> out;
    for (std::size_t i = 0; i < bound_in_carbon.size(); ++i)
        out.push_back((bound_protons * bound_in_carbon[i] + free_protons * free_in_hydrogen[i]) /
                      (bound_protons + free_protons));
    return out;
}

}  // namespace confront
