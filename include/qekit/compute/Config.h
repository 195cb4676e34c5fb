// Config.h: one configuration of the CCQE model as qe_tables takes it from the
// command line, the vocabularies of the model's parametrization names, and
// the physical lepton masses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qekit/compute/ConfigProblem.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/NucleonConstants.h"
#include "qekit/model/Rfg.h"

namespace compute {

// The names one configuration field of Elastic understands, with the text
// used for it in messages ("G_E^p parametrization").
struct Vocabulary {
    const char* option;  // command-line option, e.g. "--gep"
    const char* what;    // what the name selects, for messages
    std::vector<std::string> names;
    // What else the field may hold besides a name, for messages ("a fit's
    // .json file"); null when nothing.
    const char* or_else = nullptr;
};

const Vocabulary& nuclear_names();
const Vocabulary& gep_names();
const Vocabulary& gen_names();
const Vocabulary& gmp_names();
const Vocabulary& gmn_names();
const Vocabulary& axial_names();

// The proton magnetic moment (nuclear magnetons) that normalises G_M^p of a
// parametrization: 1 + 1.794 for the original ones (Kit.h), mu_p of PDG 2024
// for BBBA05 and Kelly.
double proton_moment_of(const std::string& gmp);

// Empty when name is in the vocabulary, otherwise a one-line message that
// lists the valid names ("'x' is not a G_E^p parametrization; valid names:
// ...", or with what else the field may hold "'x' is not an axial form
// factor (valid names: ...) nor a fit's .json file").
std::string check_name(const Vocabulary& vocabulary, const std::string& name);

// Charged-lepton masses in GeV (PDG 2024, NucleonConstants.h).
constexpr double electron_mass = qekit::electron_mass;
constexpr double muon_mass = qekit::muon_mass;
constexpr double tau_mass = qekit::tau_mass;

// Mass of a lepton named "e", "mu" or "tau"; a negative value for any other
// name.
double lepton_mass(const std::string& name);

// The fields of Elastic plus the neutrino/antineutrino choice.  The defaults
// are the testkit configuration.  nuclear "rfg" is the relativistic Fermi gas
// (per target neutron, proton for antineutrinos) with p_F, E_B, kappa; its
// nucleon is the Elastic of the other fields with the correction "one".
struct ModelConfig {
    std::string nuclear = "SinghD";
    std::string gep = "Olsson";
    std::string gen = "zero";
    std::string gmp = "Olsson";
    std::string gmn = "Olsson";
    double m_A = 1.05;   // GeV
    double g_A = -1.23;  // F_A(0)
    double m_l = 0.0;    // GeV
    double g_P_fact = 1.0;
    std::string lepton;            // "e", "mu", "tau", or empty for a mass given as such
    int isign = -1;                // -1 neutrino, +1 antineutrino
    std::string axial = "dipole";  // axial form factor (Elastic::set_axial)
    double V_ud = 0.0;             // |V_ud|; 0 keeps the original factor 0.9737 on G_F^2
    rfg::Parameters gas;           // p_F, E_B, kappa of nuclear "rfg" (carbon defaults)
    // The general z expansion of axial "zexp": its shape and its free
    // coefficients a_1..a_N (N = zexp.free_count()); no covariance.
    qekit::ZExpansionShape zexp;
    std::vector<double> zexp_a;
    // The covariance of zexp_a (N x N row by row; empty: none, no band), and
    // the fit's JSON file the expansion was read from (empty: given by
    // options).
    std::vector<double> zexp_cov;
    std::string axial_source;

    bool fermi_gas() const { return nuclear == "rfg"; }
    bool general_zexp() const { return axial == "zexp"; }

    Elastic make_elastic() const;

    // Empty when every name is in its vocabulary, else the message for the
    // first name that is not, led by its option ("--gep: ...").
    std::string check() const;
    // The first field whose value is refused (a name outside its vocabulary,
    // a number outside its range, a lepton whose mass is not m_l), or
    // nothing: the one check of a configuration, whichever face built it.
    std::optional<ConfigProblem> validate() const;

    // Header lines describing the configuration (without the leading '#').
    std::vector<std::string> describe() const;
};

// The header lines of models that differ only in m_A (one per mass of --ma):
// the first model's, with every m_A on its model line.
std::vector<std::string> describe(const std::vector<ModelConfig>& models);

// g_A = F_A(0) with which both z-expansion fits of the axial form factor were
// made (Meyer et al., Phys. Rev. D 93, 113015 (2016); MINERvA, Nature 614, 48
// (2023)); their sum rules fix a_0 by it.
constexpr double zexp_fit_g_A = -1.2723;

// A z expansion of F_A as a fit's JSON file defines it: its shape, the g_A
// it was completed with, its free coefficients a_1..a_N and their covariance
// (N x N row by row; empty when the fit has none), and where it came from.
struct ZexpFit {
    std::string source;  // the file's path, or what else it was read from
    qekit::ZExpansionShape shape;
    double g_A = 0.0;
    std::vector<double> a;
    std::vector<double> covariance;
};

// Whether the --axial value `name` (Python's axial=) names a fit's JSON file
// rather than a form factor: it is no registered axial form factor's name
// and ends in ".json".
bool names_axial_file(const std::string& name);

// Who the charged lepton is, for a header: "the muon", "a massless lepton",
// "a lepton of mass 0.2 GeV".
std::string lepton_words(const ModelConfig& config);

}  // namespace compute
