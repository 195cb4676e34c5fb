// The table of the model's fields is complete, and every preset gives every
// field a value the table accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ModelSpelling.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/fields/Table.h"

namespace fields {
namespace {

// Counts the fields from the last enumerator, which works while sf stays last and the values run
// from 0 without gaps. A field placed after sf would be left out of the count and of the loop
// below.
constexpr int field_count = static_cast<int>(Field::sf) + 1;

std::string keyword_choice(Field field, const std::string& value) {
    return std::string(keyword_of(field)) + "='" + value + "'";
}
// The Python side of the help tests, set against option_spelling for the command line. The three
// phrases are positional, as are the two functions before them.
const Spelling keywords{keyword_of, keyword_choice, "nuclear='rfg'", "axial='zexp'", "axial=<a fit>"};

TEST(Table, EveryFieldHasOneRowOneKeywordAndOneOption) {
    // Equal sizes, together with a matching row for each enumerator in the loop, leave no room for
    // a second row of the same field.
    ASSERT_EQ(static_cast<int>(field_table().size()), field_count);
    std::set<std::string> keywords_seen, options_seen;
    for (int i = 0; i < field_count; ++i) {
        const Field field = static_cast<Field>(i);
        const FieldRow& row = row_of(field);
        EXPECT_EQ(row.field, field);
        // insert reports false in second when the keyword is already in the set, so a duplicate
        // fails at the later of the two fields.
        EXPECT_TRUE(keywords_seen.insert(row.keyword).second) << row.keyword;
        const std::string option = qe_tables::option_of(field);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(option.rfind("--", 0), 0u) << row.keyword;
        EXPECT_TRUE(options_seen.insert(option).second) << option;
        EXPECT_FALSE(row.what.empty()) << row.keyword;
        // A name's vocabulary is the field's own (the preset's are presets();
        // a spectral function's is a file's path).
        if (row.kind == Kind::name && field != Field::preset && field != Field::sf) {
            // vocabulary is called on the next line, so a null one has to end the test here.
            ASSERT_NE(row.vocabulary, nullptr) << row.keyword;
            // Catches a row that was given another field's vocabulary, which a null test would let
            // through.
            EXPECT_EQ(row.vocabulary().field, field);
        }
    }
    // Some keywords as Python and a configuration file name them.
    EXPECT_STREQ(keyword_of(Field::m_A), "m_A");
    EXPECT_STREQ(keyword_of(Field::p_F), "p_F");
    EXPECT_STREQ(keyword_of(Field::zexp_a), "zexp_a");
    // Where each field applies.
    EXPECT_EQ(row_of(Field::kappa).scope, Scope::fermi_gas);
    EXPECT_EQ(row_of(Field::t0).scope, Scope::general_zexp);
    EXPECT_EQ(row_of(Field::m_A).scope, Scope::every_model);
}

// Whether a value of the field is one the table accepts.
bool accepted(const FieldRow& row, double x) {
    // A symmetric row is bounded by hi on both sides and its lo is not consulted: g_A with hi 100
    // accepts -100 to 100.
    if (row.symmetric) return std::isfinite(x) && std::abs(x) <= row.range.hi;
    return within(x, row.range);
}

TEST(Table, EveryPresetGivesEveryFieldAValueInRange) {
    for (const Preset& preset : presets()) {
        SCOPED_TRACE(preset.name);
        ModelRequest s;
        s.preset = preset.name;
        const Model model = resolve(s);
        for (const FieldRow& row : field_table()) {
            SCOPED_TRACE(row.keyword);
            const std::string text = value_text(model, row.field);
            if (row.kind == Kind::name) {
                if (row.field == Field::preset) {
                    EXPECT_NE(find_preset(text), nullptr);
                } else if (row.field == Field::sf) {
                    EXPECT_EQ(text, "");  // no preset names a spectral function's file
                } else if (!(row.field == Field::lepton && text.empty())) {  // a massless lepton: m_l 0
                    // An empty result means that the name is in the vocabulary. The lepton is let
                    // off when empty, because the original preset names none and uses a mass of 0.
                    EXPECT_EQ(check_name(row.vocabulary(), text), "");
                }
                continue;
            }
            // A field may hold several numbers, as zexp_a does, and each must be in range. Flags
            // are passed over because a range says nothing about them.
            for (double x : numbers_of(model, row.field)) {
                if (row.kind != Kind::flag) {
                    EXPECT_TRUE(accepted(row, x)) << x;
                }
            }
        }
        // Fields that are fine one by one can still disagree, such as a lepton and its mass, so
        // the model is also checked as a whole.
        EXPECT_FALSE(model.validate().has_value());
    }
}

TEST(Table, RangesAcceptTheirEndsAndRefuseBeyond) {
    for (const FieldRow& row : field_table()) {
        if (row.kind != Kind::number) continue;
        SCOPED_TRACE(row.keyword);
        const double hi = row.range.hi, lo = row.symmetric ? -hi : row.range.lo;
        EXPECT_EQ(number_problem(row.field, hi), "");
        // nextafter gives the closest double beyond the end, so even the smallest tolerance in the
        // comparison would fail here.
        EXPECT_NE(number_problem(row.field, std::nextafter(hi, HUGE_VAL)), "");
        EXPECT_NE(number_problem(row.field, std::nan("")), "");
        EXPECT_NE(number_problem(row.field, -HUGE_VAL), "");
        // Only a lower end can be open. m_A is above 0, so 0 must give a problem; E_B runs from 0,
        // so 0 must give none.
        const bool open = !row.symmetric && row.range.bound == Bound::above;
        EXPECT_EQ(number_problem(row.field, lo).empty(), !open);
        // Where lo is 0 this is the negative number closest to zero, so a range starting at 0 must
        // refuse every sign slip, however small.
        EXPECT_NE(number_problem(row.field, std::nextafter(lo, -HUGE_VAL)), "");
    }
    EXPECT_EQ(range_words(row_of(Field::m_A)), "above 0, at most 100");
    EXPECT_EQ(range_words(row_of(Field::E_B)), "0 to 0.5");
    EXPECT_EQ(range_words(row_of(Field::g_A)), "|g_A| <= 100");
    EXPECT_EQ(range_words(row_of(Field::zexp_a)), "each between -100 and 100");
}

TEST(Table, HelpIsSpelledByEachFace) {
    for (const FieldRow& row : field_table()) {
        SCOPED_TRACE(row.keyword);
        const std::string cli = help_of(row.field, qe_tables::option_spelling);
        const std::string python = help_of(row.field, keywords);
        // Every reference to a field expanded; no option spelling in
        // Python's; a field's range in both.
        EXPECT_EQ(cli.find('{'), std::string::npos) << cli;
        EXPECT_EQ(python.find('{'), std::string::npos) << python;
        EXPECT_EQ(python.find("--"), std::string::npos) << python;
        // The range in the help must be the very text range_words makes from the row, so that a
        // changed limit shows up in both faces.
        const std::string range = range_words(row);
        EXPECT_NE(cli.find(range), std::string::npos) << cli;
        EXPECT_NE(python.find(range), std::string::npos) << python;
    }
    EXPECT_EQ(help_of(Field::kappa, qe_tables::option_spelling),
              "Pauli-blocking scale kappa of --nuclear rfg (above 0, at most 2)");
    EXPECT_EQ(help_of(Field::kappa, keywords), "Pauli-blocking scale kappa of nuclear='rfg' (above 0, at most 2)");
    EXPECT_EQ(help_of(Field::m_A, keywords), "Axial mass m_A of the dipole F_A (GeV, above 0, at most 100)");
    // The presets' help states each one's values, the published ones of
    // modern: m_A = 1.026 GeV (Bernard et al. 2002), g_A = -1.2754 and
    // |V_ud| = 0.97373 (PDG 2024).
    const std::string presets_help = help_of(Field::preset, keywords);
    // Fragments are searched for instead of the full text, so the wording between them may change
    // while the stated values may not.
    for (const char* words :
         {"modern (free nucleon", "m_A 1.026 GeV and g_A -1.2754", "|V_ud| 0.97373",
          "original (the original driver's model", "m_A 1.05 GeV and g_A -1.23", "lepton massless, 0.9737 G_F^2"})
        EXPECT_NE(presets_help.find(words), std::string::npos) << words << " in " << presets_help;
}

TEST(Table, SpellingExpandsFieldsAndChoicesAndKeepsOtherBraces) {
    // {x} names no field and the last brace is never closed; both must come through unchanged
    // instead of being dropped or read past the end.
    EXPECT_EQ(spelled("{m_A} of {nuclear=rfg}, {x} and {", qe_tables::option_spelling),
              "--ma of --nuclear rfg, {x} and {");
    EXPECT_EQ(spelled("{m_A} of {nuclear=rfg}", keywords), "m_A of nuclear='rfg'");
}

}  // namespace
}  // namespace fields
