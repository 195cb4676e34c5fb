// FermiGasCells.h: the relativistic Fermi gas in MiniBooNE's cells of the
// muon's kinetic energy T and cos(theta) (Phys. Rev. D 81, 092005 (2010) and
// D 88, 032001 (2013)), flux- and cell-averaged as in CellPredict.h,
//   <d2sigma/dT dcos> = (1/Phi) int_0^E_max dE phi(E)
//                       (1/(dT dcos)) int_cell dcos dT d2sigma/dT dcos(E, T, cos),
// in 1e-38 cm^2/GeV per target nucleon.
//
// The integrals are taken in the order cos, T, E (outermost first), each with
// a fixed Gauss-Legendre rule on pieces whose ends are the integrand's
// kinks, so that the rules meet smooth functions:
//   - E (innermost), at fixed (T, cos): over the neutrino energies that reach
//     the muon (qekit::allowed_e_nu, solved, never sampled), cut at every flux
//     edge (phi is linear between them) and at E_max; n_e points per piece.
//     The flux's jumps are thus integrated over, and the flux average of
//     d2sigma at (T, cos) is a smooth function of T and cos;
//   - T, at fixed cos: over the cell's T cut to the largest T a neutrino of
//     E_max reaches at that angle (the end of qekit::allowed_T at E_max),
//     n_t points;
//   - cos: over the cell's cos, split where that largest T crosses T_lo or
//     T_hi (bracketed on samples, refined by bisection), n_cos points per
//     piece.
// The model enters only through d2sigma_dTdcos of the gas, so the nodes and
// weights depend on the kinematics (p_F, E_B, kappa, masses, E_max, flux),
// not on the form factors: they are built once (FermiGasCells) and each
// prediction re-evaluates the cross-section at them.
//
// A fit of the axial form factor needs many predictions that differ in F_A
// alone.  At a node (fixed E, T, cos, hence Q2 and omega) the responses W1..W5
// of Rfg.h are quadratic in F_A and F_P, and F_P = 2 M^2 F_A g_P/(m_pi^2 +
// Q2) follows F_A (pion-pole dominance), so
//   d2sigma/dT dcos = a + b F_A(Q2) + c F_A(Q2)^2
// with a, b, c independent of the axial form factor.  prepare_axial() finds
// them from three evaluations with F_A scaled by s = 0, +1, -1 (g_A scaled:
// the axial form factors are g_A times a shape): a = f(0), b F_A = (f(+1) -
// f(-1))/2, c F_A^2 = (f(+1) + f(-1))/2 - f(0); evaluate() then needs F_A at
// each node only.
#pragma once

#include <cstddef>
#include <vector>

#include "qekit/compute/Progress.h"
#include "qekit/confront/Readers.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/Rfg.h"

namespace confront {

// Points of each Gauss-Legendre rule.  With the defaults each of
// MiniBooNE's 137 neutrino cells is within 1e-4 relative of a brute-force
// integral (tests/confront/test_fermi_gas_cells.cpp); the cos integrand
// keeps small kinks (where the Pauli bound's edge meets the cell), which
// the many cos points absorb.
struct CellRule {
    int n_cos = 20;  // per piece of the cos range
    int n_t = 10;    // per piece of the cell's T range
    int n_e = 3;     // per piece of the energy range
};

class FermiGasCells {
public:
    // Builds the nodes and weights for `gas` (kept by pointer: it must outlive
    // this; the form factors of its nucleon may change between predictions,
    // its Fermi-gas parameters may not), beam isign (-1 neutrino, +1
    // antineutrino), the cells and the flux integrated up to e_max (GeV).
    // Throws std::invalid_argument when the flux below e_max integrates to
    // zero.  With `progress`: "cell nodes", the cells done of all.  The
    // cells are shared out over `threads` threads, each cell's nodes and sums
    // made by one in a fixed order, so that every result is the same for any
    // number of threads.
    FermiGasCells(const rfg::FermiGas& gas, int isign, const CellTable& cells, const Flux& flux, double e_max,
                  CellRule rule = {}, compute::Progress* progress = nullptr, int threads = 1);

    // The flux-and-cell average of every cell, 1e-38 cm^2/GeV per target
    // nucleon, at the gas's current form factors (after prepare_axial(): at
    // its current axial form factor, the vector ones as they were then).
    std::vector<double> evaluate() const;
    // The quadratic in F_A of every node (rfg::FermiGas::d2sigma_dTdcos_in_F_A,
    // one pass per node), at the gas's current vector form factors.
    void prepare_axial();

    // Number of (E, T, cos) nodes over all cells (each one evaluation of
    // d2sigma/dT dcos per prediction).
    std::size_t nodes() const;

private:
    // The nodes and weights of one cell; after prepare_axial() also q2 = -Q2
    // (GeV^2) of each node and w a, w b, w c.
    struct Cell {
        std::vector<double> e, t, c, w;
        std::vector<double> q2, a, b, c2;
    };
    const rfg::FermiGas* gas_;
    int isign_;
    int threads_;
    std::vector<Cell> cells_;
    bool prepared_ = false;
};

// The cells' averages of FermiGasCells at each of several axial form factors:
// result[k][cell] with the vector form factors of the gas's nucleon and the
// F_A of axial[k], 1e-38 cm^2/GeV per target nucleon.  The nodes are made
// cell by cell and not kept (memory of one cell per thread), each node's
// quadratic in F_A once for every k; `threads` as FermiGasCells.
std::vector<std::vector<double>> fermi_gas_cells_axial(const rfg::FermiGas& gas, int isign, const CellTable& cells,
                                                       const Flux& flux, double e_max,
                                                       const std::vector<Elastic>& axial, CellRule rule = {},
                                                       int threads = 1);

// A free nucleon at rest (mass qekit::m_P, as the free-nucleon kinematics of
// MuonKinematics.h) in the same cells: a two-body reaction, whose muon at
// (E, cos) has one T or, inside a cone of angles (a heavy lepton, or a muon
// near threshold), two (qekit::free_muons), so the cell's value is
//   (1/(Phi dT dcos)) int dcos int dE phi(E) sum_i dsigma_i/dcos(E, cos)
// over the energies whose muon i falls in [T_lo, T_hi].  At fixed cos the
// energy of a muon of T is one, from (k + P - k')^2 = M^2,
//   E(T, cos) = (M E_mu - m^2/2) / (M - E_mu + p_mu cos)
// (no energy reaches T where the denominator is <= 0); it falls to its
// least at the cone's edge (qekit::free_cone_edge, T_edge) and rises beyond,
// so [T_lo, T_hi] cut at T_edge gives each muon's energies, from E(T_lo, cos)
// to E(T_hi, cos) for the faster.  The energy integral is cut at every flux
// edge and at E_max, and taken in u = sqrt(E - E_edge) next to the edge,
// where dsigma/dcos goes as (E - E_edge)^(-1/2); the cos integral is split
// where E(T_lo, cos) or E(T_hi, cos) crosses one of them (phi jumps there),
// where the cone's edge of one of them lies or carries T_lo or T_hi, each
// angle in closed form.  Gauss-Legendre rules on every piece, as above.
class FreeNucleonCells {
public:
    // `nucleon` is kept by pointer (it must outlive this; its form factors
    // may change between predictions).  std::invalid_argument as above.
    FreeNucleonCells(const Elastic& nucleon, int isign, const CellTable& cells, const Flux& flux, double e_max,
                     int n_cos = 6, int n_e = 4);
    std::vector<double> evaluate() const;
    // As FermiGasCells::prepare_axial (dsigma/dQ2 of a free nucleon is
    // quadratic in F_A at fixed kinematics too).
    void prepare_axial();
    std::size_t nodes() const { return e_.size(); }

private:
    const Elastic* nucleon_;
    int isign_;
    std::vector<double> e_, c_, w_;
    std::vector<int> muon_;  // the node's muon: 0 the faster, 1 the slower
    std::vector<std::size_t> end_;
    std::vector<double> q2_, a_, b_, c2_;
};

// The neutrino energy (GeV) at which a nucleon of mass M (GeV) at rest gives
// a muon of mass m (GeV) with kinetic energy T (GeV) at cos theta; +infinity
// where none does.
double two_body_e_nu(double T, double cos_theta, double m, double M);

}  // namespace confront
