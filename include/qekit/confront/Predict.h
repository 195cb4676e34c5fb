// Predict.h: flux-folded, bin-integrated predictions of a cross-section model
// for the binned neutrino measurements.
//
// A model enters as a CrossSection: dsigma/dQ2(Q2, E) for one target nucleon
// and the Q2 range the reaction allows at E.  Every prediction is an integral
// over each Q2 bin (never a value at a bin centre) of the flux-folded cross
// section,
//   I_i = integral_{bin i} dQ2 H(Q2),   H(Q2) = integral dE phi(E) dsigma/dQ2(Q2, E),
// where E runs over the energies at which Q2 is allowed (and, for a
// measurement in a muon phase space, at which the muon lies inside it).  Both
// integrals are GSL adaptive Gauss-Kronrod rules.  With a model's energy
// form (the free nucleon) the E integral is closed: H(Q2) = c0 M_-2 + c1 M_-1
// + c2 M_0 with the flux moments M_k = integral phi E^k dE over the allowed
// energies, taken from running sums over the segments prepared once per flux
// (the last few fluxes are kept), so H costs O(log n) for n flux segments.
// Otherwise the E integral runs adaptively over each segment that overlaps
// the allowed energies, on which phi is smooth.  The Q2 integral of a bin is
// split where H has a kink (the threshold energy of Q2 crosses a flux edge)
// while the bin holds few of them; a finely binned flux's many small kinks
// are left to the adaptive rule.
//
// Units: Q2 = -q2 in GeV^2, E in GeV, dsigma/dQ2 in 1e-38 cm^2/GeV^2.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qekit/confront/Datasets.h"
#include "qekit/confront/Readers.h"

namespace confront {

struct Q2Range {
    double lo, hi;  // GeV^2
};

// At fixed Q2 the free-nucleon cross-section of Llewellyn Smith (Phys. Rept. 3
// (1972) 261, eq. 3.18) is dsigma/dQ2 = (c0 + c1 E + c2 E^2) / E^2 at every
// energy at which Q2 is allowed: the prefactor goes as 1/E^2 and the bracket
// A + B (s-u)/M^2 + C (s-u)^2/M^4 is quadratic in s - u = 4 M E - Q2 - m_l^2.
struct EnergyForm {
    double c0, c1, c2;  // 1e-38 cm^2/GeV^2 times GeV^2, GeV, 1
};

struct CrossSection {
    // dsigma/dQ2 per target nucleon, 1e-38 cm^2/GeV^2, at Q2 (GeV^2) and E (GeV).
    std::function<double(double q2, double e)> dsigma;
    // Q2 range allowed at E; empty (lo >= hi) below the threshold.
    std::function<Q2Range(double e)> range;
    // Threshold energy of the reaction, GeV.
    double e_threshold = 0.0;
    // Optional: the coefficients of the energy dependence at Q2 (see
    // EnergyForm), valid for all E >= e_from at which Q2 is allowed.  With
    // it the E integral over a flux segment is done in closed form.
    std::function<EnergyForm(double q2, double e_from)> energy_form;
    // Masses for the free-nucleon kinematics of a muon phase-space cut, GeV.
    double nucleon_mass = 0.0, lepton_mass = 0.0;
    // Counter of dsigma evaluations, if the model keeps one.
    std::shared_ptr<long> evaluations;
    // Optional: a model that predicts the dataset's observable itself, bin by
    // bin (e.g. a nuclear model in a reconstructed variable); predict() then
    // returns it as it is and the fields above are not used.
    std::function<std::vector<double>(const Dataset& dataset)> binned;
};

struct PredictOptions {
    double rtol = 1e-7;           // relative tolerance of every adaptive integral
    bool use_energy_form = true;  // closed-form E integral when the model offers it
};

// The model cross-section of one dataset at the values of a fit's
// parameters (in the order of the fit's parameter list).
using ModelAt = std::function<CrossSection(const std::vector<double>& values)>;

// Lowest energy at which Q2 lies in the allowed range (the range widens with
// E: its upper end rises, its lower end falls); +infinity when Q2 is not
// reached below e_max.
double threshold_for(const CrossSection& xs, double q2, double e_max);

// Energies at which a muon from the free-nucleon reaction at Q2 has
// theta < theta_max and p_min < p < p_max.  For a nucleon at rest and equal
// initial and final nucleon masses M: nu = Q2/(2M), E_mu = E - nu,
// p = sqrt(E_mu^2 - m^2), cos(theta) = (2 E E_mu - m^2 - Q2) / (2 E p);
// cos(theta) rises with E at fixed Q2, so the window is one interval.
struct EnergyWindow {
    double lo, hi;  // GeV; empty when lo >= hi
};
EnergyWindow muon_window(const MuonCuts& cuts, double q2, double nucleon_mass, double lepton_mass, double e_max);

// H(Q2) = integral dE phi(E) dsigma/dQ2(Q2, E), over the allowed energies
// (inside the muon window when the cuts are active).  Flux units times
// 1e-38 cm^2/GeV^2 (times GeV from dE and per GeV from phi).
double flux_folded(const CrossSection& xs, const Flux& flux, const MuonCuts& cuts, double q2,
                   const PredictOptions& options = {});

// I_i = integral over bin i of H(Q2) dQ2, for every bin.
std::vector<double> bin_integrals(const CrossSection& xs, const Flux& flux, const Binned& bins, const MuonCuts& cuts,
                                  const PredictOptions& options = {});

// The dataset's observable: I_i for an event rate (arbitrary normalisation),
// I_i / (bin width * flux total) for a flux-averaged cross-section in
// 1e-38 cm^2/GeV^2.
std::vector<double> predict(const Dataset& dataset, const CrossSection& xs, const PredictOptions& options = {});

}  // namespace confront
