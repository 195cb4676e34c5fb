// FormFactorRegistry.cpp: the rows of the form-factor registry.
#include "qekit/model/FormFactorRegistry.h"

#include <cstring>
#include <iterator>

#include "FormFactorEvaluators.h"
#include "qekit/model/Bbba05.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/Kelly.h"
#include "qekit/model/NucleonConstants.h"
#include "qekit/model/Ye2018.h"

namespace qekit {

namespace evaluators {

// The modern families take Q2 = -q2 (GeV^2) and their published coefficients.
double G_E_p_BBBA05(const Elastic&, double q2) { return bbba05::G_E_p(-q2); }
double G_E_n_BBBA05(const Elastic&, double q2) { return bbba05::G_E_n(-q2); }
double G_M_p_BBBA05(const Elastic&, double q2) { return bbba05::G_M_p(-q2); }
double G_M_n_BBBA05(const Elastic&, double q2) { return bbba05::G_M_n(-q2); }
// The Elastic parameter is unnamed because the result rests on q2 alone; it stays in the signature
// so that these functions fit the same column of the table as the other evaluators. Changing the
// form-factor names or masses held by the Elastic object therefore leaves these values as they
// are.
double G_E_p_Kelly(const Elastic&, double q2) { return kelly::G_E_p(-q2); }
double G_E_n_Kelly(const Elastic&, double q2) { return kelly::G_E_n(-q2); }
double G_M_p_Kelly(const Elastic&, double q2) { return kelly::G_M_p(-q2); }
double G_M_n_Kelly(const Elastic&, double q2) { return kelly::G_M_n(-q2); }
double G_E_p_Ye2018(const Elastic&, double q2) { return ye2018::G_E_p(-q2); }
double G_E_n_Ye2018(const Elastic&, double q2) { return ye2018::G_E_n(-q2); }
double G_M_p_Ye2018(const Elastic&, double q2) { return ye2018::G_M_p(-q2); }
double G_M_n_Ye2018(const Elastic&, double q2) { return ye2018::G_M_n(-q2); }

}  // namespace evaluators

namespace {

namespace ev = evaluators;

// G_M(0) of the original proton parametrizations (nuclear magnetons).
constexpr double original_proton_moment = 1.0 + mu_p;

// One text serves four rows, one for each electromagnetic slot, so an edit here changes the
// description of all four.
constexpr const char* bbba05_paper =
    "R. Bradford, A. Bodek, H. Budd, J. Arrington, Nucl. Phys. B Proc. Suppl. 159 (2006) 127, hep-ex/0602017: "
    "G = (a0 + a1 tau + a2 tau^2)/(1 + b1 tau + ... + b4 tau^4), the paper's parameter table";
// Two shapes are quoted because the G_E^n row shares this text with the three rows that use the
// ratio. At tau = 0 the ratio is 1, so a magnetic form factor starts at its moment, while G_E^n
// starts at 0.
constexpr const char* kelly_paper =
    "J. J. Kelly, Phys. Rev. C 70, 068202 (2004): G = (1 + a1 tau)/(1 + b1 tau + b2 tau^2 + b3 tau^3), "
    "G_E^n = A tau/(1 + B tau) G_D, the paper's parameter table";
// The expansion variable z vanishes at q2 = t0, that is at Q2 = 0.7 GeV^2, where the sum reduces
// to a_0.
constexpr const char* ye2018_paper =
    "Z. Ye, J. Arrington, R. J. Hill, G. Lee, Phys. Lett. B 777, 8 (2018): G = sum_k a_k z^k, t_cut = 4 m_pi^2, "
    "t0 = -0.7 GeV^2, the supplementary material's coefficients";
// G0 depends on the slot: 1 for G_E^p, 1 + mu_p for G_M^p and mu_n for G_M^n. In Elastic the tail
// already applies at exactly q2 = -500.8; at q2 = -1000 it gives 4e-7 G0.
constexpr const char* olsson_form =
    "the original model's Olsson form G0 G_D [1 - (a + b Q) sin(c Q/(1 + d Q))], 0.4 G0/q2^2 beyond q2 = -500.8 GeV^2";
// Rows sharing this form differ in a and b. In Elastic, Galster has a = 1, b = 5.6 and Zorv has a
// = 0.574, b = 16.37, so tau = 0.1 gives 0.064 and 0.022 times (-mu_n) G_D.
constexpr const char* galster_form =
    "Galster form a (-mu_n) tau G_D/(1 + b tau) (S. Galster et al., Nucl. Phys. B32 (1971) 221)";

// A row is identified by slot and name together, so "dipole" may stand under several slots, but a
// pair must not repeat: the lookup stops at the first match. The fourth column is G_M(0) for the
// magnetic slots and 0.0 elsewhere; it must equal the moment the evaluator multiplies by, which is
// why the older fits carry 1 + mu_p or mu_n and the newer ones proton_moment or neutron_moment.
// The fifth column tells apart the axial rows that share F_A_z_expansion; it is null for plain
// "zexp", whose coefficients are not fixed by the table.
constexpr FormFactorRow rows[] = {
    {Slot::G_E_p, "dipole", ev::G_E_p_dipole, 0.0, nullptr, "dipole G_D = (1 - q2/m_V^2)^-2, m_V = 0.84 GeV"},
    {Slot::G_E_p, "Zorv_CS", ev::G_E_p_Zorv_CS, 0.0, nullptr,
     "the original model's inverse-polynomial fit 1/(1 + sum_k p_k Q^k), k = 1..6 (cross-section data)"},
    {Slot::G_E_p, "Zorv_CS_HallA", ev::G_E_p_Zorv_CS_HallA, 0.0, nullptr,
     "the original model's inverse-polynomial fit 1/(1 + sum_k p_k Q^k), k = 1..6 (with the Hall A data)"},
    {Slot::G_E_p, "Olsson", ev::G_E_p_Olsson, 0.0, nullptr, olsson_form},
    {Slot::G_E_p, "BBBA05", ev::G_E_p_BBBA05, 0.0, nullptr, bbba05_paper},
    {Slot::G_E_p, "Kelly", ev::G_E_p_Kelly, 0.0, nullptr, kelly_paper},
    {Slot::G_E_p, "Ye2018", ev::G_E_p_Ye2018, 0.0, nullptr, ye2018_paper},

    {Slot::G_E_n, "zero", ev::G_E_n_zero, 0.0, nullptr, "G_E^n = 0"},
    {Slot::G_E_n, "Krutov", ev::G_E_n_Krutov, 0.0, nullptr, galster_form},
    {Slot::G_E_n, "Galster", ev::G_E_n_Galster, 0.0, nullptr, galster_form},
    {Slot::G_E_n, "Zorv", ev::G_E_n_Zorv, 0.0, nullptr, galster_form},
    {Slot::G_E_n, "BBBA05", ev::G_E_n_BBBA05, 0.0, nullptr, bbba05_paper},
    {Slot::G_E_n, "Kelly", ev::G_E_n_Kelly, 0.0, nullptr, kelly_paper},
    {Slot::G_E_n, "Ye2018", ev::G_E_n_Ye2018, 0.0, nullptr, ye2018_paper},

    {Slot::G_M_p, "dipole", ev::G_M_p_dipole, original_proton_moment, nullptr, "(1 + mu_p) G_D"},
    {Slot::G_M_p, "Zorv_CS", ev::G_M_p_Zorv_CS, original_proton_moment, nullptr,
     "the original model's inverse-polynomial fit (1 + mu_p)/(1 + sum_k p_k Q^k), k = 1..6 (cross-section data)"},
    {Slot::G_M_p, "Zorv_CS_HallA", ev::G_M_p_Zorv_CS_HallA, original_proton_moment, nullptr,
     "the original model's inverse-polynomial fit (1 + mu_p)/(1 + sum_k p_k Q^k), k = 1..6 (with the Hall A data)"},
    {Slot::G_M_p, "Olsson", ev::G_M_p_Olsson, original_proton_moment, nullptr, olsson_form},
    {Slot::G_M_p, "BBBA05", ev::G_M_p_BBBA05, proton_moment, nullptr, bbba05_paper},
    {Slot::G_M_p, "Kelly", ev::G_M_p_Kelly, proton_moment, nullptr, kelly_paper},
    {Slot::G_M_p, "Ye2018", ev::G_M_p_Ye2018, proton_moment, nullptr, ye2018_paper},

    {Slot::G_M_n, "dipole", ev::G_M_n_dipole, mu_n, nullptr, "mu_n G_D"},
    {Slot::G_M_n, "Zorv", ev::G_M_n_Zorv, mu_n, nullptr,
     "the original model's inverse-polynomial fit mu_n/(1 + sum_k p_k Q^k), k = 1..4"},
    {Slot::G_M_n, "Kubon", ev::G_M_n_Kubon, mu_n, nullptr,
     "the original model's continued-fraction fit mu_n/(1 + b0 Q2/(1 + b1 Q2/(1 + ...)))"},
    {Slot::G_M_n, "Olsson", ev::G_M_n_Olsson, mu_n, nullptr, olsson_form},
    {Slot::G_M_n, "BBBA05", ev::G_M_n_BBBA05, neutron_moment, nullptr, bbba05_paper},
    {Slot::G_M_n, "Kelly", ev::G_M_n_Kelly, neutron_moment, nullptr, kelly_paper},
    {Slot::G_M_n, "Ye2018", ev::G_M_n_Ye2018, neutron_moment, nullptr, ye2018_paper},

    {Slot::axial, "dipole", ev::F_A_dipole, 0.0, nullptr, "F_A = g_A (1 - q2/m_A^2)^-2"},
    {Slot::axial, "zexp_deuterium", ev::F_A_z_expansion, 0.0, &meyer2016_deuterium,
     "A. S. Meyer, M. Betancourt, R. Gran, R. J. Hill, Phys. Rev. D 93, 113015 (2016): z expansion of "
     "B. Bhattacharya, R. J. Hill, G. Paz, Phys. Rev. D 84, 073006 (2011), with the Q^-4 sum rules"},
    {Slot::axial, "zexp_hydrogen", ev::F_A_z_expansion, 0.0, &minerva2023_hydrogen,
     "T. Cai et al. (MINERvA), Nature 614, 48 (2023), Supplementary Tables 4-5, with the Q^-4 sum rules"},
    {Slot::axial, "zexp_lattice2026", ev::F_A_z_expansion, 0.0, &meyer2026_lattice,
     "A. S. Meyer, arXiv:2601.02676 (2026), Table I, eqs. (53)-(55): average of lattice-QCD F_A, k_max 6, "
     "t0 = -0.5 GeV^2, t_cut = 9 (0.134 GeV)^2, with the Q^-4 sum rules"},
    {Slot::axial, "zexp_hydrogen2025", ev::F_A_z_expansion, 0.0, &minerva2025_hydrogen,
     "A. S. Meyer et al. (MINERvA), arXiv:2512.14097, Phys. Rev. D 114, 052008 (2026), eqs. (31)-(41): hydrogen "
     "alone, k_max 6, t0 = -0.5 GeV^2, t_cut = 9 (0.134 GeV)^2, with the Q^-4 sum rules"},
    {Slot::axial, "zexp", ev::F_A_z_expansion, 0.0, nullptr,
     "z expansion of B. Bhattacharya, R. J. Hill, G. Paz, Phys. Rev. D 84, 073006 (2011), eq. (13), with any k_max, "
     "t_cut, t0 and coefficients, and optionally the Q^-4 sum rules of Meyer et al., Phys. Rev. D 93, 113015 (2016)"},

    {Slot::nuclear, "one", ev::nuclear_one, 0.0, nullptr, "no nuclear correction"},
    {Slot::nuclear, "SinghD", ev::nuclear_SinghD, 0.0, nullptr,
     "the original model's fit 1 - p0 exp(p1 Q2^p2) (suppression at small Q2 in deuterium)"},
    {Slot::nuclear, "Gatto", ev::nuclear_Gatto, 0.0, nullptr,
     "the original model's Pauli blocking in a Fermi gas of 20 protons and 30 neutrons, k_F = 0.3 GeV"},
};

}  // namespace

// Both ends come from the array itself, so a new row is included with no count to update.
FormFactorRows form_factor_rows() { return {std::begin(rows), std::end(rows)}; }

// Linear search with an exact, case-sensitive comparison; name must be a non-null, terminated
// string. "zexp" does not match "zexp_hydrogen", and "dipole" is found for Slot::axial but not for
// Slot::G_E_n.
const FormFactorRow* find_form_factor(Slot slot, const char* name) {
    // The loop variable must stay a reference: its address is returned, and it points into the
    // static table, so it remains valid for the whole run and must not be freed.
    for (const FormFactorRow& row : rows)
        if (row.slot == slot && std::strcmp(row.name, name) == 0) return &row;
    // An unknown pair is reported by null, which the caller must test before use; no output is
    // written and the run goes on.
    return nullptr;
}

// Names come out in table order, so moving rows within a slot reorders the list; Slot::nuclear
// gives one, SinghD, Gatto. The strings are copies owned by the caller, and a slot without rows
// would give an empty vector.
std::vector<std::string> form_factor_names(Slot slot) {
    std::vector<std::string> names;
    for (const FormFactorRow& row : rows)
        if (row.slot == slot) names.emplace_back(row.name);
    return names;
}

}  // namespace qekit
