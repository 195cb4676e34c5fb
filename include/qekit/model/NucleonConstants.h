// NucleonConstants.h: nucleon and pion constants of the modern form-factor
// parametrizations (BBBA05, Kelly, the axial z expansions), and the masses of
// the charged leptons.
//
// Values: PDG 2024 (Review of Particle Physics, Phys. Rev. D 110, 030001
// (2024)), which quotes the CODATA 2018 adjustment for the nucleon masses and
// magnetic moments.  The original model (Elastic) keeps its own constants (KitConstants.h).
#pragma once

namespace qekit {

constexpr double proton_mass = 0.93827208816;     // GeV, PDG 2024
constexpr double neutron_mass = 0.93956542052;    // GeV, PDG 2024
constexpr double proton_moment = 2.79284734463;   // nuclear magnetons, mu_p, PDG 2024
constexpr double neutron_moment = -1.91304273;    // nuclear magnetons, mu_n, PDG 2024
constexpr double charged_pion_mass = 0.13957039;  // GeV, PDG 2024

constexpr double electron_mass = 0.51099895e-3;  // GeV, PDG 2024
constexpr double muon_mass = 0.1056583755;       // GeV, PDG 2024
constexpr double tau_mass = 1.77686;             // GeV, PDG 2024

// tau = Q2 / (4 m^2) for a nucleon of mass m (GeV); Q2 = -q2 in GeV^2.
constexpr double tau_of(double Q2, double mass) { return Q2 / (4.0 * mass * mass); }

}  // namespace qekit
