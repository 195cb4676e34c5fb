// RfgInternal.h (internal to the model library): what the source files of
// the Fermi gas share: the reaction record, the integration settings and the
// numerical building blocks (GSL's Gauss-Legendre tables, Brent roots,
// adaptive Gauss-Kronrod).
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <vector>

#include "qekit/model/Rfg.h"

namespace rfg {

// The reaction's struck (initial) and outgoing (final) nucleon masses, the
// sign of the W3 term, the lepton mass and the two Fermi energies (GeV).
// p_i, p_f are the Fermi momenta of the struck and the outgoing nucleon's
// species (of a local gas: the largest of its sea, which bounds the
// kinematics); omega_P the Pauli floor (of a local gas: the smallest over
// its sea, the other end of the sea's floors in omega_P_top).  E_B is the
// struck nucleon's removal energy.  Of a spectral sea p_i is the top of its
// momentum grid, E_B and omega_P those of its smallest removal energy,
// omega_P_top of its largest, and `level` -1 for the whole sea or the one
// level j it stands for (FermiGas::level).
struct FermiGas::Reaction {
    double M_i, M_f;
    int eta;
    double m;
    double p_i, p_f;  // GeV
    double E_F;       // sqrt(p_i^2 + M_i^2), top of the initial Fermi sea
    double E_Ff;      // sqrt(p_f^2 + M_f^2), Fermi energy of the final-nucleon sea
    double omega_P, omega_P_top;
    double E_B;                    // GeV
    const SeaSums* sea;            // null: a global gas
    const SpectralSums* spectral;  // null: no spectral sea
    long level;
};

// The nodes of a local gas's sea for one reaction, in the variables of its
// E integral (RfgLocalSea.cpp): k ascending (GeV, the sea's isoscalar k),
// the species' factors on it, and prefix sums over the nodes s < j of
// w_s x_s^n and w_s y_s^n (n = 0..3), w_s = share_s / p_s^3 with p_s the
// struck species' local Fermi momentum, x_s = E_F(p_s) - M_i and
// y_s = E'_F - M_f of the outgoing species at the node.
struct FermiGas::SeaSums {
    std::vector<double> k;
    double f_i, f_f;
    std::array<std::vector<double>, 4> X, Y;
};

// A spectral sea for one reaction, in the variables of its E integral
// (RfgSpectralSea.cpp).  Knots P (GeV) from 0 to p_top, the largest momentum
// at which a level's S is not zero (p = 0 added below a grid starting above
// it), with the struck nucleon's kinetic energy x = E - M_i at each and the
// antiderivatives A_n = x^(n+1)/(n+1) and G_n = int_0^p p'^2 x^n / E dp'
// (n = 0..2, E dE = p dp: int x^n dE and int p x^n dE from E = M_i).  Per
// level (those holding nucleons): its removal energy, S = alpha + beta p on
// each interval with the weight 4 pi dE folded in, and R_n[k] = int S x^n dE
// from knot k to the top.
struct FermiGas::SpectralSums {
    std::vector<double> P, x;
    std::array<std::vector<double>, 3> A, G;
    struct Level {
        double E;  // GeV
        std::vector<double> alpha, beta;
        std::array<std::vector<double>, 3> R;
    };
    std::vector<Level> levels;
    std::size_t lowest, highest;  // the levels of the smallest and the largest removal energy
};

namespace detail {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Nucleon mass inside the nucleon tensor (GeV): the free-nucleon model's, the
// mass of its tau, xi F_2 and pion-pole F_P.
constexpr double M_tensor = qekit::m_P;

// Points per sample scan when locating where the lower limit of the E integral
// switches between the kinematic and the Pauli bound, or where a fixed-Q2_QE
// line enters and leaves the allowed region.
constexpr int kink_scan_points = 48;
constexpr int edge_scan_points = 160;
constexpr int support_scan_points = 240;

// Break points of dsigma/dQ2 closer than edge_margin * Q2_max to an end of
// its support are rounding artefacts of the end itself (RfgIntegrals.cpp);
// the true kinks of the default gas lie > 1e-9 Q2_max inside, the artefacts
// within ~1e-14 GeV^2.
constexpr double edge_margin = 1e-12;

// The second scan for break points of dsigma/dQ2, geometric in Q2, starts at
// geometric_floor * Q2_max (or the support's lower end, if higher); two break
// points of the geometric scan closer than same_break (relative) are one.
constexpr double geometric_floor = 1e-9;
constexpr double same_break = 1e-9;

// Nodes per smooth piece of the omega interval in dsigma/dQ2.
constexpr int omega_nodes_point = 24;

// Least Gauss-Legendre nodes on a part of a smooth piece of a spectral
// sea's level between crossings of its S's bends (RfgIntegrals.cpp).
constexpr int spectral_part_nodes = 3;

// Largest number of subintervals of an adaptive integration.
constexpr int gas_subintervals = 500;

// Gauss-Legendre nodes and weights on [-1, 1] (GSL's tables).
struct Rule {
    std::vector<double> x, w;
};
Rule gauss_legendre(int n);

// Rules shared by every gas (built once, read-only afterwards): n = 2 or
// omega_nodes_point; any other n is a logic error.
const Rule& rule(int n);

// A root of f in [a, b] (f(a), f(b) of opposite signs) by Brent's method, to
// 1e-15 absolute or 1e-13 relative; a solver failure throws std::runtime_error.
double find_root(const std::function<double(double)>& f, double a, double b);

// Points in (a, b) where any of the functions changes sign, from a scan of
// n + 1 equidistant samples refined by Brent; sorted.
std::vector<double> sign_changes(const std::vector<std::function<double(double)>>& fs, double a, double b, int n);

// Points where any of the functions changes sign between consecutive samples
// xs (ascending), refined by Brent; sorted.
std::vector<double> sign_changes_at(const std::vector<std::function<double(double)>>& fs,
                                    const std::vector<double>& xs);

// The sum of integrals over the parts of one range, to relative tolerance
// rtol of the whole: a part that misses its own tolerance is good enough
// when its error estimate is within rtol of the sum (RfgIntegrals.cpp).
Integral sum_of_parts(const std::vector<Integral>& parts, double rtol);

// Adaptive Gauss-Kronrod (21 points) integral of f over [a, b].
Integral adaptive(const std::function<double(double)>& f, double a, double b, double rtol);

// sum_i W_i c_i: a cross-section from its coefficients per unit response.
inline double sum_w(const Responses& W, const std::array<double, 5>& c) {
    return W.W1 * c[0] + W.W2 * c[1] + W.W3 * c[2] + W.W4 * c[3] + W.W5 * c[4];
}

}  // namespace detail

}  // namespace rfg
