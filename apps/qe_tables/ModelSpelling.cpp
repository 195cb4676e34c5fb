#include "ModelSpelling.h"

namespace qe_tables {

namespace {

struct FieldOption {
    spec::Field field;
    const char* option;
};

// Every field of the model's table (spec/Table.h) and its option.
constexpr FieldOption field_options[] = {
    {spec::Field::preset, "--preset"},
    {spec::Field::nuclear, "--nuclear"},
    {spec::Field::gep, "--gep"},
    {spec::Field::gen, "--gen"},
    {spec::Field::gmp, "--gmp"},
    {spec::Field::gmn, "--gmn"},
    {spec::Field::axial, "--axial"},
    {spec::Field::V_ud, "--vud"},
    {spec::Field::m_A, "--ma"},
    {spec::Field::g_A, "--ga"},
    {spec::Field::g_P, "--gp"},
    {spec::Field::lepton, "--lepton"},
    {spec::Field::m_l, "--ml"},
    {spec::Field::antineutrino, "--antineutrino"},
    {spec::Field::p_F, "--pf"},
    {spec::Field::E_B, "--eb"},
    {spec::Field::kappa, "--kappa"},
    {spec::Field::kmax, "--kmax"},
    {spec::Field::t_cut, "--tcut"},
    {spec::Field::t0, "--t0"},
    {spec::Field::sum_rules, "--sum-rules"},
    {spec::Field::zexp_a, "--zexp-a"},
};

std::string option_choice(spec::Field field, const std::string& value) {
    return std::string(option_of(field)) + " " + value;
}

}  // namespace

const char* option_of(spec::Field field) {
    for (const FieldOption& f : field_options)
        if (f.field == field) return f.option;
    return "?";
}

const spec::Spelling option_spelling{option_of, option_choice, "--nuclear rfg", "--axial zexp", "--axial FILE.json"};

}  // namespace qe_tables
