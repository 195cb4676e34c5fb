/*
 * Explains in words why an energy in GeV cannot be used; an empty string means it can.
 */
#include "qekit/compute/Validate.h"

#include <sstream>

namespace compute {

std::string energy_problem(const std::string& text, double value, bool allow_zero) {
    // NaN fails both range comparisons, so it needs a message of its own.
    if (std::isnan(value)) return "'" + text + "' is not a number";
    if (allow_zero && value == 0.0) return {};
    if (value >= lowest_energy && value <= highest_energy) return {};
    std::ostringstream msg;
    msg << text << " GeV is out of range: it must be " << (allow_zero ? "0 or " : "") << "from " << lowest_energy
        << " to " << highest_energy << " GeV";
    return msg.str();
}

}  // namespace compute
