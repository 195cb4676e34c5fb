// Vocabulary.h: the names a field of the model understands (its
// parametrizations, nuclear corrections, leptons), and the lepton masses.
#pragma once

#include <string>
#include <vector>

#include "qekit/fields/Field.h"
#include "qekit/model/NucleonConstants.h"

namespace fields {

// The names one field understands, with the text used for it in messages
// ("G_E^p parametrization").
struct Vocabulary {
    Field field;
    const char* what;  // what the name selects, for messages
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
const Vocabulary& lepton_names();  // e, mu, tau
const Vocabulary& target_names();  // the nuclei of nucleus::targets(), then the compounds
const Vocabulary& per_names();     // nucleon, nucleus, molecule

// Empty when name is in the vocabulary, otherwise a one-line message that
// lists the valid names ("'x' is not a G_E^p parametrization; valid names:
// ...", or with what else the field may hold "'x' is not an axial form
// factor (valid names: ...) nor a fit's .json file").
std::string check_name(const Vocabulary& vocabulary, const std::string& name);

// Whether the axial value `name` names a fit's JSON file rather than a form
// factor: it is no registered axial form factor's name and ends in ".json".
bool names_axial_file(const std::string& name);

// The proton magnetic moment (nuclear magnetons) that normalises G_M^p of a
// parametrization: 1 + 1.794 for the original ones (Kit.h), mu_p of PDG 2024
// for BBBA05 and Kelly.
double proton_moment_of(const std::string& gmp);

// Charged-lepton masses in GeV (PDG 2024, NucleonConstants.h).
constexpr double electron_mass = qekit::electron_mass;
constexpr double muon_mass = qekit::muon_mass;
constexpr double tau_mass = qekit::tau_mass;

// Mass of a lepton named "e", "mu" or "tau"; a negative value for any other
// name.
double lepton_mass(const std::string& name);

// A charged lepton's name: e, mu or tau.
std::string lepton_problem(const std::string& lepton);

}  // namespace fields
