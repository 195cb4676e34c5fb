// Confront.cpp: the shipped neutrino datasets (confront/Datasets.h) and
// fits of the model to them (confront/Fit.h), for qekit.datasets,
// qekit.load_dataset and qekit.fit, which wrap the plain results in
// dataclasses.
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Arrays.h"
#include "Bindings.h"
#include "Checks.h"
#include "ModelBinding.h"
#include "qekit/compute/Config.h"
#include "qekit/compute/Validate.h"
#include "qekit/confront/AxialConstraint.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/datapath/DataPath.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Setup.h"

namespace qekit_python {

namespace {

using namespace pybind11::literals;

const char* observable_name(confront::Observable o) {
    return o == confront::Observable::event_rate ? "event_rate" : "flux_averaged";
}

const char* comparison_name(confront::Comparison c) {
    switch (c) {
        case confront::Comparison::poisson_shape:
            return "poisson_shape";
        case confront::Comparison::diagonal_with_pull:
            return "diagonal_with_pull";
        case confront::Comparison::covariance:
            return "covariance";
    }
    return "";
}

std::vector<double> best_of(const fit::FitResult& result) {
    std::vector<double> best;
    for (const fit::ParameterResult& p : result.parameters) best.push_back(p.value);
    return best;
}

DoubleArray to_array(const std::vector<double>& values) {
    DoubleArray a(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

py::dict info_dict(const confront::DatasetInfo& info) {
    return py::dict("name"_a = info.name, "title"_a = info.title, "reference"_a = info.reference,
                    "target"_a = info.target, "observable"_a = observable_name(info.observable),
                    "comparison"_a = comparison_name(info.comparison), "antineutrino"_a = info.isign > 0,
                    "default_nuclear"_a = info.default_nuclear, "normalisation_error"_a = info.normalisation_error,
                    "published"_a = info.published, "folder"_a = confront::dataset_folder(info),
                    "notes"_a = info.notes);
}

py::list dataset_list() {
    py::list list;
    for (const confront::DatasetInfo& info : confront::datasets()) list.append(info_dict(info));
    return list;
}

// The dataset `name` from the first data folder that holds it, restricted to
// q2_lo <= Q2 <= q2_hi; the messages of qe_tables fit.
confront::Dataset load(const std::string& name, double q2_lo, double q2_hi, bool for_fit = false) {
    const confront::DatasetInfo* info = confront::find_dataset(name);
    if (!info && confront::find_form_factor_dataset(name))
        throw_value_error("'" + name +
                          "' holds F_A/g_A, not a neutrino measurement: qekit.fit takes it, load_dataset does not");
    if (!info) throw_value_error("'" + name + "' is not a dataset; the datasets are " + confront::dataset_names());
    check_range("q2min", q2_lo, compute::q2_low_range);
    check_range("q2max", q2_hi, compute::q2_high_range);
    const std::string relative = confront::dataset_folder(*info) + "/" + info->data_file;
    const std::string data_path = qekit::find_data(relative);
    if (data_path.empty()) {
        PyErr_SetString(PyExc_OSError,
                        ("cannot find dataset " + name + ": " + qekit::not_found_message(relative)).c_str());
        throw py::error_already_set();
    }
    try {
        const confront::Dataset d = confront::load_dataset(*info, data_path.substr(0, data_path.rfind('/')));
        return for_fit ? confront::fit_selection(d, q2_lo, q2_hi, compute::highest_Q2)
                       : confront::restrict_q2(d, q2_lo, q2_hi);
    } catch (const confront::ReadError& e) {
        throw_value_error(e.what());
    } catch (const std::invalid_argument& e) {
        throw_value_error(e.what());
    }
}

// The form-factor dataset `name` from the first data folder that holds it;
// every point inside q2_lo <= Q2 <= q2_hi (the rule of qe_tables fit).
confront::FormFactorDataset load_form_factor(const confront::FormFactorDatasetInfo& info, double q2_lo, double q2_hi) {
    check_range("q2min", q2_lo, compute::q2_low_range);
    check_range("q2max", q2_hi, compute::q2_high_range);
    const std::string relative = confront::dataset_folder(info) + "/" + info.file;
    const std::string data_path = qekit::find_data(relative);
    if (data_path.empty()) {
        PyErr_SetString(PyExc_OSError,
                        ("cannot find dataset " + info.name + ": " + qekit::not_found_message(relative)).c_str());
        throw py::error_already_set();
    }
    confront::FormFactorDataset d;
    try {
        d = confront::load_form_factor_dataset(info, data_path.substr(0, data_path.rfind('/')));
    } catch (const confront::ReadError& e) {
        throw_value_error(e.what());
    }
    try {
        confront::check_q2_window(d, q2_lo, q2_hi);
    } catch (const std::invalid_argument& e) {
        std::string message = e.what();
        for (const auto& [option, keyword] : {std::pair<std::string, std::string>{"--q2min ", "q2min="},
                                              std::pair<std::string, std::string>{"--q2max ", "q2max="}})
            if (message.rfind(option, 0) == 0) message = keyword + message.substr(option.size());
        throw_value_error(message);
    }
    return d;
}

py::dict form_factor_dict(const confront::FormFactorDataset& d) {
    const auto n = static_cast<py::ssize_t>(d.points.covariance.n);
    DoubleArray c({n, n});
    std::copy(d.points.covariance.a.begin(), d.points.covariance.a.end(), c.mutable_data());
    return py::dict("name"_a = d.info->name, "title"_a = d.info->title, "reference"_a = d.info->reference,
                    "published"_a = d.info->published, "folder"_a = confront::dataset_folder(*d.info),
                    "Q2"_a = to_array(d.points.q2), "value"_a = to_array(d.points.value), "covariance"_a = c);
}

// The fit set-up's message about the beam or the lepton, with the Model's
// keywords for the command line's options: "--lepton tau: ..." becomes
// "model: lepton='tau': ...", "--ml 100: ..." "model: m_l=100: ...",
// "--antineutrino ..." "model: antineutrino=True ...".
std::string model_keywords(const std::string& message) {
    const std::size_t colon = message.find(':');
    if (message.rfind("--lepton ", 0) == 0 && colon != std::string::npos)
        return "model: lepton='" + message.substr(9, colon - 9) + "'" + message.substr(colon);
    if (message.rfind("--ml ", 0) == 0 && colon != std::string::npos)
        return "model: m_l=" + message.substr(5, colon - 5) + message.substr(colon);
    if (message.rfind("--antineutrino ", 0) == 0) return "model: antineutrino=True " + message.substr(15);
    return message;
}

py::dict dataset_dict(const confront::Dataset& d) {
    py::dict flux("e_lo"_a = py::list(), "e_hi"_a = py::list());
    std::vector<double> e_lo, e_hi, phi_lo, phi_hi;
    for (const confront::FluxSegment& s : d.flux.segments) {
        e_lo.push_back(s.e_lo);
        e_hi.push_back(s.e_hi);
        phi_lo.push_back(s.phi_lo);
        phi_hi.push_back(s.phi_hi);
    }
    py::object covariance = py::none();
    if (d.covariance.n > 0) {
        const auto n = static_cast<py::ssize_t>(d.covariance.n);
        DoubleArray c({n, n});
        std::copy(d.covariance.a.begin(), d.covariance.a.end(), c.mutable_data());
        covariance = c;
    }
    py::dict out("info"_a = info_dict(*d.info), "Q2_lo"_a = to_array(d.data.lo), "Q2_hi"_a = to_array(d.data.hi),
                 "value"_a = to_array(d.data.value),
                 "error"_a = d.data.error.empty() ? py::object(py::none()) : py::object(to_array(d.data.error)),
                 "covariance"_a = covariance,
                 "flux"_a = py::dict("e_lo"_a = to_array(e_lo), "e_hi"_a = to_array(e_hi),
                                     "phi_lo"_a = to_array(phi_lo), "phi_hi"_a = to_array(phi_hi)));
    // A table in T_mu and cos(theta_mu) (only a fit's): its cells, no Q2 bins.
    if (d.cells.size() > 0) {
        const confront::CellTable& c = d.cells;
        out["cells"] = py::dict("cos_lo"_a = to_array(c.cos_lo), "cos_hi"_a = to_array(c.cos_hi),
                                "T_lo"_a = to_array(c.t_lo), "T_hi"_a = to_array(c.t_hi));
        out["value"] = to_array(c.value);
        out["error"] = to_array(c.error);
    }
    return out;
}

// The datasets fitted together, with qe_tables fit's rule for the model
// (confront/FitSetup.h): the model's form factors, g_A, axial form factor
// and start m_A (the testkit configuration without a model); each dataset's
// nuclear correction unless `nuclear` names one; the muon and the beam of
// the dataset.  A model that names a lepton other than the muon or the
// antineutrino is refused, as --lepton and --antineutrino are; so is one
// whose nuclear correction is not the default, which a fit takes from
// `nuclear` instead.  The relativistic Fermi gas (a model with
// nuclear='rfg', its p_F, E_B and kappa, or nuclear='rfg' with carbon's) is
// fitted to the datasets binned in Q2_QE and to MiniBooNE's cells in T_mu
// and cos(theta_mu), as qe_tables fit --nuclear rfg.
py::dict fit(py::handle dataset_names, py::handle free_names, py::handle model, py::handle nuclear_name,
             py::handle q2min, py::handle q2max, py::handle rtol_number, py::handle prior_width_number,
             py::handle prior_scale_name, py::handle errors_name) {
    // Each argument of the kind it must be (TypeError), then the values as
    // qe_tables fit checks its options (ValueError).
    const std::vector<std::string> names = text_list(dataset_names, "datasets");
    const std::vector<std::string> free = text_list(free_names, "free");
    const compute::ModelConfig* given = model.is_none() ? nullptr : &config_of(model, "a qekit.Model or None");
    const std::optional<std::string> nuclear = optional_text(nuclear_name, "nuclear");
    const double q2_lo = number_in(q2min, "q2min", compute::q2_low_range);
    const double q2_hi = number_in(q2max, "q2max", compute::q2_high_range);
    const double rtol = number_in(rtol_number, "rtol", compute::fit_rtol_range);
    const std::optional<double> prior_width = optional_real_number(prior_width_number, "prior_width");
    const std::optional<std::string> prior_scale = optional_text(prior_scale_name, "prior_scale");
    const std::string errors = text(errors_name, "errors");
    if (errors != "profile" && errors != "hessian")
        throw_value_error("errors: '" + errors + "' is not a choice; the choices are 'profile' and 'hessian'");
    if (names.empty()) throw_value_error("datasets: name at least one of " + confront::dataset_names());
    // No model: the default preset's (each dataset's nuclear correction and
    // lepton still its own).
    const compute::ModelConfig base = given ? *given : compute::config_of(compute::ModelRequest{});
    confront::ModelChoice choice;
    if (nuclear) {
        if (const std::string message = compute::check_name(compute::nuclear_names(), *nuclear); !message.empty())
            throw_value_error("nuclear: " + message);
        choice.nuclear = *nuclear;
    }
    if (given && given->fermi_gas()) {
        // The gas's p_F, E_B and kappa are the Model's: nuclear='rfg' there
        // is the fit's nuclear model for every dataset.
        if (nuclear && *nuclear != "rfg")
            throw_value_error("nuclear: '" + *nuclear + "' contradicts the model's nuclear='rfg'");
        choice.nuclear = "rfg";
    }
    if (given) {
        if (given->nuclear != compute::find_model_preset(given->preset)->nuclear && !given->fermi_gas())
            throw_value_error("model: nuclear='" + given->nuclear +
                              "' is not how a fit takes its nuclear correction: give qekit.fit(..., nuclear='" +
                              given->nuclear + "') (None: each dataset's own)");
        if (!given->lepton.empty())
            choice.lepton = given->lepton;
        else if (given->m_l != 0.0)
            choice.m_l = given->m_l;
        choice.antineutrino = given->isign > 0;
    }
    const bool zexp = base.general_zexp();
    if (prior_width && !zexp) throw_value_error("prior_width applies to fits of axial='zexp' coefficients only");
    const double width = prior_width ? *prior_width : 5.0;  // qe_tables fit --prior-width
    check_range("prior_width", width, compute::prior_width_range);
    if (prior_scale && !zexp) throw_value_error("prior_scale applies to fits of axial='zexp' coefficients only");
    const std::string scale_name = prior_scale ? *prior_scale : "one";  // qe_tables fit --prior-scale
    confront::PriorScale scale = confront::PriorScale::one;
    try {
        scale = confront::prior_scale_of(scale_name);
    } catch (const std::invalid_argument& e) {
        throw_value_error(std::string("prior_scale: ") + e.what());
    }
    fit::ParameterSet parameters;
    try {
        parameters = zexp ? fit::zexp_fit_parameters(free, base.zexp_a) : fit::fit_parameters(free, base.m_A, base.gas);
    } catch (const std::invalid_argument& e) {
        throw_value_error(keyword_message(e.what()));
    }
    const std::size_t m_A_index = parameters.index("m_A");
    const confront::GasIndex gas_index = fit::gas_indices(parameters);
    std::vector<std::size_t> a_index;
    bool coefficients_free = false;
    if (zexp) {
        a_index = fit::zexp_indices(parameters, base.zexp_a.size());
        for (std::size_t i : a_index) coefficients_free |= i < parameters.size();
    }

    // The datasets live as long as the fitter that points at them.
    auto datasets = std::make_shared<std::vector<confront::Dataset>>();
    datasets->reserve(names.size());
    auto form_factor_data = std::make_shared<std::vector<confront::FormFactorDataset>>();
    form_factor_data->reserve(names.size());
    std::vector<fit::DatasetTerm> terms;
    std::vector<fit::ConstraintTerm> constraints;
    std::vector<confront::DatasetModel> models;
    for (const std::string& name : names) {
        for (const confront::Dataset& d : *datasets)
            if (d.info->name == name)
                throw_value_error("fit: " + name + " is named twice (its bins would count twice)");
        if (const confront::FormFactorDatasetInfo* ff = confront::find_form_factor_dataset(name)) {
            for (const confront::FormFactorDataset& d : *form_factor_data)
                if (d.info == ff) throw_value_error("fit: " + name + " is named twice (its points would count twice)");
            form_factor_data->push_back(load_form_factor(*ff, q2_lo, q2_hi));
            try {
                constraints.push_back(
                    fit::axial_constraint(form_factor_data->back(),
                                          confront::free_nucleon_axial_at(base.make_elastic(), m_A_index, a_index)));
            } catch (const std::invalid_argument& e) {
                throw_value_error(e.what());
            }
            continue;
        }
        const confront::DatasetInfo* info = confront::find_dataset(name);
        if (info) {
            try {
                models.push_back(confront::dataset_model(*info, choice));
            } catch (const std::invalid_argument& e) {
                throw_value_error(model_keywords(e.what()));
            }
        }
        datasets->push_back(load(name, q2_lo, q2_hi, true));
        // One kind of rows per fit, as qe_tables fit: Q2 bins or muon cells.
        const bool cells = datasets->back().info->variable == confront::BinVariable::muon_cells;
        for (const confront::Dataset& d : *datasets)
            if ((d.info->variable == confront::BinVariable::muon_cells) != cells)
                throw_value_error("fit: " + name + " and " + d.info->name +
                                  " cannot be fitted together: one is a table in T_mu and cos(theta_mu), the other "
                                  "is binned in Q2");
        if (datasets->back().data.size() == 0 && datasets->back().cells.size() == 0)
            throw_value_error("q2min/q2max leave no bin of " + name);
        const compute::ModelConfig config = confront::fit_config(base, models.back());
        if (const std::string mismatch = confront::fermi_gas_mismatch(config, *datasets->back().info);
            !mismatch.empty())
            throw_value_error("nuclear: " + mismatch.substr(mismatch.find(':') + 2));
        if (const std::string refusal = fit::gas_free_mismatch(config, parameters, name); !refusal.empty())
            throw_value_error(keyword_message(refusal));
        if (coefficients_free && config.fermi_gas())
            throw_value_error("free: the z-expansion coefficients are fitted with the free nucleon only (" + name +
                              " takes nuclear='rfg')");
        try {
            if (coefficients_free)
                terms.push_back(fit::zexp_fit_term(&datasets->back(), config.make_elastic(), config.isign, a_index));
            else
                terms.push_back(
                    {&datasets->back(), confront::dataset_fit_model(config, datasets->back(), m_A_index, gas_index)});
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(e.what());
        }
    }
    confront::PredictOptions options;
    options.rtol = rtol;
    fit::FitResult result;
    confront::ZexpDerived derived;
    std::string failure;
    bool refused = false;
    // An exception a signal handler raised (KeyboardInterrupt for Ctrl-C),
    // fetched while the fit ran and raised once it has stopped.
    PyObject *signal_type = nullptr, *signal_value = nullptr, *signal_trace = nullptr;
    {
        py::gil_scoped_release release;
        try {
            fit::Fitter fitter(terms, parameters, options, constraints);
            fitter.set_interrupted([&] {
                py::gil_scoped_acquire acquire;
                if (PyErr_CheckSignals() == 0) return false;
                PyErr_Fetch(&signal_type, &signal_value, &signal_trace);
                return true;
            });
            if (coefficients_free) {
                const confront::ZexpFitPrior prior = confront::zexp_fit_prior(base, a_index, width, scale);
                fitter.set_prior({prior.penalty, prior.width, scale_name, prior.effective});
            }
            result = fitter.fit(errors == "profile");
            if (coefficients_free)
                derived = confront::zexp_fit_derived(base, a_index, best_of(result), result.covariance);
        } catch (const fit::FitInterrupted&) {
        } catch (const std::invalid_argument& e) {
            failure = e.what();
            refused = true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (signal_type) {
        PyErr_Restore(signal_type, signal_value, signal_trace);
        throw py::error_already_set();
    }
    if (refused) throw_value_error(failure);
    if (!failure.empty()) throw std::runtime_error(failure);

    py::list parameter_list, term_list, other_list;
    for (const fit::ParameterResult& p : result.parameters)
        parameter_list.append(
            py::dict("name"_a = p.name, "value"_a = p.value, "error"_a = p.error, "error_minus"_a = p.error_minus,
                     "error_plus"_a = p.error_plus, "error_hessian"_a = p.error_hessian, "lo"_a = p.lo, "hi"_a = p.hi,
                     "open_below"_a = p.open_below, "open_above"_a = p.open_above, "pieces"_a = p.pieces));
    for (std::size_t t = 0; t < result.terms.size(); ++t) {
        const fit::TermResult& r = result.terms[t];
        if (t >= datasets->size()) {
            term_list.append(py::dict("form_factor"_a = form_factor_dict((*form_factor_data)[t - datasets->size()]),
                                      "chi2"_a = r.chi2, "bins"_a = r.bins, "norm"_a = r.norm,
                                      "prediction"_a = to_array(r.prediction), "nuclear"_a = ""));
            continue;
        }
        term_list.append(py::dict("dataset"_a = dataset_dict((*datasets)[t]), "chi2"_a = r.chi2, "bins"_a = r.bins,
                                  "norm"_a = r.norm, "prediction"_a = to_array(r.prediction),
                                  "nuclear"_a = models[t].nuclear));
    }
    for (const fit::OtherMinimum& m : result.other_minima) {
        py::dict values;
        for (std::size_t i = 0; i < result.parameters.size(); ++i)
            values[py::str(result.parameters[i].name)] = m.values[i];
        other_list.append(py::dict("values"_a = values, "chi2"_a = m.chi2, "delta_chi2"_a = m.delta_chi2));
    }
    py::dict out("parameters"_a = parameter_list, "chi2"_a = result.chi2, "ndf"_a = result.ndf,
                 "p_value"_a = result.p_value, "terms"_a = term_list, "other_minima"_a = other_list,
                 "predictions"_a = result.predictions,
                 "evaluations"_a = result.evaluations < 0 ? py::object(py::none()) : py::int_(result.evaluations),
                 "errors"_a = errors);
    if (result.prior_used) {
        const std::size_t n = result.parameters.size();
        py::list rows, names, unphysical;
        for (std::size_t i = 0; i < n; ++i) {
            names.append(result.parameters[i].name);
            py::list row;
            for (std::size_t j = 0; j < n; ++j) row.append(result.covariance[i * n + j]);
            rows.append(row);
        }
        py::dict quantities;
        for (const confront::DerivedQuantity& q : derived.quantities)
            quantities[py::str(q.name)] = py::dict("value"_a = q.value, "error"_a = q.error, "unit"_a = q.unit);
        for (const std::string& u : derived.unphysical) unphysical.append(u);
        out["chi2_data"] = result.data_chi2;
        out["chi2_prior"] = result.prior_chi2;
        out["prior_width"] = result.prior_width;
        out["prior_scale"] = result.prior_scale;
        out["prior_effective_width"] = result.prior_effective_width;
        out["covariance"] = py::dict("names"_a = names, "matrix"_a = rows);
        out["derived"] = quantities;
        out["unphysical"] = unphysical;
    }
    // The expansion found with its covariance, as the JSON file's "axial"
    // object: Model(axial=result) reads it back.
    if (zexp)
        out["axial"] = py::module_::import("json").attr("loads")(
            confront::axial_json(base, a_index, best_of(result), result.covariance));
    return out;
}

}  // namespace

void bind_confront(py::module_& module) {
    module.def("_datasets", &dataset_list, "The shipped neutrino datasets (use qekit.datasets).");
    module.def(
        "_load_dataset",
        [](py::handle name, py::handle q2min, py::handle q2max) {
            const std::string text_name = text(name, "name");
            return dataset_dict(load(text_name, real_number(q2min, "q2min"), real_number(q2max, "q2max")));
        },
        "name"_a, "q2min"_a, "q2max"_a, "One dataset as plain values (use qekit.load_dataset).");
    module.def("_fit", &fit, "datasets"_a, "free"_a, "model"_a, "nuclear"_a, "q2min"_a, "q2max"_a, "rtol"_a,
               "prior_width"_a, "prior_scale"_a, "errors"_a, "A fit as plain values (use qekit.fit).");
}

}  // namespace qekit_python
