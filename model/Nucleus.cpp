// Nucleus.cpp: the table of nuclear targets and of the detectors' compounds
// (Nucleus.h).
#include "qekit/model/Nucleus.h"

#include <cmath>

#include "qekit/model/Rfg.h"

namespace nucleus {

namespace {

// Nuclear masses (GeV): M = A u + Delta - Z m_e + B_el(Z), with the mass
// excess Delta of AME2020 (M. Wang et al., Chin. Phys. C 45 (2021) 030003, as
// printed in NUBASE2020, F. G. Kondev et al., Chin. Phys. C 45 (2021)
// 030001), u = 0.93149410242 GeV and m_e = 0.51099895000 MeV (CODATA 2018),
// and the total electron binding energy
//   B_el(Z) = 14.4381 Z^2.39 + 1.55468e-6 Z^5.35 eV
// of D. Lunney, J. M. Pearson, C. Thibault, Rev. Mod. Phys. 75 (2003) 1021.
constexpr double mass_C12 = 11.174864281;     // Delta = 0 (the definition of u), B_el 1.05 keV
constexpr double mass_O16 = 14.895082724;     // Delta = -4737.0021 keV, B_el 2.08 keV
constexpr double mass_Ar40 = 37.215540665;    // Delta = -35039.9000 keV, B_el 14.45 keV
constexpr double mass_Ca40 = 37.214716307;    // Delta = -34846.402 keV, B_el 18.59 keV
constexpr double mass_Fe56 = 52.089811438;    // Delta = -60607.16 keV, B_el 34.8 keV
constexpr double mass_Pb208 = 193.687691247;  // Delta = -21748.5 keV, B_el 568 keV

// Global Fermi gas (GeV).  Carbon: MiniBooNE's fit, A. A. Aguilar-Arevalo et
// al., Phys. Rev. D 81 (2010) 092005, the default of rfg::Parameters.  The
// others: the default global-gas table of NeuGEN, carried by GENIE, which
// splits an isoscalar p_F as p_F (2Z/A)^(1/3), p_F (2N/A)^(1/3) when N != Z.
// Its 40Ca and 208Pb rows are E. J. Moniz et al., Phys. Rev. Lett. 26 (1971)
// 445 (quasi-elastic electron scattering: k_F 251 and 265 MeV/c, average
// excitation energy 28 and 44 MeV); Moniz has no O, Ar or Fe: O (225 MeV/c,
// 27 MeV) and the Ar removal energy 29.5 MeV are the table's own, Ar takes
// Moniz's Ca k_F (251 MeV/c), Fe an isoscalar 257 MeV/c between Moniz's Ca and
// Ni (260 MeV/c) with Moniz's Ni energy 36 MeV.
constexpr double p_F_C12 = 0.220, E_B_C12 = 0.034;
constexpr double p_F_O16 = 0.225, E_B_O16 = 0.027;
constexpr double p_F_Ar40 = 0.251, E_B_Ar40 = 0.0295;
constexpr double p_F_Ca40 = 0.251, E_B_Ca40 = 0.028;
constexpr double p_F_Fe56 = 0.257, E_B_Fe56 = 0.036;
constexpr double p_F_Pb208 = 0.265, E_B_Pb208 = 0.044;

// Charge densities: H. de Vries, C. W. de Jager, C. de Vries, At. Data Nucl.
// Data Tables 36 (1987) 495, Table I, and its predecessor, C. W. de Jager et
// al., ADNDT 14 (1974) 479.  For 12C the HO fit (1.692 fm, 1.082) of the 1974
// table is the one the local-Fermi-gas literature takes (rms 2.463 fm, near
// the modern charge radius; the 1974 table's "MHO" fit, 1.649 fm and 1.247,
// gives 2.419 fm).  For 208Pb the 2pF fit (6.624 fm, 0.549 fm) of the two in
// circulation (the other 6.62 fm, 0.546 fm).
constexpr Density density_C12{DensityForm::harmonic_oscillator, 1.692, 1.082, 0.0,
                              "de Vries et al. 1987 (HO a = 1.692 fm, alpha = 1.082)"};
constexpr Density density_O16{DensityForm::harmonic_oscillator, 1.833, 1.544, 0.0,
                              "de Vries et al. 1987 (HO a = 1.833 fm, alpha = 1.544)"};
constexpr Density density_Ar40{DensityForm::fermi, 3.53, 0.542, 0.0,
                               "de Vries et al. 1987 (2pF c = 3.53 fm, z = 0.542 fm)"};
constexpr Density density_Ca40{DensityForm::fermi, 3.766, 0.586, -0.161,
                               "de Vries et al. 1987 (3pF c = 3.766 fm, z = 0.586 fm, w = -0.161)"};
constexpr Density density_Fe56{DensityForm::fermi, 4.111, 0.558, 0.0,
                               "de Vries et al. 1987 (2pF c = 4.111 fm, z = 0.558 fm)"};
constexpr Density density_Pb208{DensityForm::fermi, 6.624, 0.549, 0.0,
                                "de Vries et al. 1987 (2pF c = 6.624 fm, z = 0.549 fm)"};

constexpr const char* miniboone = "MiniBooNE, PRD 81 (2010) 092005";
constexpr const char* moniz = "Moniz et al., PRL 26 (1971) 445";
constexpr const char* neugen = "NeuGEN/GENIE default table (no Moniz value)";
constexpr const char* neugen_ar = "NeuGEN/GENIE default table (Moniz's Ca p_F)";
constexpr const char* neugen_fe = "NeuGEN/GENIE default table (p_F between Moniz's Ca and Ni, Ni's E_B)";

}  // namespace

// The gas's own split of an isoscalar p_F (rfg::species_fermi_momentum).
double Target::p_F_proton() const { return rfg::species_fermi_momentum(p_F, static_cast<double>(N) / A(), false); }
double Target::p_F_neutron() const { return rfg::species_fermi_momentum(p_F, static_cast<double>(N) / A(), true); }

const std::vector<Target>& targets() {
    static const std::vector<Target> table{
        {"C12", "¹²C", 6, 6, mass_C12, p_F_C12, E_B_C12, miniboone, density_C12},
        {"O16", "¹⁶O", 8, 8, mass_O16, p_F_O16, E_B_O16, neugen, density_O16},
        {"Ar40", "⁴⁰Ar", 18, 22, mass_Ar40, p_F_Ar40, E_B_Ar40, neugen_ar, density_Ar40},
        {"Ca40", "⁴⁰Ca", 20, 20, mass_Ca40, p_F_Ca40, E_B_Ca40, moniz, density_Ca40},
        {"Fe56", "⁵⁶Fe", 26, 30, mass_Fe56, p_F_Fe56, E_B_Fe56, neugen_fe, density_Fe56},
        {"Pb208", "²⁰⁸Pb", 82, 126, mass_Pb208, p_F_Pb208, E_B_Pb208, moniz, density_Pb208},
    };
    return table;
}

const Target* find_target(const std::string& name) {
    for (const Target& t : targets())
        if (name == t.name) return &t;
    return nullptr;
}

// Molecules per the detectors' own descriptions: MiniBooNE's mineral oil
// CH2, MINERvA's polystyrene scintillator CH, water H2O.
const std::vector<Compound>& compounds() {
    static const std::vector<Compound> table{
        {"CH2", "C12", 2, "mineral oil (MiniBooNE)"},
        {"CH", "C12", 1, "polystyrene scintillator (MINERvA)"},
        {"H2O", "O16", 2, "water"},
    };
    return table;
}

const Compound* find_compound(const std::string& name) {
    for (const Compound& c : compounds())
        if (name == c.name) return &c;
    return nullptr;
}

const Target* nucleus_of(const std::string& name) {
    if (const Compound* c = find_compound(name)) return find_target(c->nucleus);
    return find_target(name);
}

}  // namespace nucleus
