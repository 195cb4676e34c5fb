/*
 * Produces the coefficients of a z expansion of F_A with their covariance, either from the best
 * values of a fit (fitted_zexp) or from a fit's JSON. Reading passes the file's text to
 * parse_axial_fit, which checks the syntax, the fields, the shape, the covariance and finally the
 * evaluated form factor; later checks rely on the earlier ones. Refused input ends in a ReadError
 * that starts with the source's name. Matrices are flat vectors stored row by row, with entry
 * [i][j] of an N x N one at i * N + j.
 */
#include "qekit/confront/AxialFit.h"

#include <gsl/gsl_eigen.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "qekit/compute/Validate.h"
#include "qekit/model/ZExpansion.h"
#include "qekit/numerics/Gsl.h"

namespace confront {

namespace {

using compute::number_text;
using nlohmann::json;

// Returned rather than thrown, so that callers write "throw problem(...)" and the compiler sees
// that the path ends there.
ReadError problem(const std::string& source, const std::string& what) { return ReadError(source + ": " + what); }

// nlohmann's message without its "[json.exception.parse_error.101] " tag.
std::string json_message(const json::exception& e) {
    std::string m = e.what();
    if (const std::size_t close = m.find("] "); m.rfind("[json.exception", 0) == 0 && close != std::string::npos)
        m = m.substr(close + 2);
    // Line breaks become spaces, so that the message fits on one line.
    std::replace(m.begin(), m.end(), '\n', ' ');
    return m;
}

// A key as a message shows it: cut short, control and non-ASCII bytes as
// '?', so that the message stays one printable line.
std::string printable(const std::string& key) {
    // The cut counts bytes and may split a UTF-8 character; the loop below turns what is left of
    // it into '?' anyway.
    std::string s = key.size() > 40 ? key.substr(0, 40) + "..." : key;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return s;
}

// JSON leaves the meaning of a key repeated in one object open, and
// nlohmann's parser keeps the last value silently: the parser's callback
// refuses the second one, naming the key and the object (a path of keys, an
// array as "[]").
class RepeatedKeyCheck {
public:
    explicit RepeatedKeyCheck(const std::string& source) : source_(source) {}

    // open_ mirrors the nesting at the parser's position: a start pushes, an end pops, so back()
    // is the object whose key has just been read. Returning true tells nlohmann to keep the value.
    bool operator()(int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                open_.push_back({event == json::parse_event_t::array_start, {}, {}});
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!open_.empty()) open_.pop_back();
                break;
            case json::parse_event_t::key:
                if (!open_.empty()) {
                    Container& object = open_.back();
                    object.key = parsed.get<std::string>();
                    // insert gives false for a key already in the set. Each object has its own
                    // set, so {"a": {"x": 1}, "b": {"x": 2}} passes and {"x": 1, "x": 2} is
                    // refused.
                    if (!object.keys.insert(object.key).second) {
                        const std::string where = path();
                        throw problem(source_, "the key \"" + printable(object.key) + "\" appears twice " +
                                                   (where.empty() ? "at the top level" : "in " + where) +
                                                   " (which value holds is not defined)");
                    }
                }
                break;
            case json::parse_event_t::value:
                break;
        }
        return true;
    }

private:
    struct Container {
        bool array;
        std::set<std::string> keys;
        std::string key;  // the object's key being read
    };

    // The enclosing containers of the innermost object, as "axial" or
    // "other_minima[].values".
    std::string path() const {
        // The loop stops before the innermost object, whose key is the repeated one. With the key
        // twice in {"other_minima": [{"values": {...}}]}, it adds "other_minima", "[]" and
        // ".values"; at the top level the path stays empty.
        std::string p;
        for (std::size_t i = 0; i + 1 < open_.size(); ++i)
            p += open_[i].array ? "[]" : (p.empty() ? "" : ".") + printable(open_[i].key);
        // A long path keeps its end, the part nearest the repeated key: three dots and 117
        // characters make 120.
        return p.size() > 120 ? "..." + p.substr(p.size() - 117) : p;
    }

    // Held by reference, so the source string must outlive the parse.
    const std::string& source_;
    std::vector<Container> open_;
};

// The result refers into axial, so the parsed document must stay alive while it is used.
const json& member(const json& axial, const char* name, const std::string& source) {
    const auto it = axial.find(name);
    if (it == axial.end()) throw problem(source, std::string("axial.") + name + " is missing");
    return *it;
}

double finite_number(const json& value, const std::string& where, const std::string& source) {
    if (!value.is_number()) throw problem(source, where + " is " + std::string(value.type_name()) + ", not a number");
    const double x = value.get<double>();
    if (!std::isfinite(x)) throw problem(source, where + " is not a finite number");
    return x;
}

// The covariance's eigenvalues, ascending (GSL's symmetric eigensolver).
std::vector<double> eigenvalues(const std::vector<double>& c, std::size_t n) {
    // The solver overwrites its input, so it gets a copy and c stays as it was.
    const qekit::numerics::Matrix m = qekit::numerics::make_matrix(n, n);
    // The flat index splits into row and column: for n = 3, i = 5 is row 1, column 2.
    for (std::size_t i = 0; i < n * n; ++i) gsl_matrix_set(m.get(), i / n, i % n, c[i]);
    const qekit::numerics::Vector values = qekit::numerics::make_vector(n);
    const std::unique_ptr<gsl_eigen_symm_workspace, void (*)(gsl_eigen_symm_workspace*)> work(gsl_eigen_symm_alloc(n),
                                                                                              gsl_eigen_symm_free);
    if (!work) throw std::bad_alloc();
    const int status = gsl_eigen_symm(m.get(), values.get(), work.get());
    if (status != GSL_SUCCESS) throw std::runtime_error("covariance eigenvalues: " + qekit::numerics::describe(status));
    std::vector<double> out(values->data, values->data + n);
    // GSL returns the eigenvalues in no particular order, while check_covariance takes front() as
    // the smallest and back() as the largest.
    std::sort(out.begin(), out.end());
    return out;
}

// The order of the three tests matters: the square root below needs diagonal entries that are not
// negative, and the eigensolver reads only one triangle of the matrix, so an asymmetry has to be
// found before it runs.
void check_covariance(const std::vector<double>& c, std::size_t n, const std::string& source) {
    for (std::size_t i = 0; i < n; ++i)
        if (c[i * n + i] < 0.0)
            throw problem(source, "axial.covariance is not positive semi-definite: its diagonal entry [" +
                                      std::to_string(i) + "][" + std::to_string(i) +
                                      "] = " + number_text(c[i * n + i]) + " is negative");
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j) {
            // The tolerance is relative to the two standard deviations: variances 4 and 9 give a
            // scale of 6, so the pair may differ by 6 times the tolerance. With a zero variance
            // the two entries must be equal.
            const double scale = std::sqrt(c[i * n + i] * c[j * n + j]);
            if (std::abs(c[i * n + j] - c[j * n + i]) > covariance_asymmetry_tolerance * scale ||
                (scale == 0.0 && c[i * n + j] != c[j * n + i]))
                throw problem(source, "axial.covariance is not symmetric: [" + std::to_string(i) + "][" +
                                          std::to_string(j) + "] = " + number_text(c[i * n + j]) + " but [" +
                                          std::to_string(j) + "][" + std::to_string(i) +
                                          "] = " + number_text(c[j * n + i]));
        }
    const std::vector<double> e = eigenvalues(c, n);
    // Rounding can push a zero eigenvalue slightly below zero, so a negative one is refused only
    // when it is large beside the largest in magnitude.
    const double largest = std::max(std::abs(e.front()), std::abs(e.back()));
    if (e.front() < -covariance_eigenvalue_tolerance * largest)
        throw problem(source, "axial.covariance is not positive semi-definite: its smallest eigenvalue is " +
                                  number_text(e.front()) + " (largest " + number_text(e.back()) + ")");
}

}  // namespace

// a_places[i] is the index in best of the coefficient f.a[i], if that one was fitted. The others
// keep the model's value and get zero rows and columns in the covariance, as fixed numbers without
// an error.
compute::ZexpFit fitted_zexp(const compute::ModelConfig& model, const Places& a_places, const std::vector<double>& best,
                             const std::vector<double>& covariance) {
    compute::ZexpFit f;
    f.shape = model.zexp;
    f.g_A = model.g_A;
    f.a = model.zexp_a;
    const std::size_t n = best.size(), N = f.a.size();
    // Guards the lookups below: a_places may be shorter than the coefficients, hold no place for
    // one, or name an index beyond best.
    const auto fitted = [&](std::size_t i) { return i < a_places.size() && a_places[i] && *a_places[i] < n; };
    for (std::size_t i = 0; i < N; ++i)
        if (fitted(i)) f.a[i] = best[*a_places[i]];
    f.covariance.assign(N * N, 0.0);
    bool finite = covariance.size() == n * n;
    for (std::size_t i = 0; i < N && finite; ++i)
        for (std::size_t j = 0; j < N; ++j)
            if (fitted(i) && fitted(j)) {
                // Picks the coefficients' block out of the covariance of all n parameters: with n
                // = 3 and places 1 and 2, entry [0][1] of the result comes from index 1 * 3 + 2 =
                // 5.
                const double c = covariance[*a_places[i] * n + *a_places[j]];
                finite &= std::isfinite(c);
                f.covariance[i * N + j] = c;
            }
    // One entry that is not finite, or a matrix of the wrong size, drops the whole covariance;
    // empty means there is none. The coefficients are still returned.
    if (!finite) f.covariance.clear();
    return f;
}

compute::ZexpFit parse_axial_fit(const std::string& text, const std::string& source) {
    json doc;
    try {
        doc = json::parse(text, RepeatedKeyCheck(source));
    } catch (const json::exception& e) {
        throw problem(source, "not JSON: " + json_message(e));
    }
    if (!doc.is_object()) throw problem(source, "not a JSON object, as a fit's JSON is");
    const auto found = doc.find("axial");
    if (found == doc.end()) {
        // Both cases are refused; looking for m_A only chooses the message that tells the user
        // which fit is needed instead.
        const auto parameters = doc.find("parameters");
        if (parameters != doc.end() && parameters->is_object() && parameters->contains("m_A"))
            throw problem(source,
                          "a fit of the dipole's m_A, which defines no z expansion of F_A (no \"axial\" object): "
                          "fit the coefficients of a z expansion instead");
        throw problem(source, "no \"axial\" object: not the JSON of a fit of z-expansion coefficients");
    }
    const json& axial = *found;
    if (!axial.is_object()) throw problem(source, "\"axial\" is " + std::string(axial.type_name()) + ", not an object");

    const json& form = member(axial, "form", source);
    if (!form.is_string()) throw problem(source, "axial.form is " + std::string(form.type_name()) + ", not a string");
    if (form.get<std::string>() != "zexp")
        throw problem(source, "axial.form is '" + printable(form.get<std::string>()) + "', not 'zexp' (a z expansion)");

    compute::ZexpFit fit;
    fit.source = source;
    const json& kmax = member(axial, "kmax", source);
    // nlohmann types a number by its spelling: 8 is an integer, 8.0 a float and refused.
    if (!kmax.is_number_integer())
        throw problem(source, "axial.kmax is " + std::string(kmax.type_name()) + ", not an integer");
    const long long k = kmax.get<long long>();
    // This wide bound only makes the cast to int lossless; zexp_problem judges the shape itself
    // further down.
    if (k < -1000 || k > 1000)
        throw problem(source, "axial.kmax: " + std::to_string(k) + " is out of range: it must be at most " +
                                  std::to_string(qekit::zexp_largest_kmax));
    fit.shape.kmax = static_cast<int>(k);
    const json& sum_rules = member(axial, "sum_rules", source);
    if (!sum_rules.is_boolean())
        throw problem(source, "axial.sum_rules is " + std::string(sum_rules.type_name()) + ", not true or false");
    fit.shape.sum_rules = sum_rules.get<bool>();
    fit.shape.t_cut = finite_number(member(axial, "t_cut", source), "axial.t_cut", source);
    fit.shape.t0 = finite_number(member(axial, "t0", source), "axial.t0", source);
    fit.g_A = finite_number(member(axial, "g_A", source), "axial.g_A", source);
    if (const std::string p = compute::magnitude_problem(number_text(fit.g_A), fit.g_A, compute::largest_coupling);
        !p.empty())
        throw problem(source, "axial.g_A: " + p);

    // The array starts at a_1, so a[0] is a_1; a_0 is not read but comes from the completion.
    const json& a = member(axial, "a", source);
    if (!a.is_array()) throw problem(source, "axial.a is " + std::string(a.type_name()) + ", not an array");
    for (std::size_t i = 0; i < a.size(); ++i)
        fit.a.push_back(finite_number(a[i], "axial.a[" + std::to_string(i) + "]", source));
    // The shape's ranges and the number of coefficients, as for any model.
    if (const auto p = compute::zexp_problem(fit.shape, fit.a))
        throw problem(source, std::string("axial.") +
                                  (p->field == compute::Field::zexp_a ? "a" : compute::keyword_of(p->field)) + ": " +
                                  p->detail);

    const std::size_t N = fit.a.size();
    const json& c = member(axial, "covariance", source);
    // The key must be there, but null is allowed and leaves fit.covariance empty.
    if (!c.is_null()) {
        const std::string size = std::to_string(N) + " x " + std::to_string(N) + " for a_1..a_" + std::to_string(N);
        if (!c.is_array() || c.size() != N) throw problem(source, "axial.covariance is not " + size + " (null: none)");
        for (std::size_t i = 0; i < N; ++i) {
            // Each row's length is checked before it is appended, so the flat vector ends with
            // exactly N * N entries, as check_covariance's indexing needs.
            if (!c[i].is_array() || c[i].size() != N)
                throw problem(source, "axial.covariance row " + std::to_string(i) + " is not " + std::to_string(N) +
                                          " numbers (the matrix is " + size + ")");
            for (std::size_t j = 0; j < N; ++j)
                fit.covariance.push_back(finite_number(
                    c[i][j], "axial.covariance[" + std::to_string(i) + "][" + std::to_string(j) + "]", source));
        }
        check_covariance(fit.covariance, N, source);
    }
    // Whatever the expansion's constructor or the tests below throw is caught and rethrown with
    // the source's name in front.
    try {
        // The completion (a_0 and the sum rules' coefficients) must stay
        // finite, and F_A and its error with it, where the model evaluates.
        const qekit::ZExpansion expansion(fit.shape, fit.a, fit.g_A, fit.covariance);
        for (double a_k : expansion.coefficients())
            if (!std::isfinite(a_k)) throw std::runtime_error("its completed coefficients are not finite");
        // Samples both ends of the range from 0 to highest_Q2 and one point between; it does not
        // scan the range.
        for (double Q2 : {0.0, 1.0, compute::highest_Q2})
            if (!std::isfinite(expansion.F_A(Q2)) || !std::isfinite(expansion.F_A_error(Q2)))
                throw std::runtime_error("F_A or its error is not finite at Q2 = " + number_text(Q2) + " GeV^2");
    } catch (const std::exception& e) {
        throw problem(source, std::string("axial: ") + e.what());
    }
    return fit;
}

compute::ZexpFit read_axial_fit(const std::string& path) {
    // A folder opens as a stream on Linux, and reads as empty text.
    std::error_code ec;
    // With ec the call does not throw: a path that does not exist gives false and is reported by
    // the failed open below.
    if (std::filesystem::is_directory(path, ec)) throw problem(path, "a directory, not a fit's JSON file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw problem(path, std::string("cannot read: ") + std::strerror(errno));
    std::ostringstream text;
    // An empty file gives empty text, which parse_axial_fit refuses as not JSON.
    text << in.rdbuf();
    if (in.bad()) throw problem(path, "cannot read");
    return parse_axial_fit(text.str(), path);
}

}  // namespace confront
