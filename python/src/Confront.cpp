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
#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Validate.h"
#include "qekit/confront/AxialConstraint.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/datapath/DataPath.h"
#include "qekit/fit/Request.h"

namespace qekit_python {

namespace {

using namespace pybind11::literals;

// Only event_rate is tested: whatever other value the enum holds is written as "flux_averaged", so
// a third kind of observable needs its own branch here before it can be told apart in Python.
const char* observable_name(confront::Observable o) {
    return o == confront::Observable::event_rate ? "event_rate" : "flux_averaged";
}

// Copies the values into memory that the numpy array owns, so the result may outlive the vector.
// It creates a Python object, so the GIL must be held. An empty vector gives an array of length 0.
DoubleArray to_array(const std::vector<double>& values) {
    DoubleArray a(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

py::dict info_dict(const confront::DatasetInfo& info) {
    return py::dict("name"_a = info.name, "title"_a = info.title, "reference"_a = info.reference,
                    "target"_a = info.target, "observable"_a = observable_name(info.observable),
                    "comparison"_a = confront::comparison_name(info.comparison), "antineutrino"_a = info.isign > 0,
                    "default_nuclear"_a = info.default_nuclear, "normalisation_error"_a = info.normalisation_error,
                    "published"_a = info.published, "folder"_a = confront::dataset_folder(info),
                    "notes"_a = info.notes);
}

// Keeps the order of confront::datasets(). The form-factor datasets have a type and a lookup of
// their own and do not appear in this list, though fit takes them by name.
py::list dataset_list() {
    py::list list;
    for (const confront::DatasetInfo& info : confront::datasets()) list.append(info_dict(info));
    return list;
}

// The dataset `name` from the first data folder that holds it, restricted to
// q2_lo <= Q2 <= q2_hi; the messages of qe_tables fit.
confront::Dataset load(const std::string& name, double q2_lo, double q2_hi) {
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
        return confront::restrict_q2(d, q2_lo, q2_hi);
    } catch (const confront::ReadError& e) {
        throw_value_error(e.what());
    } catch (const std::invalid_argument& e) {
        throw_value_error(e.what());
    }
}

// The covariance is stored flat and copied in storage order into an n by n array, so a must hold
// exactly n*n numbers. d.info is dereferenced without a test: the dataset must have been loaded
// from its registry entry.
py::dict form_factor_dict(const confront::FormFactorDataset& d) {
    const auto n = static_cast<py::ssize_t>(d.points.covariance.n);
    DoubleArray c({n, n});
    std::copy(d.points.covariance.a.begin(), d.points.covariance.a.end(), c.mutable_data());
    return py::dict("name"_a = d.info->name, "title"_a = d.info->title, "reference"_a = d.info->reference,
                    "published"_a = d.info->published, "folder"_a = confront::dataset_folder(*d.info),
                    "Q2"_a = to_array(d.points.q2), "value"_a = to_array(d.points.value), "covariance"_a = c);
}

// Turns a dataset into plain dicts and arrays, for a plain load and for each dataset term of a
// fit. Error and covariance are None when the dataset has none, so a reader must test for None
// before using them.
py::dict dataset_dict(const confront::Dataset& d) {
    py::dict flux("e_lo"_a = py::list(), "e_hi"_a = py::list());
    std::vector<double> e_lo, e_hi, phi_lo, phi_hi;
    // The segments are turned into four columns of equal length, where row i of each belongs to
    // segment i. Model's muon method takes a flux in the same four-column form.
    for (const confront::FluxSegment& s : d.flux.segments) {
        e_lo.push_back(s.e_lo);
        e_hi.push_back(s.e_hi);
        phi_lo.push_back(s.phi_lo);
        phi_hi.push_back(s.phi_hi);
    }
    // An order n of 0 means that the dataset has no covariance matrix, and the key then holds None
    // rather than an array of shape (0, 0).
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
        // The key "cells" exists only for such a table, so its presence tells the two layouts
        // apart. Value and error set from the Q2 bins above are replaced by those of the cells,
        // which keeps them in step with the cell edges.
        out["cells"] = py::dict("cos_lo"_a = to_array(c.cos_lo), "cos_hi"_a = to_array(c.cos_hi),
                                "T_lo"_a = to_array(c.t_lo), "T_hi"_a = to_array(c.t_hi));
        out["value"] = to_array(c.value);
        out["error"] = to_array(c.error);
    }
    return out;
}

// A fit's field as Python names it: the fit's keywords ("free kappa",
// "q2min=0.5", "nuclear"), the Model's as "model: m_l=100".
std::string keyword_subject(const fit::Problem& p) {
    std::string name;
    switch (p.field) {
        case fit::Field::model:
            // qekit.fit takes the nuclear correction as its own keyword.
            if (p.model_field == compute::Field::nuclear) return "nuclear";
            name = std::string("model: ") + compute::keyword_of(p.model_field);
            return p.value.empty() ? name : name + "=" + (p.number ? p.value : "'" + p.value + "'");
        case fit::Field::antineutrino:
            return "model: antineutrino=True";
        case fit::Field::datasets:
            name = "datasets";
            break;
        case fit::Field::free:
            name = "free";
            break;
        case fit::Field::q2min:
            name = "q2min";
            break;
        case fit::Field::q2max:
            name = "q2max";
            break;
        case fit::Field::rtol:
            name = "rtol";
            break;
        case fit::Field::prior_width:
            name = "prior_width";
            break;
        case fit::Field::prior_scale:
            name = "prior_scale";
            break;
        case fit::Field::errors:
            name = "errors";
            break;
    }
    return p.value.empty() ? name : name + (p.number ? "=" : " ") + p.value;
}

const fit::Spelling keyword_spelling{keyword_subject, &compute::keyword_spelling};

// The request of qekit.fit's keywords, checked as qe_tables fit checks its
// options (TypeError for an argument of the wrong kind, ValueError for a
// value): the model's form factors, g_A, axial form factor and start m_A
// (the testkit configuration without a model); each dataset's nuclear
// correction unless `nuclear` names one; the muon and the beam of the
// dataset.  A model that names a lepton other than the muon or the
// antineutrino is refused by the fit, as --lepton and --antineutrino are;
// one whose nuclear correction is not the default is refused here: a fit
// takes it from `nuclear` instead.  A model with nuclear='rfg' (its p_F,
// E_B and kappa) is the fit's nuclear model for every dataset.
fit::FitRequest fit_request(py::handle dataset_names, py::handle free_names, py::handle model, py::handle nuclear_name,
                            py::handle q2min, py::handle q2max, py::handle rtol_number, py::handle prior_width_number,
                            py::handle prior_scale_name, py::handle errors_name) {
    fit::FitRequest request;
    request.datasets = text_list(dataset_names, "datasets");
    request.free = text_list(free_names, "free");
    const compute::ModelConfig* given = model.is_none() ? nullptr : &config_of(model, "a qekit.Model or None");
    const std::optional<std::string> nuclear = optional_text(nuclear_name, "nuclear");
    request.q2min = number_in(q2min, "q2min", compute::q2_low_range);
    request.q2max = number_in(q2max, "q2max", compute::q2_high_range);
    request.rtol = number_in(rtol_number, "rtol", compute::fit_rtol_range);
    request.prior_width = optional_real_number(prior_width_number, "prior_width");
    request.prior_scale = optional_text(prior_scale_name, "prior_scale");
    const std::string errors = text(errors_name, "errors");
    if (errors != "profile" && errors != "hessian")
        throw_value_error("errors: '" + errors + "' is not a choice; the choices are 'profile' and 'hessian'");
    request.profile_errors = errors == "profile";
    // No model: the default preset's (each dataset's nuclear correction and
    // lepton still its own).
    request.model = given ? *given : fields::resolve(fields::ModelRequest{});
    if (nuclear) {
        if (const std::string message = compute::check_name(compute::nuclear_names(), *nuclear); !message.empty())
            throw_value_error("nuclear: " + message);
        request.model.nuclear = *nuclear;
        request.given.nuclear = true;
    }
    // A model of a nucleus (the Fermi gas with its p_F, E_B and kappa) is
    // the fit's nuclear model for every dataset.
    const bool nucleus = given && compute::capabilities_of(*given).bound_nucleus;
    if (nucleus) {
        if (nuclear && *nuclear != given->nuclear)
            throw_value_error("nuclear: '" + *nuclear + "' contradicts the model's nuclear='" + given->nuclear + "'");
        request.model.nuclear = given->nuclear;
        request.given.nuclear = true;
    }
    if (given) {
        if (given->nuclear != compute::find_model_preset(given->preset)->nuclear && !nucleus)
            throw_value_error("model: nuclear='" + given->nuclear +
                              "' is not how a fit takes its nuclear correction: give qekit.fit(..., nuclear='" +
                              given->nuclear + "') (None: each dataset's own)");
        request.given.lepton = !given->lepton.empty();
        request.given.m_l = given->lepton.empty() && given->m_l != 0.0;
        request.given.antineutrino = given->isign > 0;
    }
    if (request.prior_width && request.model.general_zexp())
        check_range("prior_width", *request.prior_width, compute::prior_width_range);
    return request;
}

// The report's dataset of term t.
const fit::ReportedDataset& dataset_of_term(const fit::FitReport& report, std::size_t t) {
    for (const fit::ReportedDataset& rd : report.datasets)
        if (rd.term == t && (t < report.neutrino_count ? rd.data != nullptr : rd.form_factor != nullptr)) return rd;
    throw std::logic_error("fit: no dataset of term " + std::to_string(t));
}

// The report as plain values for qekit.fit's dataclasses.
py::dict report_dict(const fit::FitReport& report) {
    const fit::FitResult& result = report.result;
    py::list parameter_list, term_list, other_list;
    for (const fit::ParameterResult& p : result.parameters)
        parameter_list.append(
            py::dict("name"_a = p.name, "value"_a = p.value, "error"_a = p.error, "error_minus"_a = p.error_minus,
                     "error_plus"_a = p.error_plus, "error_hessian"_a = p.error_hessian, "lo"_a = p.lo, "hi"_a = p.hi,
                     "open_below"_a = p.open_below, "open_above"_a = p.open_above, "pieces"_a = p.pieces));
    for (std::size_t t = 0; t < result.terms.size(); ++t) {
        const fit::TermResult& r = result.terms[t];
        const fit::ReportedDataset& rd = dataset_of_term(report, t);
        if (rd.form_factor) {
            term_list.append(py::dict("form_factor"_a = form_factor_dict(*rd.form_factor), "chi2"_a = r.chi2,
                                      "bins"_a = r.bins, "norm"_a = r.norm, "prediction"_a = to_array(r.prediction),
                                      "nuclear"_a = ""));
            continue;
        }
        term_list.append(py::dict("dataset"_a = dataset_dict(*rd.data), "chi2"_a = r.chi2, "bins"_a = r.bins,
                                  "norm"_a = r.norm, "prediction"_a = to_array(r.prediction),
                                  "nuclear"_a = rd.own.nuclear));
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
                 "errors"_a = result.profile_errors ? "profile" : "hessian");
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
        for (const confront::DerivedQuantity& q : report.derived.quantities)
            quantities[py::str(q.name)] = py::dict("value"_a = q.value, "error"_a = q.error, "unit"_a = q.unit);
        for (const std::string& u : report.derived.unphysical) unphysical.append(u);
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
    if (report.zexp)
        out["axial"] = py::module_::import("json").attr("loads")(fit::json_text(fit::report_json(report)))["axial"];
    return out;
}

// qekit.fit: the keywords as a request, the fit run with the GIL released
// (Ctrl-C, any signal handler's exception, stops it and is raised), the
// report as plain values.
py::dict fit(py::handle dataset_names, py::handle free_names, py::handle model, py::handle nuclear_name,
             py::handle q2min, py::handle q2max, py::handle rtol_number, py::handle prior_width_number,
             py::handle prior_scale_name, py::handle errors_name, py::handle thread_number) {
    fit::FitRequest request = fit_request(dataset_names, free_names, model, nuclear_name, q2min, q2max, rtol_number,
                                          prior_width_number, prior_scale_name, errors_name);
    request.threads = thread_count(thread_argument(thread_number));
    // An exception a signal handler raised (KeyboardInterrupt for Ctrl-C),
    // fetched while the fit ran and raised once it has stopped.
    PyObject *signal_type = nullptr, *signal_value = nullptr, *signal_trace = nullptr;
    request.interrupted = [&] {
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() == 0) return false;
        PyErr_Fetch(&signal_type, &signal_value, &signal_trace);
        return true;
    };
    fit::FitReport report;
    std::exception_ptr failure;
    {
        py::gil_scoped_release release;
        try {
            report = fit::run(request);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (signal_type) {
        PyErr_Restore(signal_type, signal_value, signal_trace);
        throw py::error_already_set();
    }
    if (failure) try {
            std::rethrow_exception(failure);
        } catch (const fit::Refused& e) {
            throw_value_error(fit::message(e.problem, keyword_spelling));
        } catch (const fit::DataNotFound& e) {
            PyErr_SetString(PyExc_OSError, e.what());
            throw py::error_already_set();
        } catch (const confront::ReadError& e) {
            throw_value_error(e.what());
        } catch (const fit::FitInterrupted&) {
            throw std::runtime_error("fit: interrupted");
        } catch (const std::invalid_argument& e) {
            throw_value_error(e.what());
        }
    return report_dict(report);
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
               "prior_width"_a, "prior_scale"_a, "errors"_a, "threads"_a, "A fit as plain values (use qekit.fit).");
}

}  // namespace qekit_python
