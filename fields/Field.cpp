/*
 * Puts problems and prepared texts into the words of one face, using the Spelling that the caller
 * passes in. A Problem holds only a kind, its fields and a detail, and message() makes the
 * sentence from them; spelled() instead fills the braces of a text, finding each field by its
 * keyword in the table.
 */
#include "qekit/fields/Field.h"

#include "qekit/fields/Table.h"

namespace fields {

const char* keyword_of(Field field) { return row_of(field).keyword; }

std::string message(const Problem& problem, const Spelling& spelling) {
    const std::string field = spelling.field(problem.field);
    switch (problem.kind) {
        case Problem::Kind::value:
            return field + ": " + problem.detail;
        case Problem::Kind::gas_only:
            return field + " applies to " + spelling.fermi_gas + " only";
        case Problem::Kind::zexp_only:
            return field + " applies to " + spelling.zexp + " only";
        case Problem::Kind::excludes:
            return field + " excludes " + spelling.field(problem.other);
        case Problem::Kind::fit_file:
            return field + " excludes " + spelling.fit_file + ": the fit defines the z expansion";
    }
    // Reached only by a kind outside the cases above; the bare field name is then the message.
    return field;
}

namespace {

// The field whose keyword is `keyword`; null when none is.
const FieldRow* row_named(const std::string& keyword) {
    for (const FieldRow& row : field_table())
        if (keyword == row.keyword) return &row;
    return nullptr;
}

}  // namespace

std::string spelled(const std::string& text, const Spelling& spelling) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find('{', at);
        // With no '{' left, close becomes npos as well, so the single test below ends the loop
        // both for a text without braces and for a brace that is never closed.
        const std::size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) return out + text.substr(at);
        out += text.substr(at, open - at);
        const std::string inside = text.substr(open + 1, close - open - 1);
        const std::size_t equals = inside.find('=');
        // Without '=' the whole inside is the keyword, since substr(0, npos) takes everything;
        // with it, the part behind '=' is the choice to spell.
        const FieldRow* row = row_named(inside.substr(0, equals));
        if (row == nullptr)
            out += text.substr(open, close - open + 1);  // not a field: kept as written
        else if (equals == std::string::npos)
            out += spelling.field(row->field);
        else
            out += spelling.choice(row->field, inside.substr(equals + 1));
        at = close + 1;
    }
}

}  // namespace fields
