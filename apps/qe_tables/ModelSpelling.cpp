/*
 * Ties each model field to its command-line option in one constant table. A linear search finds
 * the option, a helper joins it with a value, and both functions are bundled with a few fixed
 * phrases into the spelling object that messages and help take.
 */
#include "ModelSpelling.h"

namespace qe_tables {

namespace {

struct FieldOption {
    fields::Field field;
    const char* option;
};

// Every field of the model's table (fields/Table.h) and its option.
constexpr FieldOption field_options[] = {
    {fields::Field::preset, "--preset"},
    {fields::Field::nuclear, "--nuclear"},
    {fields::Field::gep, "--gep"},
    {fields::Field::gen, "--gen"},
    {fields::Field::gmp, "--gmp"},
    {fields::Field::gmn, "--gmn"},
    {fields::Field::axial, "--axial"},
    {fields::Field::V_ud, "--vud"},
    {fields::Field::m_A, "--ma"},
    {fields::Field::g_A, "--ga"},
    {fields::Field::g_P, "--gp"},
    {fields::Field::lepton, "--lepton"},
    {fields::Field::m_l, "--ml"},
    {fields::Field::antineutrino, "--antineutrino"},
    {fields::Field::p_F, "--pf"},
    {fields::Field::E_B, "--eb"},
    {fields::Field::kappa, "--kappa"},
    {fields::Field::target, "--target"},
    {fields::Field::per, "--per"},
    {fields::Field::sf, "--sf"},
    {fields::Field::tem, "--tem"},
    {fields::Field::tem_A, "--tem-a"},
    {fields::Field::tem_B, "--tem-b"},
    {fields::Field::kmax, "--kmax"},
    {fields::Field::t_cut, "--tcut"},
    {fields::Field::t0, "--t0"},
    {fields::Field::sum_rules, "--sum-rules"},
    {fields::Field::zexp_a, "--zexp-a"},
};

// For the field nuclear and the value "rfg" this gives "--nuclear rfg".
std::string option_choice(fields::Field field, const std::string& value) {
    return std::string(option_of(field)) + " " + value;
}

}  // namespace

// A field without a row gives "?" instead of a null pointer, so option_choice can still build a
// string from it.
const char* option_of(fields::Field field) {
    for (const FieldOption& f : field_options)
        if (f.field == field) return f.option;
    return "?";
}

// The extern declaration in the header gives this const object external linkage; otherwise it
// would be local to this source file.
const fields::Spelling option_spelling{option_of, option_choice, "--nuclear rfg", "--axial zexp", "--axial FILE.json"};

}  // namespace qe_tables
