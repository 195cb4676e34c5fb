/*
 * Keeps the parameters of a fit in the order they were added, with a fixed flag and a held value
 * for each in vectors that grow together. Callers pass vectors of the free values alone, in that
 * same order, and expand() weaves the held values back in to give the full vector. Names are
 * unique because add() refuses a repeat, so a lookup by name has one answer.
 */
#include "qekit/fit/Parameters.h"

#include <stdexcept>

#include "qekit/confront/FitSetup.h"

namespace fit {

ParameterSet::ParameterSet(std::initializer_list<Parameter> parameters)
    : ParameterSet(std::vector<Parameter>(parameters)) {}

ParameterSet::ParameterSet(std::vector<Parameter> parameters) {
    for (Parameter& p : parameters) add(std::move(p));
}

void ParameterSet::add(Parameter p) {
    using confront::significant;
    if (contains(p.name)) throw std::invalid_argument("fit: " + p.name + " is freed twice");
    // Written as a negated conjunction so that a NaN in a bound, the start or the step fails a
    // comparison and is refused too. A start exactly on lo or hi is accepted.
    if (!(p.lo < p.hi && p.step > 0.0 && p.start >= p.lo && p.start <= p.hi))
        throw std::invalid_argument("fit: " + p.name + " starts at " + significant(p.start, 6) + " outside its range " +
                                    significant(p.lo, 6) + " to " + significant(p.hi, 6) +
                                    " (or the range or step is empty)");
    all_.push_back(std::move(p));
    fixed_.push_back(false);
    value_.push_back(0.0);
}

std::size_t ParameterSet::index(const std::string& name) const {
    for (std::size_t i = 0; i < all_.size(); ++i)
        if (all_[i].name == name) return i;
    // The size, one past the last index, stands for not found; place(), fix() and release() test
    // for it.
    return all_.size();
}

std::optional<std::size_t> ParameterSet::place(const std::string& name) const {
    const std::size_t i = index(name);
    if (i == size()) return std::nullopt;
    return i;
}

void ParameterSet::fix(const std::string& name, double value) {
    const std::size_t i = index(name);
    if (i == size()) throw std::invalid_argument("fit: " + name + " is not a parameter of this fit");
    fixed_[i] = true;
    value_[i] = value;
}

void ParameterSet::release(const std::string& name) {
    const std::size_t i = index(name);
    if (i == size()) throw std::invalid_argument("fit: " + name + " is not a parameter of this fit");
    // The held value stays behind in value_, but expand() does not read it while the flag is off.
    fixed_[i] = false;
}

std::vector<Parameter> ParameterSet::free() const {
    std::vector<Parameter> out;
    for (std::size_t i = 0; i < all_.size(); ++i)
        if (!fixed_[i]) out.push_back(all_[i]);
    return out;
}

std::vector<std::size_t> ParameterSet::free_positions() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < all_.size(); ++i)
        if (!fixed_[i]) out.push_back(i);
    return out;
}

std::vector<double> ParameterSet::expand(const std::vector<double>& free_values) const {
    std::vector<double> all(all_.size());
    std::size_t k = 0;
    // With three parameters and the second held at 2, the free values {1, 3} become {1, 2, 3}. Too
    // few free values make at() throw; surplus ones go unread.
    for (std::size_t i = 0; i < all_.size(); ++i) all[i] = fixed_[i] ? value_[i] : free_values.at(k++);
    return all;
}

std::vector<std::pair<std::string, double>> ParameterSet::named(const std::vector<double>& free_values) const {
    std::vector<std::pair<std::string, double>> out;
    std::size_t k = 0;
    for (std::size_t i = 0; i < all_.size(); ++i)
        if (!fixed_[i]) out.emplace_back(all_[i].name, free_values.at(k++));
    return out;
}

}  // namespace fit
