/*
 * Turns fit results into JSON text in two steps: result_json and axial_json build documents in
 * memory, and json_text lays a document out. The layout is written by hand so that long lists get
 * one entry a line while everything else stays on a single line. Numbers that are not finite come
 * out as null, and the others are rounded except under the key "axial", which keeps every digit.
 * to_json runs both steps for one fit result.
 */
#include "qekit/fit/Json.h"

#include <cmath>
#include <limits>

#include "qekit/compute/Validate.h"
#include "qekit/confront/FitSetup.h"

namespace fit {

namespace {

// A double as a JSON number; NaN stays NaN (written as null).
Json number(double x) { return Json(x); }

// A member's value on one line.  `exact`: every digit of its numbers.
std::string inline_text(const Json& v, bool exact) {
    switch (v.type()) {
        case Json::value_t::object: {
            std::string s = "{";
            bool first = true;
            for (const auto& [key, value] : v.items()) {
                // Dumping the key as a JSON string adds the quotes and escapes special characters.
                s += (first ? "" : ", ") + Json(key).dump() + ": " + inline_text(value, exact);
                first = false;
            }
            return s + "}";
        }
        case Json::value_t::array: {
            std::string s = "[";
            for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + inline_text(v[i], exact);
            return s + "]";
        }
        case Json::value_t::number_float: {
            const double x = v.get<double>();
            // JSON has no NaN or infinity, so both are written as null.
            if (!std::isfinite(x)) return "null";
            return exact ? compute::number_text(x) : confront::significant(x, 10);
        }
        // Integers, booleans, strings and null need no rounding, so the library writes them.
        default:
            return v.dump();
    }
}

// A top member's value: parameters, datasets and other minima one a line.
std::string member_text(const std::string& key, const Json& v) {
    const bool broken = key == "parameters" || key == "datasets" || key == "other_minima";
    // An empty list stays on the member's own line as [] or {}.
    if (!broken || v.empty()) return inline_text(v, key == "axial");
    std::string s = v.is_object() ? "{" : "[";
    bool first = true;
    for (const auto& [k, value] : v.items()) {
        // For an array, items() gives the index as k, so the key is written for objects only.
        // Entries are indented by four spaces, inside the two that json_text gives the member.
        s += std::string(first ? "\n" : ",\n") + "    " + (v.is_object() ? Json(k).dump() + ": " : "") +
             inline_text(value, false);
        first = false;
    }
    return s + "\n  " + (v.is_object() ? "}" : "]");
}

}  // namespace

Json axial_json(const compute::ZexpFit& fit, const std::vector<bool>& fitted) {
    Json a = Json::array(), names = Json::array();
    for (double x : fit.a) a.push_back(x);
    // Coefficients are named from 1: fitted = {true, false, true} gives a1 and a3.
    for (std::size_t i = 0; i < fitted.size(); ++i)
        if (fitted[i]) names.push_back("a" + std::to_string(i + 1));
    Json o = {{"form", "zexp"},
              {"kmax", fit.shape.kmax},
              {"t_cut", fit.shape.t_cut},
              {"t0", fit.shape.t0},
              {"sum_rules", fit.shape.sum_rules},
              {"g_A", fit.g_A},
              {"a", a},
              {"fitted", names}};
    const std::size_t N = fit.a.size();
    // The covariance must hold N by N numbers to be written. N == 0 is tested separately because
    // an empty matrix would pass the size test, 0 being 0 * 0.
    if (fit.covariance.size() != N * N || N == 0) {
        o["covariance"] = nullptr;
        return o;
    }
    Json rows = Json::array();
    for (std::size_t i = 0; i < N; ++i) {
        Json row = Json::array();
        // Stored row by row: with N = 4, row 1 and column 2 are element 6.
        for (std::size_t j = 0; j < N; ++j) row.push_back(fit.covariance[i * N + j]);
        rows.push_back(row);
    }
    o["covariance"] = rows;
    return o;
}

Json result_json(const FitResult& r) {
    Json o;
    // This reference, like datasets and others below, is used only until the next member is added
    // to o, so it does not depend on o keeping its members in place.
    Json& parameters = o["parameters"] = Json::object();
    for (std::size_t i = 0; i < r.parameters.size(); ++i) {
        const ParameterResult& p = r.parameters[i];
        // pieces: counted on the scan, which is of one parameter: null for the others.
        parameters[p.name] = {{"value", number(p.value)},
                              {"error", number(p.error)},
                              {"error_minus", number(p.error_minus)},
                              {"error_plus", number(p.error_plus)},
                              {"error_hessian", number(p.error_hessian)},
                              {"lo", number(p.lo)},
                              {"hi", number(p.hi)},
                              {"open_below", p.open_below},
                              {"open_above", p.open_above},
                              {"pieces", i == r.scanned ? Json(p.pieces) : Json(nullptr)}};
    }
    o["chi2"] = number(r.chi2);
    o["ndf"] = r.ndf;
    o["p_value"] = number(r.p_value);
    Json& datasets = o["datasets"] = Json::array();
    for (const TermResult& t : r.terms)
        datasets.push_back({{"name", t.dataset},
                            {"chi2", number(t.chi2)},
                            {"bins", t.bins},
                            {"norm", number(t.norm)},
                            {"published", t.published}});
    Json& others = o["other_minima"] = Json::array();
    for (const OtherMinimum& m : r.other_minima) {
        Json values = Json::object();
        // The values follow the order of r.parameters, which supplies their names; the double
        // bound stops at the shorter of the two.
        for (std::size_t i = 0; i < m.values.size() && i < r.parameters.size(); ++i)
            values[r.parameters[i].name] = number(m.values[i]);
        others.push_back({{"values", values}, {"chi2", number(m.chi2)}, {"delta_chi2", number(m.delta_chi2)}});
    }
    o["predictions"] = r.predictions;
    // A negative count means that not every dataset counts its evaluations, and is written as
    // null.
    o["evaluations"] = r.evaluations < 0 ? Json(nullptr) : Json(r.evaluations);
    // The split of chi2 and the covariance matrix appear only for a fit with a prior, so readers
    // must not expect these members otherwise.
    if (r.prior_used) {
        o["chi2_data"] = number(r.data_chi2);
        o["chi2_prior"] = number(r.prior_chi2);
        o["prior_width"] = number(r.prior_width);
        o["prior_scale"] = r.prior_scale;
        o["prior_effective_width"] = number(r.prior_effective_width);
        const std::size_t n = r.parameters.size();
        Json names = Json::array(), matrix = Json::array();
        for (std::size_t i = 0; i < n; ++i) {
            names.push_back(r.parameters[i].name);
            Json row = Json::array();
            // An element beyond the end of the stored covariance becomes NaN, and so null, which
            // keeps the matrix n by n even when the covariance is empty.
            for (std::size_t j = 0; j < n; ++j)
                row.push_back(number(i * n + j < r.covariance.size() ? r.covariance[i * n + j]
                                                                     : std::numeric_limits<double>::quiet_NaN()));
            matrix.push_back(row);
        }
        o["covariance"] = {{"names", names}, {"matrix", matrix}};
    }
    // Present only when the profile errors were skipped; error, error_minus and error_plus are
    // then null and error_hessian is the one to read.
    if (!r.profile_errors) o["errors"] = "hessian";
    if (r.quadratic_terms > 0)
        o["quadratic_forms"] = {{"datasets", r.quadratic_terms}, {"deviation", number(r.quadratic_deviation)}};
    return o;
}

// document must be an object, since the outer braces are written whatever it holds. Each member
// starts a line, with the comma put before the line break of the next one so that none trails the
// last.
std::string json_text(const Json& document) {
    std::string s = "{";
    bool first = true;
    for (const auto& [key, value] : document.items()) {
        s += std::string(first ? "\n" : ",\n") + "  " + Json(key).dump() + ": " + member_text(key, value);
        first = false;
    }
    return s + "\n}\n";
}

std::string to_json(const FitResult& result) { return json_text(result_json(result)); }

}  // namespace fit
