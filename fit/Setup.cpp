/*
 * Turns the parameter names of a fit request into a ParameterSet with starts, steps and ranges,
 * and builds the terms a fitter compares with data. The set comes first; the place helpers then
 * look up where each name stands in it, and the terms read a vector of values through those
 * places, so places and values must belong to the same set. A bad name or start throws Refused,
 * while a gas parameter the model lacks comes back as a Problem. The terms keep pointers or
 * references to their datasets, which must outlive them and not move.
 */
#include "qekit/fit/Setup.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "qekit/compute/NuclearModels.h"
#include "qekit/confront/Chi2.h"

namespace fit {

namespace {

using confront::FreeChoice;
using confront::significant;

}  // namespace

ParameterSet fit_parameters(const std::vector<std::string>& free, double m_A_start, const rfg::Parameters& gas) {
    ParameterSet parameters;
    for (const std::string& name : free) {
        const FreeChoice* choice = confront::find_free_choice(name);
        // Tested before the general refusal, which would catch the same name but only list the
        // valid ones.
        if (!choice && confront::zexp_coefficient_number(name) > 0)
            throw Refused(problem(Field::free, ": a z-expansion coefficient is a parameter of {zexp} only", name));
        if (!choice)
            throw Refused(problem(Field::free, ": '" + name + "' is not a parameter; the parameters are " +
                                                   confront::free_choice_names()));
        if (parameters.contains(name)) throw Refused(problem(Field::free, " names " + name + " twice"));
        // A name without a branch here, such as norm, starts at 1.0, so a new free choice with
        // another natural start needs its own branch.
        const double start = name == "m_A"     ? m_A_start
                             : name == "kappa" ? gas.kappa
                             : name == "E_B"   ? gas.E_B
                             : name == "p_F"   ? gas.p_F
                             : name == "tem_A" ? gas.tem.A
                             : name == "tem_B" ? gas.tem.B
                                               : 1.0;
        // Used only to say which field a refused start belongs to; names without a branch fall to
        // p_F.
        const compute::Field field = name == "m_A"     ? compute::Field::m_A
                                     : name == "kappa" ? compute::Field::kappa
                                     : name == "E_B"   ? compute::Field::E_B
                                     : name == "tem_A" ? compute::Field::tem_A
                                     : name == "tem_B" ? compute::Field::tem_B
                                                       : compute::Field::p_F;
        // The negated form also refuses a NaN start, for which both comparisons are false; a start
        // exactly on a limit passes.
        if (!(start >= choice->lo && start <= choice->hi))
            throw Refused(model_problem(field,
                                        ": the fit starts " + name + " inside its range " + significant(choice->lo) +
                                            " to " + significant(choice->hi) +
                                            (*choice->unit ? std::string(" ") + choice->unit : std::string()),
                                        significant(start), true));
        parameters.add({name, start, choice->step, choice->lo, choice->hi});
    }
    return parameters;
}

// The length of start sets how many coefficients exist: start[0] is a1, and with four entries a5
// is refused. Only the names in free enter the set.
ParameterSet zexp_fit_parameters(const std::vector<std::string>& free, const std::vector<double>& start) {
    const std::size_t n = start.size();
    ParameterSet parameters;
    for (const std::string& name : free) {
        if (parameters.contains(name)) throw Refused(problem(Field::free, " names " + name + " twice"));
        const int k = confront::zexp_coefficient_number(name);
        if (name == "norm") {
            // Dereferenced without a test, so norm must stay among the free choices.
            const FreeChoice& c = *confront::find_free_choice(name);
            parameters.add({name, 1.0, c.step, c.lo, c.hi});
        } else if (name == "m_A") {
            throw Refused(problem(Field::free, ": m_A is not a parameter of {zexp}"));
        } else if (k < 1 || static_cast<std::size_t>(k) > n) {
            throw Refused(problem(Field::free, ": '" + name +
                                                   "' is not a parameter of this {zexp}; its parameters are a1..a" +
                                                   std::to_string(n) + " and norm"));
        } else {
            // Here 1 <= k <= n holds, so k - 1 cannot wrap below zero: a4 reads start[3].
            const double a = start[static_cast<std::size_t>(k - 1)];
            if (!(std::fabs(a) <= confront::zexp_coefficient_range))
                throw Refused(model_problem(compute::Field::zexp_a,
                                            ": the fit starts a_" + std::to_string(k) + " = " + significant(a) +
                                                " inside its range -" + significant(confront::zexp_coefficient_range) +
                                                " to " + significant(confront::zexp_coefficient_range)));
            parameters.add({name, a, confront::zexp_coefficient_step, -confront::zexp_coefficient_range,
                            confront::zexp_coefficient_range});
        }
    }
    return parameters;
}

confront::Places zexp_places(const ParameterSet& parameters, std::size_t n) {
    confront::Places places(n);
    // Coefficients count from 1 and the vector from 0, so places[0] belongs to a1. A place can be
    // empty, which zexp_fit_term tests for.
    for (std::size_t i = 0; i < n; ++i) places[i] = parameters.place("a" + std::to_string(i + 1));
    return places;
}

confront::GasIndex gas_indices(const ParameterSet& parameters) {
    // Matched by position and all of one type, so a swapped pair would still compile and send
    // values to the wrong parameter.
    return {parameters.place("p_F"), parameters.place("E_B"), parameters.place("kappa"), parameters.place("tem_A"),
            parameters.place("tem_B")};
}

// Reports the first mismatch in the order of the set, or nullopt when the model has every gas
// parameter that is free; dataset only words the message.
std::optional<Problem> gas_free_mismatch(const compute::ModelConfig& config, const ParameterSet& parameters,
                                         const std::string& dataset) {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (confront::is_gas_parameter(parameters[i].name) &&
            !compute::has_nucleus_parameter(config, parameters[i].name)) {
            // rfind from position 0 is a prefix test. With a Fermi gas in place, a missing tem_
            // parameter needs {tem} rather than another nuclear model.
            if (config.fermi_gas() && parameters[i].name.rfind("tem_", 0) == 0)
                return problem(Field::free, ": a parameter of the transverse enhancement; give {tem}",
                               parameters[i].name);
            return problem(Field::free,
                           ": a parameter of the Fermi gas ({gas}); " + dataset +
                               " is fitted with nuclear correction " + config.nuclear,
                           parameters[i].name);
        }
    return std::nullopt;
}

DatasetTerm zexp_fit_term(const confront::Dataset* dataset, const Elastic& base, int isign,
                          const confront::Places& a_places) {
    // F_A is linear in the coefficients and the cross section at most quadratic in F_A, so the
    // prediction is quadratic in the free ones. Fixed coefficients have no place and are left out.
    std::vector<std::size_t> quadratic_in;
    for (const confront::Place& p : a_places)
        if (p) quadratic_in.push_back(*p);
    return {dataset, confront::free_nucleon_zexp_at(base, isign, a_places), quadratic_in};
}

ConstraintTerm axial_constraint(const confront::FormFactorDataset& dataset, confront::AxialRatioAt model) {
    const confront::FormFactorPoints& p = dataset.points;
    // Built once and shared, so the covariance is not set up again at each chi2 call and copies of
    // the lambda use the same object.
    const auto weigh = std::make_shared<confront::CovarianceChi2>(p.covariance);
    ConstraintTerm term;
    term.name = dataset.info->name;
    term.points = static_cast<int>(p.q2.size());
    term.published = dataset.info->published;
    // Capturing p by reference binds to dataset.points itself, not to the local name, so it stays
    // valid after the return for as long as the dataset stays where it is.
    term.chi2 = [weigh, model, &p](const std::vector<double>& values) {
        return (*weigh)(p.value, model(values, p.q2));
    };
    term.prediction = [model, &p](const std::vector<double>& values) { return model(values, p.q2); };
    return term;
}

}  // namespace fit
