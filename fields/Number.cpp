/*
 * Converts numbers to and from text and words the complaint about a value outside its limits. An
 * empty string from either problem function means that the value is accepted.
 */
#include "qekit/fields/Number.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

namespace fields {

bool within(double x, const Range& range) {
    // The lower end alone can be open: with lo = 0, Bound::above refuses 0 and Bound::at_least
    // takes it. NaN fails either comparison.
    const bool low_ok = range.bound == Bound::above ? x > range.lo : x >= range.lo;
    return low_ok && x <= range.hi && !std::isinf(x);
}

std::string number_text(double value) {
    char buffer[32];
    // Gives the shortest text that reads back as the same double, at most 24 characters; to_chars
    // writes no terminator, so r.ptr marks the end.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

bool parse_number(const std::string& text, double& value) {
    char* end = nullptr;
    // value is overwritten even when the text is refused.
    value = std::strtod(text.c_str(), &end);
    // Decimal notation only: strtod would also take hexadecimal ("0x10").
    return !text.empty() && end != text.c_str() && *end == '\0' && !std::isnan(value) &&
           text.find_first_of("xX") == std::string::npos;
}

std::string range_problem(const std::string& text, double value, const Range& range) {
    if (std::isnan(value)) return "'" + text + "' is not a number";
    if (within(value, range)) return {};
    std::ostringstream msg;
    msg << text << " is out of range: it must be " << (range.bound == Bound::above ? "above " : "at least ")
        << range.lo;
    // An infinite hi means that there is no upper limit to name.
    if (range.hi != HUGE_VAL) msg << " and at most " << range.hi;
    return msg.str();
}

std::string magnitude_problem(const std::string& text, double value, double limit) {
    if (!std::isfinite(value)) return "'" + text + "' is not a finite number";
    if (std::abs(value) <= limit) return {};
    std::ostringstream msg;
    msg << text << " is out of range: it must lie between " << -limit << " and " << limit;
    return msg.str();
}

}  // namespace fields
