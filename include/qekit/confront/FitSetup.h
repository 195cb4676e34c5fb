// FitSetup.h: what a fit of the model to the shipped datasets is made of
// (the fit library, fit/, puts it together): the parameters that can be
// freed (with their ranges), the model each dataset takes where the user
// chose nothing, the free-nucleon model at the fit's parameter values, the
// z expansion's prior and derived quantities.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qekit/confront/Datasets.h"
#include "qekit/confront/Places.h"
#include "qekit/confront/Predict.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/NucleonConstants.h"
#include "qekit/model/Rfg.h"
#include "qekit/model/ZExpansion.h"

namespace confront {

// x to `digits` significant digits, as a stream (printf's %g) writes it:
// the numbers of the fit's messages and reports.
std::string significant(double x, int digits = 10);

// How a dataset is compared with the model: the identifier
// ("poisson_shape", "diagonal_with_pull", "covariance") and the description
// a report prints.
const char* comparison_name(Comparison c);
const char* comparison_text(Comparison c);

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
// prediction, 0.05 to 20.  The Fermi gas's parameters (fits with the Fermi
// gas only): kappa 0.9 to 1.2, E_B 0 to 0.1 GeV, p_F 0.15 to 0.30 GeV.
const std::vector<FreeChoice>& free_choices();
std::string free_choice_names();  // "m_A, norm"
const FreeChoice* find_free_choice(const std::string& name);

// Whether `name` is one of the Fermi gas's parameters (kappa, E_B, p_F).
bool is_gas_parameter(const std::string& name);

// What the user chose of the parts of the model that the datasets fix or
// have defaults for: the nuclear correction, the lepton or its mass, the
// antineutrino beam.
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

// A choice dataset_model refuses, and why (naming the dataset; the fit's
// caller names the choice as its face spells it).
struct ChoiceRefused : std::invalid_argument {
    enum class Choice { nuclear, antineutrino, lepton, m_l } choice;
    ChoiceRefused(Choice c, const std::string& why) : std::invalid_argument(why), choice(c) {}
};

// The rule, one place for every caller.  ChoiceRefused when a choice
// contradicts the dataset's beam (a beam named, a lepton other than the
// muon), and for a table in T_mu and cos(theta_mu) with a nuclear model
// other than the Fermi gas ("rfg").
DatasetModel dataset_model(const DatasetInfo& info, const ModelChoice& choice);

// The free nucleon `base` (its nuclear correction and lepton already those
// of dataset_model) at the fit's values: m_A at its place (value_at),
// `base`'s own m_A without one.
ModelAt free_nucleon_at(const Elastic& base, int isign, Place m_A_place);

// The free coefficients a_1..a_N of a z expansion of F_A as fit parameters
// "a1".."aN" (N = the shape's free count), each searched in
// -zexp_coefficient_range..+zexp_coefficient_range: the published fits have
// |a_k| < 5 and the sum rules' completions grow with k_max, so 20 leaves the
// data room without letting the series run to values no fit has reported.
constexpr double zexp_coefficient_range = 20.0;
constexpr double zexp_coefficient_step = 0.1;  // minimiser's first step and the Hessian's difference

// The start of a fit of the coefficients when none are given: the 2016
// deuterium fit's a_1..a_4 (Meyer et al. 2016) for k_max 8 with the sum
// rules, whatever t_cut and t0; zeros otherwise.
std::vector<double> zexp_default_start(const qekit::ZExpansionShape& shape);

// Whether `name` spells a z-expansion coefficient ("a" followed by a
// positive integer); its index 1.. or 0.
int zexp_coefficient_number(const std::string& name);

// The free nucleon `base` (whose axial form factor is a general z
// expansion) with a_i at the place a_places[i] (values_at), `base`'s own a_i
// where unplaced; the expansion is completed anew (sum rules, F_A(0) = g_A)
// at every call.
ModelAt free_nucleon_zexp_at(const Elastic& base, int isign, Places a_places);

// What the prior's width bounds.  `one`: the coefficients themselves,
// |a_k| <~ w.  `a0`: their ratios to a_0, |a_k / a_0| <~ w (the bound of
// Bhattacharya, Hill, Paz, Phys. Rev. D 84, 073006 (2011), Sec. IV), as a
// Gaussian of width w |a_0| with a_0 = F_A(Q2 = -t0) of the fit's start,
// held fixed while the fit runs: an a_0 varying with the coefficients would
// let the fit loosen the prior by growing |a_0|, and the prior would no
// longer be Gaussian.
enum class PriorScale { one, a0 };

// "one" or "a0"; std::invalid_argument for any other spelling.
PriorScale prior_scale_of(const std::string& text);
const char* prior_scale_name(PriorScale scale);

// The Gaussian prior on the coefficients of a z expansion (Meyer et al. 2016,
// Sec. IV): sum_{k=1}^{k_max} (a_k / width)^2 over every coefficient past
// a_0, those that the sum rules fix included (each a linear function of the
// free ones).  0 for width 0 (no prior).
double zexp_prior(const qekit::ZExpansion& expansion, double width);

// The prior of the expansion of `shape` and g_A at the free coefficients
// `free_values`.
double zexp_prior(const qekit::ZExpansionShape& shape, double g_A, const std::vector<double>& free_values,
                  double width);

// The width the prior takes: `width` for PriorScale::one, width |a_0| for
// PriorScale::a0 with a_0 of the expansion of `shape` and g_A at the free
// coefficients `start`.  std::invalid_argument ("a_0 = 0 at the start, ...")
// when a_0 = 0 there.
double zexp_prior_width(const qekit::ZExpansionShape& shape, double g_A, const std::vector<double>& start, double width,
                        PriorScale scale);

// hbar c in GeV fm (PDG 2024, R. L. Workman et al., Review of Particle
// Physics, 2024 edition), for radii from slopes in GeV^-2.
constexpr double hbar_c = 0.1973269804;

// A quantity derived from a fit, with its error propagated linearly from the
// Hessian covariance of the fitted parameters.
struct DerivedQuantity {
    std::string name;  // JSON key
    std::string text;  // as printed
    std::string unit;  // "" for a pure number
    double value = 0.0;
    double error = 0.0;  // NaN without a covariance
};

struct ZexpDerived {
    std::vector<DerivedQuantity> quantities;
    // "unphysical: ..." for r_A^2 < 0 and for an F_A that changes sign in
    // 0 <= Q2 <= 3 GeV^2.
    std::vector<std::string> unphysical;
};

// The axial radius r_A^2 = -(6/g_A) dF_A/dQ2 at Q2 = 0 (fm^2), F_A/g_A at
// Q2 = 0.25, 0.5, 1 GeV^2, and sigma(nu_mu n -> mu- p) at E_nu = 1 GeV
// (1e-38 cm^2) of the free nucleon `neutrino` (a muon neutrino on a free
// neutron, its axial form factor the z expansion of the fit) at a_i =
// free_values[i].  Errors: g^T C g, g_j the derivative in fitted parameter j
// by central differences (exact for F_A, linear in the a_i, and for sigma,
// quadratic in F_A), C = covariance (n x n, n = parameter_count, row by row);
// a_places as for free_nucleon_zexp_at (a place past parameter_count has no
// derivative).
ZexpDerived zexp_derived(const Elastic& neutrino, const std::vector<double>& free_values, const Places& a_places,
                         const std::vector<double>& covariance, std::size_t parameter_count);

}  // namespace confront
