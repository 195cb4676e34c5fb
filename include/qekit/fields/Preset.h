// Preset.h: stated values of every field of the model, one row per preset:
// a face starts from one and changes what is given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qekit/model/Rfg.h"
#include "qekit/model/ZExpansion.h"

namespace fields {

// g_A = F_A(0) with which both z-expansion fits of the axial form factor were
// made (Meyer et al., Phys. Rev. D 93, 113015 (2016); MINERvA, Nature 614, 48
// (2023)); their sum rules fix a_0 by it.
constexpr double zexp_fit_g_A = -1.2723;
// |F_A(0)| = 1.2754 of the 2025-2026 fits (Meyer, arXiv:2601.02676; Meyer et
// al., Phys. Rev. D 114, 052008 (2026)), with the sign of the neutrino's g_A.
constexpr double zexp_2025_g_A = -1.2754;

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
// Both take the Fermi gas of carbon as MiniBooNE fitted it (rfg::Parameters)
// and the z expansion of Meyer et al. 2016 (qekit::ZExpansionShape); a
// neutrino, and no coefficients of the general z expansion.
struct Preset {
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
    const char* about;  // what the preset is, for help: "free nucleon"
    rfg::Parameters gas{};
    qekit::ZExpansionShape zexp{};
};

// |V_ud| and g_A: R. L. Workman et al. (Particle Data Group), Review of
// Particle Physics, 2024 edition.
inline constexpr Preset modern_preset{"modern", "one",   "Ye2018", "Ye2018", "Ye2018", "Ye2018", "dipole",
                                      1.026,    -1.2754, 1.0,      "mu",     0.97373,  true,     "free nucleon"};
inline constexpr Preset original_preset{
    "original", "SinghD", "Olsson", "zero", "Olsson", "Olsson", "dipole",
    1.05,       -1.23,    1.0,      "",     0.0,      false,    "the original driver's model"};

const std::vector<Preset>& presets();  // modern first: the default
const Preset* find_preset(const std::string& name);
const Preset& default_preset();
std::string preset_names();  // "modern, original"

// The g_A = F_A(0) with which a registered z-expansion fit of F_A was made
// (zexp_deuterium and zexp_hydrogen: -1.2723; zexp_lattice2026 and
// zexp_hydrogen2025: -1.2754), nothing for any other axial form factor.
std::optional<double> zexp_preset_g_A(const std::string& axial);

}  // namespace fields
