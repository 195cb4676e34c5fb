// Nucleus.h: the nuclear targets of the toolkit (carbon to lead), their
// global Fermi-gas numbers, their charge densities and the local Fermi sea a
// density implies.
//
// Targets: the nuclides, their nuclear masses (AME2020 mass excesses, electron
// masses and electron binding taken off), the isoscalar Fermi momentum and
// binding energy of a global Fermi gas with the source of each, and the
// charge-density fit of de Vries, de Jager, de Vries, At. Data Nucl. Data
// Tables 36 (1987) 495 (Table I).  Compounds: the molecules of the
// detectors, one nucleus and the hydrogen atoms (free protons) beside it.
//
// Densities: the charge density's shape rho(r)/rho0 (r in fm), its volume
// integral, rms radius and an outer radius, all from the published
// parameters; the density is taken as the point density of the nucleons, one
// shape for protons and neutrons, protons normalised to Z and neutrons to N.
// A local Fermi gas fills, at each r, a Fermi sphere of
//   k_F(r) = hbarc (3 pi^2 rho(r))^(1/3)     (one species, two spin states)
// with rho in fm^-3 and k_F in GeV.
#pragma once

#include <string>
#include <vector>

namespace nucleus {

// hbar c, GeV fm (CODATA 2018: 197.3269804 MeV fm, exact in the SI of 2019).
constexpr double hbarc = 0.1973269804;

// Charge-density forms of de Vries, de Jager, de Vries, At. Data Nucl. Data Tables 36 (1987) 495:
//   harmonic oscillator (HO/MHO): rho(r) = rho0 [1 + alpha (r/a)^2] exp(-(r/a)^2)
//   Fermi (2pF w = 0, 3pF):        rho(r) = rho0 (1 + w r^2/c^2) / (1 + exp((r - c)/z))
// A fit with a negative alpha or w turns negative beyond the zero of its
// polynomial factor, r = a/sqrt(-alpha) or c/sqrt(-w) (for 40Ca's 3pF at
// 9.39 fm, where the Fermi factor is 7e-5): no density of nucleons, an
// artefact of a fit to form factors measured up to a finite momentum.  Here
// the density is zero from that radius on.  This changes 40Ca's integral by
// 3.2e-5 and its rms radius by 1.4e-4 (relative) from those of the form
// integrated to infinity with its negative tail (rho0 for Z 0.084924 instead
// of 0.084927 fm^-3, rms 3.4816 fm instead of 3.4812 fm); no other target has
// such a zero.
enum class DensityForm { harmonic_oscillator, fermi };
struct Density {
    DensityForm form;
    double a;            // fm: HO a, or Fermi c
    double b;            // HO alpha (dimensionless), or Fermi z (fm)
    double w;            // Fermi w (0 for 2pF and for HO)
    const char* source;  // the fit, for captions: "de Vries et al. 1987 (HO a = 1.692 fm, alpha = 1.082)"
};
// rho(r)/rho0 at r (fm), zero beyond the zero of a negative polynomial factor.
double density_shape(const Density& d, double r);
// int rho/rho0 d3r (fm^3), numerically to a relative 1e-10 (adaptive
// Gauss-Kronrod, the Fermi form split at c).  The integrals of this file
// throw std::invalid_argument for a density whose parameters are not finite,
// a <= 0, a Fermi z <= 0 or an HO w other than 0.
double density_integral(const Density& d);
// <r^2>^(1/2) of the density (fm).
double rms_radius(const Density& d);
// A radius (fm) beyond which lies less than 1e-12 of the nucleons (the
// smallest one, to 1e-9 fm, that an upper bound of the tail in closed form
// allows; the zero of a negative polynomial factor where that comes first).
double outer_radius(const Density& d);
// k_F(r) = hbarc (3 pi^2 rho(r))^(1/3) (GeV) of one species of `count`
// nucleons with this shape (rho = count shape/density_integral in fm^-3);
// each call integrates the density anew (local_fermi_shells does it once).
double local_fermi_momentum(const Density& d, int count, double r);

struct Target {
    const char* name;    // "C12", "O16", "Ar40", "Ca40", "Fe56", "Pb208"
    const char* symbol;  // "¹²C" (UTF-8, for captions)
    int Z, N;
    // GeV, the nuclear mass: AME2020 atomic mass less Z electron masses plus
    // the electrons' total binding energy (Lunney, Pearson, Thibault, Rev.
    // Mod. Phys. 75 (2003) 1021); without that binding it is 0.001 (C) to
    // 0.57 MeV (Pb) lighter.
    double mass;
    // Global Fermi gas: one isoscalar Fermi momentum, the species' p_F (2Z/A)^(1/3) and p_F (2N/A)^(1/3),
    // and the binding (removal) energy.
    double p_F, E_B;         // GeV
    const char* gas_source;  // where p_F and E_B come from, in words for a table header
    Density density;
    int A() const { return Z + N; }
    double p_F_proton() const;   // p_F (2Z/A)^(1/3); exactly p_F when N = Z
    double p_F_neutron() const;  // p_F (2N/A)^(1/3); exactly p_F when N = Z
};
// A molecule of a detector: its one nucleus and its hydrogen atoms (free protons).
struct Compound {
    const char* name;     // "CH2", "CH", "H2O"
    const char* nucleus;  // "C12", "O16"
    int hydrogen;         // free protons per molecule
    const char* what;     // "mineral oil (MiniBooNE)", "polystyrene scintillator (MINERvA)", "water"
};
// The targets, lightest first.
const std::vector<Target>& targets();
const Target* find_target(const std::string& name);  // nullptr when unknown
const std::vector<Compound>& compounds();
const Compound* find_compound(const std::string& name);  // nullptr when unknown
// The nucleus of a target: the target itself, or a compound's; nullptr when unknown.
const Target* nucleus_of(const std::string& name);

// The local Fermi sea of one species of a nucleus (Z protons or N neutrons with the same density shape,
// normalised to `count`): a radial quadrature (Gauss-Legendre, `panels` panels of `nodes` points over
// [0, outer_radius]) with, at each node r_j, the species' local Fermi momentum
// k_F(r_j) = hbarc (3 pi^2 rho(r_j))^(1/3) in GeV (rho = count shape/density_integral, fm^-3) and its share
// of the species' nucleons, rho(r_j) 4 pi r_j^2 w_j / count; the shares sum to 1 (renormalised over the
// quadrature itself, to rounding). Sorted by increasing k_F (nodes of equal k_F in increasing r).
// Throws std::invalid_argument unless count, panels and nodes are positive.
struct Shell {
    double k_F, share;
};
std::vector<Shell> local_fermi_shells(const Density& d, int count, int panels = 400, int nodes = 8);

}  // namespace nucleus
