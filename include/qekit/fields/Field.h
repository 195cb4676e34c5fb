// Field.h: the fields of a model, and what is wrong with a model field by
// field, independent of how a face spells the field (each face has its own
// Spelling: the command line's option, Python's keyword).
#pragma once

#include <string>

namespace fields {

// The fields of a model, named in messages; their table is Table.h.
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
    preset,
    antineutrino,
    target,
    tem,
    tem_A,
    tem_B,
    per,
    sf
};

// The field's keyword: its name in a configuration and in Python ("m_A").
const char* keyword_of(Field field);

// A model refused: `field` has a bad value (detail says why), or is given
// without the Fermi gas or the general z expansion it belongs to, or
// together with `other`, which it excludes, or together with a z expansion
// read from a fit's file, which defines it.
struct Problem {
    enum class Kind { value, gas_only, zexp_only, excludes, fit_file } kind;
    Field field;
    std::string detail;  // kind value: the problem with the value
    Field other = Field::nuclear;
};

// How a face spells fields and choices in messages and help: `field` the
// field itself, `choice` a field holding a value (the Fermi gas, the general
// z expansion); fermi_gas, zexp and fit_file are its three choices that
// messages name.
struct Spelling {
    const char* (*field)(Field);
    std::string (*choice)(Field, const std::string& value);
    const char* fermi_gas;  // the choice nuclear rfg
    const char* zexp;       // the choice axial zexp
    const char* fit_file;   // axial naming a fit's file
};

// The problem as one line spelled by a face: "<field>: <detail>",
// "<field> applies to <the Fermi gas> only", ...
std::string message(const Problem& problem, const Spelling& spelling);

// Text in field terms made the face's: "{m_A}" is the field as the face
// spells it, "{nuclear=rfg}" the field holding that value.
std::string spelled(const std::string& text, const Spelling& spelling);

}  // namespace fields
