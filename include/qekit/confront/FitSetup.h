// FitSetup.h: what a fit of the model to the shipped datasets is made of,
// the same for qe_tables fit and qekit.fit: the parameters that can be
// freed (with their ranges), the model each dataset takes where the user
// chose nothing, and the free-nucleon model at the fit's parameter values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qekit/confront/Datasets.h"
#include "qekit/confront/Fit.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/NucleonConstants.h"

namespace confront {

// Every shipped dataset is a nu_mu or nu_mu-bar beam: the muon's mass, GeV
// (PDG 2024, NucleonConstants.h).
constexpr double muon_mass = qekit::muon_mass;

// A parameter a fit may free, with its unit, the minimiser's first step and
// the range it is searched in (scanned log-spaced before the minimum is
// refined).
struct FreeChoice {
    const char* name;
    const char* unit;  // "" for a pure number
    double step;
    double lo, hi;
    const char* what;
};

// m_A: the axial dipole mass, 0.2 to 5 GeV.  norm: a factor on every
// prediction, 0.05 to 20.
const std::vector<FreeChoice>& free_choices();
std::string free_choice_names();  // "m_A, norm"
const FreeChoice* find_free_choice(const std::string& name);

// The fit's parameters for the names given; m_A starts at m_A_start (GeV),
// norm at 1.  std::invalid_argument "--free: ..." for an unknown name or one
// named twice, or an m_A_start outside m_A's range.
std::vector<FitParameter> fit_parameters(const std::vector<std::string>& free, double m_A_start);

// Index of the parameter `name` among `parameters`, or parameters.size().
std::size_t parameter_index(const std::vector<FitParameter>& parameters, const std::string& name);

// What the user chose of the parts of the model that the datasets fix or
// have defaults for (the command line's --nuclear, --lepton, --ml,
// --antineutrino; the same choices for qekit.fit).
struct ModelChoice {
    std::string nuclear;        // empty: each dataset's own correction
    std::string lepton;         // empty: none named; else "e", "mu" or "tau"
    double m_l = -1.0;          // GeV; negative: no mass given
    bool antineutrino = false;  // the beam named: refused, each dataset has its own
};

// The model of one dataset: its nuclear correction (the dataset's default
// unless one is chosen), the charged lepton of its beam (the muon) and its
// beam's sign.
struct DatasetModel {
    std::string nuclear;
    bool nuclear_chosen = false;
    double m_l = muon_mass;  // GeV
    int isign = -1;          // -1 neutrino, +1 antineutrino
};

// The rule, one place for every caller.  std::invalid_argument naming the
// option and the dataset when a choice contradicts the dataset's beam (a
// beam named, a lepton other than the muon).
DatasetModel dataset_model(const DatasetInfo& info, const ModelChoice& choice);

// The free nucleon `base` (its nuclear correction and lepton already those
// of dataset_model) at the fit's values: m_A = values[m_A_index] when that
// index is inside the parameters, `base`'s own m_A otherwise.
ModelAt free_nucleon_at(const Elastic& base, int isign, std::size_t m_A_index);

}  // namespace confront
