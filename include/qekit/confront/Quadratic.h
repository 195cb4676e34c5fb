// Quadratic.h: predictions that are quadratic polynomials in some of a fit's
// parameters, built once from a few exact predictions and then evaluated
// for nothing.
//
// Why a z-expansion fit qualifies: F_A(Q2) = sum_k a_k z(Q2)^k with the
// dependent coefficients (F_A(0) = g_A and the sum rules) affine in the
// free a_i, so F_A = c(Q2) + sum_i J_i(Q2) a_i; pion-pole dominance makes
// F_P = 2 M^2 F_A / (m_pi^2 + Q2) follow F_A linearly; and in Llewellyn
// Smith's dsigma/dQ2 (Phys. Rept. 3 (1972) 261, eq. 3.18) the structure
// functions A, B, C are polynomials of degree two in (F_A, F_P) at fixed Q2
// (the vector form factors fixed).  A nuclear factor that depends on Q2
// alone (SinghD, Gatto) keeps the degree; the flux folding and the bin
// integrals are linear.  So every bin of a prediction is
//   N_b(a) = N_b(a0) + sum_i beta_bi d_i + sum_ij Gamma_bij d_i d_j,  d = a - a0,
// exactly, and the numbers differ from it only by the quadrature's error.
// The identity is checked, not assumed: at points that none of the
// construction's lines holds, the form is compared with exact predictions
// (relative_deviation; the fitter's checks are in Fit.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace confront {

class QuadraticPrediction {
public:
    // An exact prediction (every bin) at the coefficients a (n of them).
    using Exact = std::function<std::vector<double>(const std::vector<double>& a)>;

    QuadraticPrediction() = default;

    // From 1 + n + n(n+1)/2 exact predictions: at a0, at a0 +- h_i e_i
    // (beta_i and Gamma_ii by central differences, exact for a quadratic)
    // and at a0 + h_i e_i + h_j e_j for i < j (Gamma_ij).  The steps h_i
    // should be large against the quadrature's noise: the form's error at a
    // distance d from a0 is that noise times about (d/h)^2.
    QuadraticPrediction(const Exact& exact, std::vector<double> centre, std::vector<double> steps);

    // N_b at the coefficients a, into `out` (resized to the bins).
    void evaluate(const std::vector<double>& a, std::vector<double>& out) const;
    std::vector<double> operator()(const std::vector<double>& a) const;

    std::size_t coefficients() const { return centre_.size(); }
    std::size_t bins() const { return alpha_.size(); }
    // Exact predictions the construction took: 1 + n + n(n+1)/2.
    static int predictions_needed(std::size_t n) { return static_cast<int>(1 + n + n * (n + 1) / 2); }

private:
    std::vector<double> centre_;
    std::vector<double> alpha_;  // N_b(a0)
    std::vector<double> beta_;   // bins x n
    std::vector<double> gamma_;  // bins x n x n, symmetric
};

// Largest relative difference between two predictions, bin by bin,
// |form_b - exact_b| / |exact_b|; a bin predicted empty counts relative to
// 1e-12 of the largest |exact_b| (a form's rounding there is no fault);
// +infinity when the sizes differ or a value is not finite.
double relative_deviation(const std::vector<double>& form, const std::vector<double>& exact);

}  // namespace confront
