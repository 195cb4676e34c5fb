/*
 * Interpolates vector-valued functions of an optional inner variable and a list of outer ones by
 * Chebyshev polynomials on pieces of each axis, linear or logarithmic. Construction checks the
 * axes and lays out pieces and inner nodes; the source is not called until at() needs values. at()
 * finds the box of outer pieces around its point, box() tabulates it on first use and may refuse
 * it, and a refused box is halved until one is accepted. Tabulated points, boxes and refined piece
 * ends persist between calls, so later calls reuse them.
 */
#include "qekit/numerics/Chebyshev.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qekit::numerics {

namespace {

constexpr double pi = 3.14159265358979323846;

// The comparisons are negated so that NaN fails them too. Two nodes are the minimum because
// lobatto_points divides by n - 1.
void check(const ChebyshevAxis& a, const char* what) {
    const std::string name(what);
    if (!(a.lo < a.hi)) throw std::invalid_argument(name + " axis: lo must be below hi");
    if (a.nodes < 2) throw std::invalid_argument(name + " axis: at least 2 nodes per piece");
    if (!(a.widest > 0.0)) throw std::invalid_argument(name + " axis: the widest piece must be > 0");
    if (a.logarithmic && !(a.lo > 0.0)) throw std::invalid_argument(name + " axis: a logarithmic axis needs lo > 0");
}

double to_axis(double x, bool logarithmic) { return logarithmic ? std::log(x) : x; }

}  // namespace

// Kinks strictly inside the axis become piece ends, so no polynomial has to span one. Each stretch
// between cuts is then divided evenly, in log(x) on a logarithmic axis.
std::vector<double> piece_ends(const ChebyshevAxis& axis) {
    std::vector<double> cuts{axis.lo};
    for (double k : axis.kinks)
        if (k > axis.lo && k < axis.hi) cuts.push_back(k);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(axis.hi);
    std::vector<double> ends{axis.lo};
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double a = to_axis(cuts[i], axis.logarithmic), b = to_axis(cuts[i + 1], axis.logarithmic);
        // A stretch of 1 with widest 0.3 gives ceil(3.33) = 4 pieces of 0.25. The 1e-9 keeps a
        // ratio that rounding pushed just above a whole number from adding a piece.
        const int n = std::max(1, static_cast<int>(std::ceil((b - a) / axis.widest - 1e-9)));
        for (int k = 1; k < n; ++k) {
            const double u = a + (b - a) * k / n;
            ends.push_back(axis.logarithmic ? std::exp(u) : u);
        }
        // The cut itself is stored, not exp(log(cut)), so axis limits and kinks stay exact for the
        // range test in piece_of.
        ends.push_back(cuts[i + 1]);
    }
    return ends;
}

// Nodes run downwards from b to a: for a = 0, b = 1, n = 3 they are 1, 0.5, 0.
std::vector<double> lobatto_points(double a, double b, int n, bool logarithmic) {
    const double ua = to_axis(a, logarithmic), ub = to_axis(b, logarithmic);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const double u = 0.5 * (ua + ub) + 0.5 * (ub - ua) * std::cos(pi * j / (n - 1));
        x[static_cast<std::size_t>(j)] = logarithmic ? std::exp(u) : u;
    }
    // Rounding in cos, log and exp could shift the ends. Neighbouring pieces recognise a shared
    // node by exact equality, so both ends are set to the given values.
    x.front() = b;
    x.back() = a;
    return x;
}

// Barycentric Lagrange weights of the n nodes at x; they sum to 1. For nodes 1, 0.5, 0 and x =
// 0.25 the terms are -0.667, 4, 2 with sum 5.333, giving -0.125, 0.75, 0.375.
std::vector<double> lobatto_coefficients(double a, double b, int n, double x, bool logarithmic) {
    const std::vector<double> nodes = lobatto_points(a, b, n, logarithmic);
    std::vector<double> l(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j)
        if (x == nodes[static_cast<std::size_t>(j)]) {
            // At a node the formula below would divide by zero; the interpolant there is just the
            // node's value.
            l[static_cast<std::size_t>(j)] = 1.0;
            return l;
        }
    const double u = to_axis(x, logarithmic);
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        const double w = ((j % 2) ? -1.0 : 1.0) * ((j == 0 || j == n - 1) ? 0.5 : 1.0);
        const double t = w / (u - to_axis(nodes[static_cast<std::size_t>(j)], logarithmic));
        l[static_cast<std::size_t>(j)] = t;
        sum += t;
    }
    for (double& v : l) v /= sum;
    return l;
}

PiecewiseChebyshev::PiecewiseChebyshev(std::unique_ptr<ChebyshevAxis> inner, std::vector<ChebyshevAxis> outer,
                                       Source source)
    : inner_(std::move(inner)), outer_(std::move(outer)), source_(std::move(source)) {
    if (inner_) {
        check(*inner_, "inner");
        inner_ends_ = piece_ends(*inner_);
        for (std::size_t p = 0; p + 1 < inner_ends_.size(); ++p) {
            InnerPiece piece{inner_ends_[p], inner_ends_[p + 1], {}};
            for (double x : lobatto_points(piece.a, piece.b, inner_->nodes, inner_->logarithmic)) {
                // The lower end of a piece is the upper end of the one before.
                const auto same = std::find(inner_nodes_.begin(), inner_nodes_.end(), x);
                // For a new node this is the current size, the place it is about to take, so it
                // must be computed before push_back. Two pieces of 3 nodes share one node: their
                // indices are 0, 1, 2 and 3, 4, 0.
                piece.index.push_back(static_cast<std::size_t>(same - inner_nodes_.begin()));
                if (same == inner_nodes_.end()) inner_nodes_.push_back(x);
            }
            inner_pieces_.push_back(std::move(piece));
        }
    }
    for (const ChebyshevAxis& a : outer_) {
        check(a, "outer");
        outer_ends_.push_back(piece_ends(a));
    }
}

std::size_t PiecewiseChebyshev::piece_of(const std::vector<double>& ends, double v, const char* what) const {
    if (!(v >= ends.front() && v <= ends.back()))
        throw std::out_of_range(std::string("interpolation: ") + what + " value outside the tabulated range");
    // An interior end belongs to the piece on its right, and the top end to the last piece: with
    // ends 0, 1, 2, both v = 1 and v = 2 give piece 1.
    const auto it = std::upper_bound(ends.begin(), ends.end(), v);
    const std::size_t p = static_cast<std::size_t>(it - ends.begin());
    return std::min(p == 0 ? 0 : p - 1, ends.size() - 2);
}

const PiecewiseChebyshev::Box& PiecewiseChebyshev::box(const std::vector<double>& bounds, bool last_chance) {
    const auto known = boxes_.find(bounds);
    if (known != boxes_.end()) return known->second;
    // The box's tensor nodes, the last axis fastest.
    std::vector<std::vector<double>> axis_nodes;
    std::size_t count = 1;
    for (std::size_t d = 0; d < outer_.size(); ++d) {
        axis_nodes.push_back(lobatto_points(bounds[2 * d], bounds[2 * d + 1], outer_[d].nodes, outer_[d].logarithmic));
        count *= axis_nodes.back().size();
    }
    std::vector<std::vector<double>> points(count, std::vector<double>(outer_.size()));
    // Reads k as a mixed-radix number; interpolate() decodes its index the same way, so the two
    // orders must agree. With 3 and 2 nodes, k = 3 is node 1 on both axes.
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t r = k;
        for (std::size_t d = outer_.size(); d-- > 0;) {
            points[k][d] = axis_nodes[d][r % axis_nodes[d].size()];
            r /= axis_nodes[d].size();
        }
    }
    std::vector<std::vector<double>> missing;
    for (const std::vector<double>& p : points)
        if (!table_.count(p) && std::find(missing.begin(), missing.end(), p) == missing.end()) missing.push_back(p);
    // The check point goes with the box's new points, in the same call.
    std::vector<double> check_point;
    std::vector<std::vector<double>> check_l;
    if (check_) {
        for (std::size_t d = 0; d < outer_.size(); ++d) {
            const ChebyshevAxis& a = outer_[d];
            const double lo = to_axis(bounds[2 * d], a.logarithmic), hi = to_axis(bounds[2 * d + 1], a.logarithmic);
            // The angle lies halfway between those of nodes 1 and 2. With 5 nodes the cosine is
            // 0.383, between 0.707 and 0, so the check falls off the grid.
            const double u = 0.5 * (lo + hi) + 0.5 * (hi - lo) * std::cos(pi * 1.5 / (a.nodes - 1));
            check_point.push_back(a.logarithmic ? std::exp(u) : u);
            check_l.push_back(
                lobatto_coefficients(bounds[2 * d], bounds[2 * d + 1], a.nodes, check_point.back(), a.logarithmic));
        }
        missing.push_back(check_point);
    }
    std::vector<Values> computed;
    // If the source throws or returns wrong sizes, neither table_ nor boxes_ has been changed yet.
    if (!missing.empty()) computed = source_(missing, inner_nodes_);
    if (computed.size() != missing.size())
        throw std::logic_error("interpolation: the source gave values for another number of points");
    const std::size_t expected = inner_ ? inner_nodes_.size() : 1;
    for (const Values& v : computed)
        if (v.size() != expected)
            throw std::logic_error("interpolation: the source gave values for another number of inner nodes");
    // Leaves out the check point, which is last in the list: it is no grid node, and its values
    // must not be moved away before check_ reads them.
    for (std::size_t k = 0; k + (check_ ? 1 : 0) < missing.size(); ++k)
        table_.emplace(missing[k], std::move(computed[k]));
    Box built;
    // The box holds pointers into table_, so entries must keep their addresses as the table grows.
    for (const std::vector<double>& p : points) built.values.push_back(&table_.at(p));
    if (check_) {
        Values interpolated;
        // Taking each inner node alone with weight 1 makes the check measure the outer
        // interpolation only.
        for (std::size_t k = 0; k < expected; ++k)
            interpolated.push_back(interpolate(built.values, check_l, {k}, {1.0}));
        // On the last chance check_ is still called, but its refusal is overridden so that the
        // search in at() ends.
        built.accepted = check_(interpolated, computed.back(), last_chance) || last_chance;
    }
    return boxes_.emplace(bounds, std::move(built)).first->second;
}

std::vector<double> PiecewiseChebyshev::interpolate(const std::vector<const Values*>& values,
                                                    const std::vector<std::vector<double>>& l,
                                                    const std::vector<std::size_t>& inner_index,
                                                    const std::vector<double>& inner_l) const {
    const std::size_t width = values.front()->at(inner_index.front()).size();
    std::vector<double> out(width, 0.0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        double weight = 1.0;
        std::size_t r = k;
        for (std::size_t d = outer_.size(); d-- > 0;) {
            weight *= l[d][r % l[d].size()];
            r /= l[d].size();
        }
        // When y sits on a node, most weights are exactly zero and their values are not touched.
        if (weight == 0.0) continue;
        for (std::size_t j = 0; j < inner_index.size(); ++j) {
            const double w = weight * inner_l[j];
            if (w == 0.0) continue;
            const std::vector<double>& f = (*values[k])[inner_index[j]];
            for (std::size_t i = 0; i < width; ++i) out[i] += w * f[i];
        }
    }
    return out;
}

// x is the inner value, ignored without an inner axis, and y the outer ones. The returned
// reference is to out_, which the next call overwrites.
const std::vector<double>& PiecewiseChebyshev::at(double x, const std::vector<double>& y) {
    if (y.size() != outer_.size()) throw std::invalid_argument("interpolation: wrong number of outer values");
    const Box* found = nullptr;
    std::vector<double> bounds(2 * outer_.size());
    for (;;) {
        // The box of y; one its check refuses is split in two along every
        // axis that may still be split, and y's half is built instead.
        bool splittable = false;
        std::vector<std::size_t> pieces(outer_.size());
        for (std::size_t d = 0; d < outer_.size(); ++d) {
            const std::vector<double>& e = outer_ends_[d];
            pieces[d] = piece_of(e, y[d], "an outer");
            bounds[2 * d] = e[pieces[d]];
            bounds[2 * d + 1] = e[pieces[d] + 1];
            const ChebyshevAxis& a = outer_[d];
            // Must agree with the test in the splitting loop below; a refused box with no axis to
            // split would be looked up again forever. With narrowest 0.1, a width of 0.5 is halved
            // to 0.25 and 0.125, then stops.
            splittable |=
                a.narrowest > 0.0 &&
                to_axis(bounds[2 * d + 1], a.logarithmic) - to_axis(bounds[2 * d], a.logarithmic) > 2.0 * a.narrowest;
        }
        found = &box(bounds, !splittable);
        if (found->accepted) break;
        for (std::size_t d = 0; d < outer_.size(); ++d) {
            const ChebyshevAxis& a = outer_[d];
            const double lo = to_axis(bounds[2 * d], a.logarithmic), hi = to_axis(bounds[2 * d + 1], a.logarithmic);
            if (!(a.narrowest > 0.0 && hi - lo > 2.0 * a.narrowest)) continue;
            const double middle = 0.5 * (lo + hi);
            std::vector<double>& e = outer_ends_[d];
            // The new end cuts the whole axis, so other boxes across this piece are also replaced
            // by narrower ones when next needed. The next pass then finds y's half.
            e.insert(e.begin() + static_cast<std::ptrdiff_t>(pieces[d]) + 1, a.logarithmic ? std::exp(middle) : middle);
        }
    }
    std::vector<std::vector<double>> l(outer_.size());
    for (std::size_t d = 0; d < outer_.size(); ++d)
        l[d] = lobatto_coefficients(bounds[2 * d], bounds[2 * d + 1], outer_[d].nodes, y[d], outer_[d].logarithmic);
    // The inner axis: the coefficients over the nodes of x's piece.
    std::vector<std::size_t> inner_index{0};
    std::vector<double> inner_l{1.0};
    if (inner_) {
        const InnerPiece& p = inner_pieces_[piece_of(inner_ends_, x, "the inner")];
        inner_index = p.index;
        inner_l = lobatto_coefficients(p.a, p.b, inner_->nodes, x, inner_->logarithmic);
    }
    out_ = interpolate(found->values, l, inner_index, inner_l);
    return out_;
}

}  // namespace qekit::numerics
