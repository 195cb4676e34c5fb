/*
 * Looks parameters up in a vector of values by optional index, with held values as fallback.
 */
#include "qekit/confront/Places.h"

namespace confront {

double value_at(const std::vector<double>& values, const Place& place, double held) {
    // An index past the end also gives held.
    return place && *place < values.size() ? values[*place] : held;
}

std::vector<double> values_at(const std::vector<double>& values, const Places& places, std::vector<double> held) {
    // Entries of held beyond places stay as passed in.
    for (std::size_t i = 0; i < held.size() && i < places.size(); ++i) held[i] = value_at(values, places[i], held[i]);
    return held;
}

bool any_placed(const Places& places) {
    for (const Place& p : places)
        if (p) return true;
    return false;
}

}  // namespace confront
