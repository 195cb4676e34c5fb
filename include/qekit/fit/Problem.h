// Problem.h: a fit refused, naming the field at fault (a field of the fit's
// request, or a field of the model) and never how a face spells it: the
// command line names the option, Python the keyword; each face turns a Problem into
// its one-line message through its Spelling.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "qekit/compute/ConfigProblem.h"

namespace fit {

// The fields of a fit's request (FitRequest), and the model's: `model` with
// Problem::model_field, or `antineutrino`, the beam a model may name (which
// compute::Field does not list: a model's sign, not a field of its own).
enum class Field { datasets, free, q2min, q2max, rtol, prior_width, prior_scale, errors, antineutrino, model };

struct Problem {
    Field field = Field::datasets;
    compute::Field model_field = compute::Field::nuclear;  // field == Field::model
    // The value given, as text; `number` tells a number from a name.  Empty:
    // the field alone is named.
    std::string value;
    bool number = false;
    // A second field named with the first ("q2min/q2max"), by name alone.
    std::optional<Field> with;
    // What follows the spelled field, its separator included (": ...",
    // " names m_A twice"); "{gas}" and "{zexp}" stand for the face's
    // spelling of the Fermi-gas and z-expansion choices.
    std::string detail;
    // false: the message is the detail alone (the field is named inside it).
    bool leads = true;
};

// Thrown by fit::run for a request that cannot be fitted; what() is the
// detail alone: a face prints message(problem, its spelling).
struct Refused : std::invalid_argument {
    explicit Refused(Problem p) : std::invalid_argument(p.detail), problem(std::move(p)) {}
    Problem problem;
};

// Thrown by fit::run when a dataset's file is in no data folder.
struct DataNotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a face spells a problem's subject: the field with its value (the
// option and its argument, or "model: m_A=7"), and the model's choices
// (compute::Spelling).
struct Spelling {
    std::string (*subject)(const Problem& problem);
    const compute::Spelling* model;
};

// The one-line message of `problem` in a face's spelling.
std::string message(const Problem& problem, const Spelling& spelling);

// A problem naming `field` (optionally with a value) and its detail.
Problem problem(Field field, std::string detail, std::string value = {}, bool number = false);
Problem model_problem(compute::Field field, std::string detail, std::string value = {}, bool number = false);
// A problem whose detail is the whole message.
Problem unled(Field field, std::string detail);

}  // namespace fit
