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

// A stated configuration of every model field a user leaves out: the faces
// (qe_tables --preset, Python preset=) start from one and change what is
// given.
//   modern:   today's free-nucleon answer: no nuclear correction, the muon,
//             the Ye et al. 2018 vector form factors (Phys. Lett. B 777, 8
//             (2018), doi:10.1016/j.physletb.2017.11.023), a dipole F_A with
//             m_A = 1.026 GeV (the world average of the neutrino experiments,
//             V. Bernard, L. Elouadrhiri, U.-G. Meissner, J. Phys. G 28, R1
//             (2002), eq. (2.21), doi:10.1088/0954-3899/28/1/201) and
//             g_A = -1.2754 (PDG 2024, lambda = g_A/g_V = -1.2754(13)), the
//             coupling G_F^2 |V_ud|^2 with |V_ud| = 0.97373 (PDG 2024); a
//             z-expansion preset of F_A takes the g_A its fit assumed.
//   original: the original driver's model (testkit's defaults): the SinghD
//             deuteron factor, Olsson form factors, G_E^n = 0, m_A = 1.05 GeV,
//             g_A = -1.23, a massless lepton, 0.9737 G_F^2.
struct ModelPreset {
    const char* name;
    const char* nuclear;
    const char* gep;
    const char* gen;
    const char* gmp;
    const char* gmn;
    const char* axial;
    double m_A;          // GeV
    double g_A;          // F_A(0)
    double g_P;          // factor on F_P
    const char* lepton;  // "e", "mu", "tau"; "" a massless lepton
    double V_ud;         // |V_ud|; 0: the original constant 0.9737 on G_F^2
    // Whether a z-expansion preset of F_A takes the g_A of its fit
    // (zexp_preset_g_A) when g_A is not given.
    bool fit_g_A;
};
const std::vector<ModelPreset>& model_presets();  // modern first: the default
const ModelPreset* find_model_preset(const std::string& name);
const ModelPreset& default_model_preset();
std::string model_preset_names();  // "modern, original"

// The g_A = F_A(0) with which a registered z-expansion fit of F_A was made
// (zexp_deuterium and zexp_hydrogen: -1.2723; zexp_lattice2026 and
// zexp_hydrogen2025: -1.2754), nothing for any other axial form factor.
std::optional<double> zexp_preset_g_A(const std::string& axial);

// The fields of Elastic plus the neutrino/antineutrino choice.  The defaults
// are the testkit configuration, the preset "original"; a face builds its
// configuration from a preset through compute::config_of (Validate.h).  nuclear "rfg" is the relativistic Fermi gas
// (per target neutron, proton for antineutrinos) with p_F, E_B, kappa; its
// nucleon is the Elastic of the other fields with the correction "one".
struct ModelConfig {
    std::string preset = "original";  // the preset the fields not given came from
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
// |F_A(0)| = 1.2754 of the 2025-2026 fits (Meyer, arXiv:2601.02676; Meyer et
// al., Phys. Rev. D 114, 052008 (2026)), with the sign of the neutrino's g_A.
constexpr double zexp_2025_g_A = -1.2754;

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
