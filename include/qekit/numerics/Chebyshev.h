// Chebyshev.h: interpolation of a vector-valued function of several
// variables on piecewise Chebyshev-Lobatto grids, built on demand.
//
// On a piece [a, b] the n Chebyshev-Lobatto points (the extrema of T_{n-1})
//   x_j = (a + b)/2 + (b - a)/2 cos(pi j/(n - 1)),  j = 0 .. n-1,
// carry the interpolating polynomial of degree n - 1, evaluated by the
// barycentric formula of the second kind with weights w_j = (-1)^j (halved
// at j = 0 and n - 1): p(x) = sum_j w_j f_j/(x - x_j) / sum_j w_j/(x - x_j)
// (J.-P. Berrut, L. N. Trefethen, SIAM Review 46 (2004) 501, eq. (5.2) and
// sec. 5, doi:10.1137/S0036144502417715).  For a function analytic inside
// the Bernstein ellipse of radius rho around the piece the error falls as
// rho^{-n}; a kink must be a piece's end, never inside it.
//
// Each axis is cut into pieces at its kinks and then into pieces no wider
// than a stated width; a tensor product of pieces (a box) is tabulated the
// first time a point inside it is asked for, checked at a point between its
// nodes, and halved where the check finds it wanting (a kink that is no
// cut, e.g.).  The axes are of two kinds: one
// optional inner axis, whose every node over its whole range comes with
// one call of the source at a point of the outer axes (cheap to sweep: e.g.
// the axial mass, once the nodes of a prediction are set up), and the outer
// axes (expensive: e.g. the Fermi gas's parameters, which move the nodes).
// The ends of adjacent pieces coincide exactly, so that a point of the
// outer axes shared by two boxes is computed once.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qekit::numerics {

struct ChebyshevAxis {
    double lo = 0.0, hi = 1.0;  // the range; a point outside it is refused
    std::vector<double> kinks;  // where the function bends: ends of pieces (those inside the range are used)
    double widest = 1.0;        // the widest piece, in the axis's variable (ln x when logarithmic)
    int nodes = 9;              // Chebyshev-Lobatto points per piece, >= 2
    bool logarithmic = false;   // pieces and nodes in ln x (lo > 0)
    double narrowest = 0.0;     // pieces a check refuses are halved down to this width (0: never)
};

// The ends of the pieces of an axis, ascending, lo first and hi last (in the
// axis's own variable, not in ln x).
std::vector<double> piece_ends(const ChebyshevAxis& axis);

// The n Chebyshev-Lobatto points of [a, b], descending from b to a, the ends
// exactly b and a; in ln x when `logarithmic` (the points returned in x).
std::vector<double> lobatto_points(double a, double b, int n, bool logarithmic = false);

// The barycentric coefficients l_j(x) of those points (sum_j l_j f_j is the
// interpolant at x; exactly one 1 at a node).
std::vector<double> lobatto_coefficients(double a, double b, int n, double x, bool logarithmic = false);

class PiecewiseChebyshev {
public:
    // The function's values (each a vector of the same length) at every
    // node of the inner axis (in the order of inner_nodes(); one value when
    // there is no inner axis) for each of `outer` (points of the outer
    // axes); the source may compute the points in parallel.
    using Source = std::function<std::vector<std::vector<std::vector<double>>>(
        const std::vector<std::vector<double>>& outer, const std::vector<double>& inner_nodes)>;

    // inner: null for none.  Throws std::invalid_argument for an axis with
    // lo >= hi, fewer than 2 nodes, a width <= 0, or lo <= 0 when
    // logarithmic.
    PiecewiseChebyshev(std::unique_ptr<ChebyshevAxis> inner, std::vector<ChebyshevAxis> outer, Source source);

    // The interpolant at inner value x (ignored without an inner axis) and
    // outer values y; builds the box of y if it is new.  Throws
    // std::out_of_range for a point outside the ranges.
    const std::vector<double>& at(double x, const std::vector<double>& y);

    // With a check, every box when built is also computed at one point
    // inside it that is no node (on each outer axis between the second and
    // the third node from the top), at every node of the inner axis, and
    // `check` is given the interpolant and the source's values there
    // ([inner node][component] each).  It accepts the box (true) or refuses
    // it: the box is then split in two along every outer axis whose piece
    // is wider than twice its `narrowest`, and the half holding the point
    // asked for is built (and checked) in its place.  `last` says that the
    // box cannot be split any more: it is kept whatever the check says.
    using Check = std::function<bool(const std::vector<std::vector<double>>& interpolated,
                                     const std::vector<std::vector<double>>& computed, bool last)>;
    void set_check(Check check) { check_ = std::move(check); }

    // Every node of the inner axis (empty without one).
    const std::vector<double>& inner_nodes() const { return inner_nodes_; }
    // Points of the outer axes computed so far (source calls' points).
    std::size_t outer_points() const { return table_.size(); }
    // Boxes built so far (those refused by their check included).
    std::size_t boxes() const { return boxes_.size(); }

private:
    struct InnerPiece {
        double a, b;
        std::vector<std::size_t> index;  // of each of its nodes in inner_nodes_
    };
    using Values = std::vector<std::vector<double>>;  // [inner node][component]
    struct Box {
        std::vector<const Values*> values;  // at its tensor nodes, the last axis fastest
        bool accepted = true;               // by its check
    };
    // The box of `bounds` (lo, hi of each outer axis in turn), built if new.
    const Box& box(const std::vector<double>& bounds, bool last_chance);
    std::vector<double> interpolate(const std::vector<const Values*>& values,
                                    const std::vector<std::vector<double>>& outer_l,
                                    const std::vector<std::size_t>& inner_index,
                                    const std::vector<double>& inner_l) const;
    std::size_t piece_of(const std::vector<double>& ends, double v, const char* what) const;

    std::unique_ptr<ChebyshevAxis> inner_;
    std::vector<ChebyshevAxis> outer_;
    Source source_;
    Check check_;
    std::vector<double> inner_ends_;
    std::vector<InnerPiece> inner_pieces_;
    std::vector<double> inner_nodes_;
    std::vector<std::vector<double>> outer_ends_;
    std::map<std::vector<double>, Values> table_;
    std::map<std::vector<double>, Box> boxes_;
    std::vector<double> out_;
};

}  // namespace qekit::numerics
