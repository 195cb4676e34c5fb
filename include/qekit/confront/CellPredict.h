// CellPredict.h: flux-averaged predictions of a measurement in cells of the
// muon's kinetic energy T and cos(theta) (MiniBooNE's double-differential
// tables, Phys. Rev. D 81, 092005 (2010) and D 88, 032001 (2013)).
//
// The value of a cell [c_lo, c_hi] x [T_lo, T_hi] is the cross-section
// averaged over the flux and over the cell,
//   <d2sigma/dT dcos> = (1/Phi) int_0^E_max dE phi(E)
//                       (1/(dT dcos)) int_cell dcos dT d2sigma/dT dcos(E, T, cos),
//   Phi = int_0^E_max dE phi(E),  dT = T_hi - T_lo,  dcos = c_hi - c_lo,
// in the units of d2sigma (1e-38 cm^2/GeV per target nucleon).  A model
// enters as functions, so that any nucleon or nucleus can be put in:
//   - a spread-out model (a nucleus) as d2sigma(E, T, cos) with the interval
//     of T it allows at (E, cos), outside which it vanishes;
//   - a two-body reaction on a nucleon at rest, whose muon has one T at each
//     (E, cos), as dsigma/dcos(E, cos) with that T(E, cos): d2sigma is then
//     dsigma/dcos delta(T - T(E, cos)), and the T integral keeps the energies
//     at which T(E, cos) lies in the cell.
// Every integral is GSL's adaptive Gauss-Kronrod rule (QAG; 15 points for
// the three nested integrals of a spread model, 21 for the two of a two-body
// one), each nested one done ten times more tightly than the one around it.
// The integrands are split where they have kinks, so that the rules meet
// smooth functions: the energy integral runs segment by segment over the
// flux (on which phi is linear), cut at E_max; the cos integral of a spread
// model is split where an end of the allowed T range meets T_lo or T_hi, and
// that of a two-body reaction where the muon from a neutrino at a flux edge
// has T_lo or T_hi (there the cell's energies cross the edge and phi jumps).
// These points are bracketed on 8 samples across the cell and found by
// Brent's method (GSL).
#pragma once

#include <functional>
#include <limits>
#include <vector>

#include "qekit/compute/Progress.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/Readers.h"

namespace confront {

// An interval of the muon's kinetic energy, GeV; empty when !(lo < hi).
struct TRange {
    double lo, hi;
};

// A model spread out in T at fixed E and cos (a nucleus).
struct MuonDoubleDifferential {
    // d2sigma/dT dcos per target nucleon, 1e-38 cm^2/GeV, at the neutrino
    // energy E (GeV), muon kinetic energy T (GeV) and cos(theta_mu).  Called
    // only inside t_range(E, cos).
    std::function<double(double e, double t, double cos)> d2sigma;
    // The kinematically allowed T at (E, cos), GeV; empty where no muon of
    // that angle is produced.  The cell's T limits are cut to it, so the
    // kinematic edge is an end of the T integral.
    std::function<TRange(double e, double cos)> t_range;
};

// Where two muons of one angle meet: the neutrino energy (GeV) and the T (GeV).
struct TwoBodyEdge {
    double e, t;
};

// A two-body reaction nu N -> mu N' on a nucleon at rest.
struct MuonTwoBody {
    // dsigma/dcos(theta_mu) per target nucleon, 1e-38 cm^2, at E (GeV) and cos.
    std::function<double(double e, double cos)> dsigma_dcos;
    // The muon's kinetic energy at (E, cos), GeV; NaN where the reaction
    // yields no muon of that angle (below its threshold).  Continuous where
    // defined, with dT/dE <= 1 (the muon never gains more energy than the
    // neutrino brings), so that the energies of a cell 0.1 GeV wide in T
    // span at least 0.1 GeV.
    std::function<double(double e, double cos)> t_of;
    // Where the reaction's lab angles fill a cone (a lepton heavier than the
    // nucleon, or a muon near threshold; qekit::free_muons), an angle inside
    // has a second, slower muon, whose T falls as E rises: slow_dsigma_dcos
    // and slow_t_of are its dsigma/dcos and T as above (NaN where it does not
    // exist), and cone(cos) the cone's edge through that angle: the lowest
    // energy with a muon of that angle, where both appear together with one T
    // and dsigma/dcos goes as (E - e)^(-1/2) (e = +infinity where no cone's
    // edge passes cos).  Empty: one muon per angle.  (The sampling above then
    // holds away from the edge; the edge's energy is a sample point.)
    std::function<double(double e, double cos)> slow_dsigma_dcos = {}, slow_t_of = {};
    std::function<TwoBodyEdge(double cos)> cone = {};
};

struct CellOptions {
    // Relative tolerance of every cell's value; 1e-7 or looser (the nested
    // integrals are done up to 100 times more tightly, which near double
    // precision GSL refuses with a roundoff error).
    double rtol = 1e-5;
    double e_max = std::numeric_limits<double>::infinity();  // GeV: the flux is integrated up to it
    compute::Progress* progress = nullptr;                   // told "cells", k of n, after each cell; null: not
};

// The flux-and-cell average of every cell.  Throws std::runtime_error
// naming the cell when an integral misses its tolerance or the model gives
// a number that is not finite, and std::invalid_argument when the flux
// below e_max integrates to zero.
std::vector<double> cell_averages(const CellTable& cells, const Flux& flux, const MuonDoubleDifferential& model,
                                  const CellOptions& options = {});
std::vector<double> cell_averages(const CellTable& cells, const Flux& flux, const MuonTwoBody& model,
                                  const CellOptions& options = {});

// MiniBooNE's antineutrino table is per proton of CH2 (6 protons bound in
// carbon, 2 free in hydrogen): (6 x bound-proton prediction + 2 x
// free-proton prediction) / 8, cell by cell.  Throws std::invalid_argument
// when the two differ in length.
std::vector<double> per_proton_of_ch2(const std::vector<double>& bound_in_carbon,
                                      const std::vector<double>& free_in_hydrogen);

}  // namespace confront
