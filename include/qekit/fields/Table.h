// Table.h: the one table of the model's fields: for each its keyword, unit,
// range, the kind of its value, the part of the model it belongs to and what
// it is.  The faces' options and keywords, their help, the checks of the
// numbers and the presets' values are read from it.
#pragma once

#include <string>
#include <vector>

#include "qekit/fields/Field.h"
#include "qekit/fields/Model.h"
#include "qekit/fields/Number.h"
#include "qekit/fields/Vocabulary.h"

namespace fields {

// The model's limits.  |g_A| and the factor on F_P: couplings of order 1;
// masses (m_A, m_l) up to 100 GeV.
constexpr double largest_coupling = 100.;  // |g_A|, |g_P factor|
constexpr double largest_mass = 100.;      // GeV, m_A and m_l
// The relativistic Fermi gas: nuclear Fermi momenta are 0.1-0.3 GeV, binding
// energies tens of MeV, kappa within a few per cent of 1.
constexpr double largest_fermi_momentum = 1.0;  // GeV
constexpr double largest_binding = 0.5;         // GeV
constexpr double largest_kappa = 2.0;
// The transverse enhancement: the published A are 5-6 GeV^-2 and B 0.34-0.38
// GeV^2 (the data's targets.md, section 4); the ranges leave room for fits.
constexpr double largest_tem_A = 100.0;  // GeV^-2
constexpr double largest_tem_B = 10.0;   // GeV^2
// Bodek, Budd, Christy, Eur. Phys. J. C 71 (2011) 1726: the fit to carbon.
constexpr rfg::TransverseEnhancement tem_paper{6.0, 0.34};
// The cut t_cut of a general z expansion: above 0 and at most 100 GeV^2 (the
// physical one is (3 m_pi)^2 = 0.16-0.18 GeV^2); its expansion point t0 lies
// within +-100 GeV^2 (and below t_cut).
constexpr double largest_t_cut = 100.0;  // GeV^2
// The free coefficients a_k of a general z expansion: the published fits
// have |a_k| < 5 (Meyer et al. 2016; MINERvA 2023) and qe_tables fit searches
// -20 to 20 (confront::zexp_coefficient_range); beyond 100 F_A is a series
// no fit has reported (a_1 = 1e6 gives sigma(1 GeV) ~ 1e12 x 1e-38 cm^2).
constexpr double largest_zexp_coefficient = 100.0;

// The kind of a field's value.
enum class Kind {
    name,     // one of a vocabulary's names
    number,   // a real number in the field's range
    integer,  // an integer in the field's range
    flag,     // true or false
    list      // real numbers, each in the field's range
};

// Where a field applies: to every model, to the Fermi gas only (nuclear
// rfg), to the general z expansion only (axial zexp).
enum class Scope { every_model, fermi_gas, general_zexp };

struct FieldRow {
    Field field;
    const char* keyword;  // "m_A": the configuration's and Python's name
    const char* unit;     // "GeV", "GeV^2", "" when dimensionless
    Kind kind;
    Scope scope;
    // Kinds number, integer and list: the accepted values; `symmetric`
    // states the range as |x| <= hi (lo = -hi).
    Range range;
    bool symmetric;
    // Kind name: its names (null for the preset, whose names are presets()).
    const Vocabulary& (*vocabulary)();
    // What the field is, in field terms ("{nuclear=rfg}", "{m_A}": see
    // fields::spelled), without its unit and range.
    std::string what;
};

// Every field once, in the order the command line's help lists them.
const std::vector<FieldRow>& field_table();
const FieldRow& row_of(Field field);

// The range as words: "above 0, at most 100", "0 to 0.5", "|g_A| <= 100".
std::string range_words(const FieldRow& row);

// What the field is, spelled by the face, with its unit and range:
// "Axial mass m_A of the dipole F_A, GeV, above 0, at most 100".
std::string help_of(Field field, const Spelling& spelling);

// The problem with the number `value` of a field of kind number, integer or
// list (each element), by its range; empty when there is none.
std::string number_problem(Field field, double value);

// The value of a field of the model as text ("1.026", "Ye2018", "mu",
// "true", "1.5,-0.25"; "" for a lepton given as a mass, 0 for |V_ud| left to
// the original constant).
std::string value_text(const Model& model, Field field);

// The numbers of a field of kind number, integer, flag (0 or 1) or list of
// the model (none for V_ud 0, the original constant).
std::vector<double> numbers_of(const Model& model, Field field);

// One preset as words, every value it sets: "modern (free nucleon: nuclear
// one, G_E^p Ye2018, ...)".
std::string preset_words(const Preset& preset);

}  // namespace fields
