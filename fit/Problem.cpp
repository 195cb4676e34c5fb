/*
 * Builds the messages for fields that a fit refuses. The small builders fill a Problem without
 * knowing how its fields are spelled, and message() later puts in the words of the Spelling it is
 * given.
 */
#include "qekit/fit/Problem.h"

namespace fit {

namespace {

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // placeholder is not expanded again.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

std::string message(const Problem& p, const Spelling& spelling) {
    std::string detail = p.detail;
    replace_all(detail, "{gas}", spelling.model->fermi_gas);
    replace_all(detail, "{zexp}", spelling.model->zexp);
    replace_all(detail, "{tem}", spelling.model->field(compute::Field::tem));
    if (!p.leads) return detail;
    std::string subject = spelling.subject(p);
    if (p.with) {
        // The second field is spelled from a bare Problem, so no value of the first one slips into
        // its subject.
        Problem other;
        other.field = *p.with;
        subject += "/" + spelling.subject(other);
    }
    return subject + detail;
}

Problem problem(Field field, std::string detail, std::string value, bool number) {
    Problem p;
    p.field = field;
    p.detail = std::move(detail);
    p.value = std::move(value);
    p.number = number;
    return p;
}

Problem model_problem(compute::Field field, std::string detail, std::string value, bool number) {
    Problem p = problem(Field::model, std::move(detail), std::move(value), number);
    p.model_field = field;
    return p;
}

Problem unled(Field field, std::string detail) {
    Problem p = problem(field, std::move(detail));
    p.leads = false;
    return p;
}

}  // namespace fit
