// Places.h: where a fit's parameter sits among the fit's values, when it is
// fitted at all.  A model of the fit reads m_A, or a z expansion's free
// coefficients a_1..a_N, from the values at their places; a parameter
// without a place is not fitted and keeps the model's own value.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace confront {

// The position among the fit's values (in the order of its parameters);
// empty: not fitted.
using Place = std::optional<std::size_t>;

// The places of a_1..a_N of a z expansion, one per free coefficient.
using Places = std::vector<Place>;

// values[*place] for a place inside the values; `held` for no place, or for
// a place past the values (a caller passing fewer values than the fit has).
double value_at(const std::vector<double>& values, const Place& place, double held);

// `held` (a_1..a_N of the model) with a_i = value_at(values, places[i], a_i)
// for each i that has an entry in `places`.
std::vector<double> values_at(const std::vector<double>& values, const Places& places, std::vector<double> held);

// Whether any of `places` is a place: some coefficient is fitted.
bool any_placed(const Places& places);

}  // namespace confront
