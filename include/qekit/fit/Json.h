// Json.h: a fit's result as JSON (nlohmann's), and the text of such a
// document as a fit's JSON file is written: one member of the top object
// per line, each parameter, dataset and other minimum on a line of its own,
// everything else inline; numbers to 10 significant digits, except in the
// "axial" member, whose numbers carry every digit (the shortest decimal that
// reads back as the same double: the expansion is a model input again);
// non-finite numbers as null.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/fit/Result.h"

namespace fit {

using Json = nlohmann::ordered_json;

// {"parameters": {"m_A": {"value", "error", "error_minus", "error_plus",
//  "error_hessian", "lo", "hi", "open_below", "open_above", "pieces"}, ...},
//  "chi2", "ndf", "p_value", "datasets": [{"name", "chi2", "bins", "norm",
//  "published"}], "other_minima": [{"values": {"m_A": ...}, "chi2",
//  "delta_chi2"}], "predictions", "evaluations"}; with a prior also
//  "chi2_data", "chi2_prior", "prior_width", "prior_scale",
//  "prior_effective_width" and "covariance": {"names": [...],
//  "matrix": [[...], ...]}; with Hessian errors only (fit(false)) also
//  "errors": "hessian" (error, error_minus, error_plus null); with
//  quadratic forms also "quadratic_forms": {"datasets", "deviation"}.
Json result_json(const FitResult& result);

// The z expansion a fit found as the "axial" member (confront/AxialFit.h:
// its form, k_max, t_cut, t0, sum rules, g_A, a_1..a_N, the names of those
// fitted and their covariance, null without one).
Json axial_json(const compute::ZexpFit& fit, const std::vector<bool>& fitted);

// The text of `document` in the layout above, ending in a newline.
std::string json_text(const Json& document);

// json_text(result_json(result)).
std::string to_json(const FitResult& result);

}  // namespace fit
