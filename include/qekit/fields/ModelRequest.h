// ModelRequest.h: a model as asked for: the preset named, and each field's
// value with whether it was given; its check (the first problem) and its
// resolution (each field not given from the preset).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qekit/fields/Field.h"
#include "qekit/fields/Model.h"
#include "qekit/fields/Preset.h"
#include "qekit/model/SpectralFunction.h"
#include "qekit/model/ZExpansion.h"

namespace fields {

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

// Each field present only when given.
struct ModelRequest {
    std::string preset = default_preset().name;
    std::optional<std::string> nuclear, gep, gen, gmp, gmn, axial;
    std::optional<double> m_A;  // GeV
    std::optional<double> g_A;
    std::optional<double> g_P;          // factor on F_P
    std::optional<double> m_l;          // GeV
    std::optional<std::string> lepton;  // "e", "mu", "tau"
    std::optional<bool> antineutrino;
    std::optional<double> V_ud, p_F, E_B, kappa;
    // The nucleus of a Fermi gas, and the transverse enhancement of its
    // nucleons (on with tem, or with A or B given).
    std::optional<std::string> target;
    std::optional<bool> tem;
    std::optional<double> tem_A, tem_B;
    // What a cross-section of a nucleus is per: "nucleon", "nucleus", "molecule".
    std::optional<std::string> per;
    // The spectral function of nuclear "sf": the file as named, and its grid
    // as the face read it (nucleus::SpectralFunction::read).
    std::optional<std::string> sf;
    std::shared_ptr<const nucleus::SpectralFunction> spectral_function;
    // The general z expansion (axial "zexp").
    std::optional<int> kmax;
    std::optional<double> t_cut, t0;
    std::optional<bool> sum_rules;
    std::optional<std::vector<double>> zexp_a;
    // A z expansion read from a fit's JSON file: it replaces axial (which
    // then names the file) and excludes every field of the shape and the
    // coefficients, and a g_A given that is not the fit's.
    std::optional<ZexpFit> axial_fit;
};

// Whether the field was given.
bool given(const ModelRequest& asked, Field field);

// The first problem of the request (a preset that does not exist, the names,
// the numbers as given, then the rules between fields: the lepton excludes
// a mass given as such, p_F, E_B and kappa need the Fermi gas, an m_A given
// needs the dipole (a z expansion has none), the shape and coefficients of a
// z expansion need axial "zexp" and are refused with a fit's file, as is a
// g_A other than the fit's; last the resolved model's own check), or
// nothing.
std::optional<Problem> check(const ModelRequest& asked);

// The model of a request that check() accepts: each field as given, else the
// preset's.  The lepton: the one given, else a mass given as such (no lepton
// named), else the preset's.  g_A: as given, else the fit's of a z expansion
// read from a file, else (a preset with fit_g_A) the g_A of a registered
// z-expansion fit (zexp_preset_g_A), else the preset's.
// std::invalid_argument for a preset that does not exist.
Model resolve(const ModelRequest& asked);

// The checks of the general z expansion: its shape (k_max from its smallest
// to 12, t_cut above 0, t0 below t_cut) and its free coefficients (as many as
// the shape leaves free, each finite with |a_k| <= largest_zexp_coefficient),
// or nothing.
std::optional<Problem> zexp_problem(const qekit::ZExpansionShape& shape, const std::vector<double>& a);

// The free coefficients of a general z expansion as the text of a
// comma-separated list ("2.3,-0.6,-3.8,2.3"), each a finite number; empty
// when valid.  zexp_coefficients reads a list that passed.
std::string zexp_coefficients_problem(const std::string& text);
std::vector<double> zexp_coefficients(const std::string& text);

// Axial masses as the text of a comma-separated list ("0.9,1.05,1.2"), each
// in the range of m_A.
std::string axial_masses_problem(const std::string& text);

// The Fermi momentum's floor, rfg::smallest_p_F (GeV): below it rounding
// spoils the gas.  Applies after the range check.
std::string fermi_floor_problem(const std::string& text, double value);

// A warning for an axial coupling g_A > 0, spelt by the face; empty for
// g_A <= 0.  This code's convention is g_A = F_A(0) < 0 (-1.2723 in the
// z-expansion fits): a positive g_A flips the sign of the vector-axial
// interference term B(Q2) of Llewellyn Smith (Phys. Rep. 3, 261 (1972),
// Eq. 3.18), so that a neutrino scatters as an antineutrino would: legal,
// but rarely meant.
std::string axial_coupling_warning(double g_A, const Spelling& spelling);

}  // namespace fields
