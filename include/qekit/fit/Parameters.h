// Parameters.h: the parameters of a fit by name, each with its start, the
// minimiser's first step and the range it is searched in; any of them may be
// held fixed at a value (the reference fit of a plot holds m_A).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fit {

struct Parameter {
    std::string name;  // "norm" scales every prediction; other names are the model's
    double start;
    double step;    // initial step of the minimiser and of the Hessian's differences
    double lo, hi;  // allowed range
};

class ParameterSet {
public:
    ParameterSet() = default;
    ParameterSet(std::initializer_list<Parameter> parameters);
    explicit ParameterSet(std::vector<Parameter> parameters);

    // std::invalid_argument "fit: NAME is freed twice" for a name already
    // in the set, "fit: NAME starts at ... outside its range ..." for a start
    // outside [lo, hi], an empty range or a step <= 0.
    void add(Parameter parameter);

    // Holds the parameter at `value` (its range is not checked: a reference
    // may lie anywhere the model is defined); release() frees it again.
    // std::invalid_argument for a name not in the set.
    void fix(const std::string& name, double value);
    void release(const std::string& name);

    std::size_t size() const { return all_.size(); }  // fixed ones included
    bool empty() const { return all_.empty(); }
    // Position of `name` among all parameters, or size() when absent.
    std::size_t index(const std::string& name) const;
    // Position of `name` among all parameters; empty when absent.
    std::optional<std::size_t> place(const std::string& name) const;
    bool contains(const std::string& name) const { return place(name).has_value(); }
    const Parameter& operator[](std::size_t i) const { return all_[i]; }
    bool fixed(std::size_t i) const { return fixed_[i]; }

    // The free parameters in order, and their positions among all.
    std::vector<Parameter> free() const;
    std::vector<std::size_t> free_positions() const;
    // Every parameter's value from the free ones' (fixed ones at their value).
    std::vector<double> expand(const std::vector<double>& free_values) const;
    // The free parameters' names and values, in order.
    std::vector<std::pair<std::string, double>> named(const std::vector<double>& free_values) const;

private:
    std::vector<Parameter> all_;
    std::vector<bool> fixed_;
    std::vector<double> value_;  // a fixed parameter's value
};

}  // namespace fit
