// Validate.h: the ranges and rules of a model configuration and of the
// numbers the engine takes (energies, Q2, tolerances, threads), written once
// for every face: the command line spells a field as its option ("--ma"),
// Python as its keyword ("m_A"); the ranges, the rules and the wording of the
// problem are the same.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/ConfigProblem.h"

namespace compute {

// Energies and Q2 that the model evaluates without overflow or underflow,
// and where its integrals are verified: 1e-6 to 1e6 GeV, Q2 up to 1e4 GeV^2.
constexpr double lowest_energy = 1e-6;     // GeV
constexpr double highest_energy = 1e6;     // GeV
constexpr double highest_Q2 = 1e4;         // GeV^2
constexpr double largest_coupling = 100.;  // |g_A|, |g_P factor|
constexpr double largest_mass = 100.;      // GeV, m_A and m_l
// The relativistic Fermi gas: nuclear Fermi momenta are 0.1-0.3 GeV, binding
// energies tens of MeV, kappa within a few per cent of 1.
constexpr double largest_fermi_momentum = 1.0;  // GeV
constexpr double largest_binding = 0.5;         // GeV
constexpr double largest_kappa = 2.0;
// Highest energy of the Fermi gas: its integrals are verified up to here.
constexpr double highest_fermi_gas_energy = 100.0;  // GeV
// The cut t_cut of a general z expansion: above 0 and at most 100 GeV^2 (the
// physical one is (3 m_pi)^2 = 0.16-0.18 GeV^2); its expansion point t0 lies
// within +-100 GeV^2 (and below t_cut).
constexpr double largest_t_cut = 100.0;  // GeV^2
// The free coefficients a_k of a general z expansion: the published fits
// have |a_k| < 5 (Meyer et al. 2016; MINERvA 2023) and qe_tables fit searches
// -20 to 20 (confront::zexp_coefficient_range); beyond 100 F_A is a series
// no fit has reported (a_1 = 1e6 gives sigma(1 GeV) ~ 1e12 x 1e-38 cm^2).
constexpr double largest_zexp_coefficient = 100.0;
// Most values one table may hold (its rows times its computed columns): a
// grid of 1e5 x 1e5 points would ask for 80 GB before the first value.
constexpr long most_table_values = 1000000;
// Most worker threads a call may ask for.
constexpr int most_threads = 1024;

enum class Bound { above, at_least };

// An interval of accepted numbers: above (or at least) lo, at most hi
// (HUGE_VAL: no upper end).
struct Range {
    double lo;
    Bound bound;
    double hi = HUGE_VAL;
};

// The ranges of the engine's numbers, as both faces take them.
constexpr Range q2_low_range{0.0, Bound::at_least, highest_Q2};   // lowest Q2 of a grid or fit, GeV^2
constexpr Range q2_high_range{0.0, Bound::above, highest_Q2};     // highest Q2 of a grid or fit, GeV^2
constexpr Range fit_rtol_range{1e-12, Bound::at_least, 1e-3};     // tolerance of a fit's integrals
constexpr Range threads_range{0, Bound::at_least, most_threads};  // worker threads, 0: one per core
constexpr Range muon_T_range{0.0, Bound::at_least, 1e6};          // kinetic energy T of the muon, GeV
constexpr Range cos_theta_range{-1.0, Bound::at_least, 1.0};      // cos theta of the muon to the beam
constexpr Range prior_width_range{0.0, Bound::at_least, 1000.0};  // width of a fit's prior on z coefficients

// The shortest text that reads back as value ("1.05", "-1", "1e-08", "nan"):
// a number as a user would have typed it.
std::string number_text(double value);

// Parses a number in decimal notation; false when text is not one.
bool parse_number(const std::string& text, double& value);

// The problem with `value` (typed as `text`), empty when there is none:
// "5 is out of range: it must be above 0 and at most 1".
std::string range_problem(const std::string& text, double value, const Range& range);
// A finite number with |x| <= limit: "... it must lie between -100 and 100".
std::string magnitude_problem(const std::string& text, double value, double limit);
// An energy: 0 (when allow_zero) or lowest_energy to highest_energy GeV.
std::string energy_problem(const std::string& text, double value, bool allow_zero);
// The Fermi momentum's floor, rfg::smallest_p_F (GeV): below it rounding
// spoils the gas.  Applies after the range check.
std::string fermi_floor_problem(const std::string& text, double value);
// Axial masses as the text of a comma-separated list ("0.9,1.05,1.2"), each
// above 0 and at most largest_mass GeV.
std::string axial_masses_problem(const std::string& text);

// The free coefficients of a general z expansion as the text of a
// comma-separated list ("2.3,-0.6,-3.8,2.3"), each a finite number; empty
// when valid.  zexp_coefficients reads a list that passed.
std::string zexp_coefficients_problem(const std::string& text);
std::vector<double> zexp_coefficients(const std::string& text);

// The shape of a general z expansion (k_max from its smallest to 12, t_cut
// above 0, t0 below t_cut) and its free coefficients (as many as the shape
// leaves free, each finite with |a_k| <= largest_zexp_coefficient), or
// nothing.
std::optional<ConfigProblem> zexp_problem(const qekit::ZExpansionShape& shape, const std::vector<double>& a);

// A warning for an axial coupling g_A > 0, spelt by the face (`--ga` or
// `g_A`); empty for g_A <= 0.  This code's convention is g_A = F_A(0) < 0
// (-1.2723 in the z-expansion fits): a positive g_A flips the sign of the
// vector-axial interference term B(Q2) of Llewellyn Smith (Phys. Rep. 3, 261
// (1972), Eq. 3.18), so that a neutrino scatters as an antineutrino would:
// legal, but rarely meant.
std::string axial_coupling_warning(double g_A, const Spelling& spelling);

// A charged lepton's name: e, mu or tau.
std::string lepton_problem(const std::string& lepton);

// Whether the Fermi gas is verified at neutrino energy e (GeV).
inline bool within_fermi_gas_energy(double e) { return e <= highest_fermi_gas_energy; }

// A model as asked for: the preset the fields left out are taken from, and
// each field present only when given.
struct ModelRequest {
    std::string preset = default_model_preset().name;
    std::optional<std::string> nuclear, gep, gen, gmp, gmn, axial;
    std::optional<double> m_A;  // GeV
    std::optional<double> g_A;
    std::optional<double> g_P;          // factor on F_P
    std::optional<double> m_l;          // GeV
    std::optional<std::string> lepton;  // "e", "mu", "tau"
    bool antineutrino = false;
    std::optional<double> V_ud, p_F, E_B, kappa;
    // The general z expansion (axial "zexp"): present only when given.
    std::optional<int> kmax;
    std::optional<double> t_cut, t0;
    std::optional<bool> sum_rules;
    std::optional<std::vector<double>> zexp_a;
    // A z expansion read from a fit's JSON file: it replaces axial (which
    // then names the file) and excludes every option of the shape and the
    // coefficients, and a g_A given that is not the fit's.
    std::optional<ZexpFit> axial_fit;
};

// The first problem of the request (a preset that does not exist, the
// configuration's own, then the rules between fields: the lepton excludes
// a mass given as such, p_F, E_B and kappa need the Fermi gas, an m_A given
// needs the dipole (a z expansion has none), the shape and coefficients of a
// z expansion need
// axial "zexp" and are refused with a fit's file, as is a g_A other than the
// fit's), or nothing.
std::optional<ConfigProblem> check(const ModelRequest& request);
// The configuration of a request that check() accepts: each field as given,
// else the preset's.  The lepton: the one given, else a mass given as such
// (no lepton named), else the preset's.  g_A: as given, else the fit's of a
// z expansion read from a file, else (a preset with fit_g_A) the g_A of a
// registered z-expansion fit (zexp_preset_g_A), else the preset's.
// std::invalid_argument for a preset that does not exist.
ModelConfig config_of(const ModelRequest& request);

}  // namespace compute
