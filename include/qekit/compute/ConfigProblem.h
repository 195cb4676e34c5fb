// ConfigProblem.h: what is wrong with a model configuration, field by field,
// independent of how a face spells the field (the command line's "--ma",
// Python's "m_A").
#pragma once

#include <string>

namespace compute {

// The fields of a model configuration, named in messages.
enum class Field {
    nuclear,
    gep,
    gen,
    gmp,
    gmn,
    axial,
    m_A,
    g_A,
    g_P,
    m_l,
    lepton,
    V_ud,
    p_F,
    E_B,
    kappa,
    kmax,
    t_cut,
    t0,
    sum_rules,
    zexp_a,
    preset
};
const char* keyword_of(Field field);  // "m_A": the configuration's (and Python's) name
const char* option_of(Field field);   // "--ma": the command line's

// A configuration refused: `field` has a bad value (detail says why), or is
// given without the Fermi gas or the general z expansion it belongs to, or
// together with `other`, which it excludes, or together with a z expansion
// read from a fit's file, which defines it.
struct ConfigProblem {
    enum class Kind { value, gas_only, zexp_only, excludes, fit_file } kind;
    Field field;
    std::string detail;  // kind value: the problem with the value
    Field other = Field::nuclear;
};

// How a face spells fields and the Fermi-gas choice in messages.
struct Spelling {
    const char* (*field)(Field);
    const char* fermi_gas;  // "--nuclear rfg", "nuclear='rfg'"
    const char* zexp;       // "--axial zexp", "axial='zexp'"
    const char* fit_file;   // "--axial FILE.json", "axial=<a fit>"
};
extern const Spelling option_spelling;   // the command line's
extern const Spelling keyword_spelling;  // Python's
std::string message(const ConfigProblem& problem, const Spelling& spelling);

}  // namespace compute
