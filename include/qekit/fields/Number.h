// Number.h: accepted intervals of numbers, and numbers written as a user
// would type them, with the one wording of a number refused.
#pragma once

#include <cmath>
#include <string>

namespace fields {

enum class Bound { above, at_least };

// An interval of accepted numbers: above (or at least) lo, at most hi
// (HUGE_VAL: no upper end).
struct Range {
    double lo;
    Bound bound;
    double hi = HUGE_VAL;
};

// Whether x lies in range (a NaN or an infinity never does).
bool within(double x, const Range& range);

// The shortest text that reads back as value ("1.05", "-1", "1e-08", "nan"):
// a number as a user would have typed it.
std::string number_text(double value);

// Parses a number in decimal notation; false when text is not one.
bool parse_number(const std::string& text, double& value);

// The problem with `value` (typed as `text`), empty when there is none:
// "5 is out of range: it must be above 0 and at most 1".
std::string range_problem(const std::string& text, double value, const Range& range);
// A finite number with |x| <= limit: "... it must lie between -100 and 100".
std::string magnitude_problem(const std::string& text, double value, double limit);

}  // namespace fields
