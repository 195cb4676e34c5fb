// Run.cpp: fit::run, a request checked field by field, its datasets read,
// the fitter built and run.
#include <algorithm>

#include "Session.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/datapath/DataPath.h"
#include "qekit/fit/Request.h"
#include "qekit/fit/Setup.h"
#include "qekit/model/Nucleus.h"

namespace fit {

namespace {

using confront::significant;

// request.model holds a value for each of these whether or not the user gave it, so the given
// flags decide what is passed on. What stays unset is left to the dataset's own default.
confront::ModelChoice choice_of(const FitRequest& request) {
    confront::ModelChoice choice;
    if (request.given.nuclear) choice.nuclear = request.model.nuclear;
    if (request.given.lepton) choice.lepton = request.model.lepton;
    if (request.given.m_l) choice.m_l = request.model.m_l;
    choice.antineutrino = request.given.antineutrino;
    return choice;
}

// dataset_model's refusal as a Problem naming the choice.
Problem choice_problem(const confront::ChoiceRefused& e, const FitRequest& request) {
    using Choice = confront::ChoiceRefused::Choice;
    switch (e.choice) {
        case Choice::nuclear: {
            // {gas} stays a placeholder until message() fills in the spelling in use. The problem
            // is unled, so the text opens with "fit:" and not with the name of a field.
            Problem p = unled(Field::model, std::string("fit: ") + e.what() + ": give {gas}");
            p.model_field = compute::Field::nuclear;
            return p;
        }
        case Choice::antineutrino:
            // message() joins subject and detail with nothing in between, so a detail that is led
            // by its field has to bring its own space or colon.
            return problem(Field::antineutrino, std::string(" does not apply to fit: ") + e.what());
        case Choice::lepton:
            return model_problem(compute::Field::lepton, std::string(": ") + e.what(), request.model.lepton);
        case Choice::m_l:
            return model_problem(compute::Field::m_l, std::string(": ") + e.what(), significant(request.model.m_l),
                                 true);
    }
    // Reached only by a value that matches none of the cases, so that each path returns a Problem.
    return problem(Field::model, e.what());
}

// The refusals that need no data, for every dataset named, before any is
// read or any prediction set up (a table of cells takes seconds): an
// unknown name or one named twice, the dataset's own model, tables of cells
// beside Q2-binned ones, the Fermi gas beside a dataset it is not compared
// with, parameters of a model the dataset is not fitted with.  One table of
// rows has columns of Q2 bins or of muon cells, so a fit takes datasets of
// one kind.
void refuse_combinations(const FitRequest& request, const ParameterSet& parameters, bool coefficients_free) {
    const std::vector<std::string>& names = request.datasets;
    const confront::ModelChoice choice = choice_of(request);
    std::vector<const confront::DatasetInfo*> seen;
    for (const std::string& name : names) {
        const confront::DatasetInfo* info = confront::find_dataset(name);
        if (!info && !confront::find_form_factor_dataset(name))
            throw Refused(unled(Field::datasets,
                                "'" + name + "' is not a dataset; the datasets are " + confront::dataset_names()));
        // The count runs over the whole list, so a repeated name is refused at its first
        // appearance.
        if (std::count(names.begin(), names.end(), name) > 1)
            throw Refused(unled(Field::datasets, "fit: " + name + " is named twice (its " + (info ? "bins" : "points") +
                                                     " would count twice)"));
        if (info == nullptr) continue;  // a form-factor dataset
        confront::DatasetModel own;
        try {
            own = confront::dataset_model(*info, choice);
        } catch (const confront::ChoiceRefused& e) {
            throw Refused(choice_problem(e, request));
        }
        const bool cells = info->variable == confront::BinVariable::muon_cells;
        // A dataset is added to seen only after it has matched the ones before it, so seen holds a
        // single kind, and the first entry that differs gives the message its second name.
        for (const confront::DatasetInfo* other : seen)
            if ((other->variable == confront::BinVariable::muon_cells) != cells)
                throw Refused(unled(Field::datasets, "fit: " + name + " and " + other->name +
                                                         " cannot be fitted together: one is a table in T_mu and "
                                                         "cos(theta_mu), the other is binned in Q2"));
        seen.push_back(info);
        const compute::ModelConfig config = confront::fit_config(request.model, own);
        // An empty string means that the gas and the dataset go together; otherwise the string is
        // the reason and becomes the detail of the refusal.
        if (const std::string mismatch = confront::fermi_gas_mismatch(config, *info); !mismatch.empty())
            throw Refused(model_problem(compute::Field::nuclear, ": " + mismatch, config.nuclear));
        if (const std::optional<Problem> refusal = gas_free_mismatch(config, parameters, name)) throw Refused(*refusal);
        // A dataset's table is per its own target nucleon; a compound's free
        // protons it combines itself.
        if (config.fermi_gas() && nucleus::find_compound(config.target))
            throw Refused(model_problem(compute::Field::target,
                                        ": " + name +
                                            " is fitted per target nucleon of its nucleus, its compound's "
                                            "hydrogen combined by the dataset: name the nucleus",
                                        config.target));
        // Asked of a Fermi gas alone; for other models the per setting is not looked at here.
        if (config.fermi_gas() && config.per != "nucleon")
            throw Refused(
                model_problem(compute::Field::per, ": " + name + " is fitted per target nucleon", config.per));
        // The coefficients enter through the free-nucleon model that add_dataset() gives to
        // zexp_fit_term(), which has no place for a nuclear correction.
        if (coefficients_free && compute::capabilities_of(config).bound_nucleus)
            throw Refused(problem(
                Field::free,
                ": the z-expansion coefficients are fitted with the free nucleon only (" + name + " takes {gas})"));
    }
}

// The folder of a dataset's file found in the data path.
std::string folder_of(const std::string& name, const std::string& relative) {
    const std::string path = qekit::find_data(relative);
    if (path.empty()) throw DataNotFound("cannot find dataset " + name + ": " + qekit::not_found_message(relative));
    // Cuts the file name off at the last slash: /data/x/bins.dat gives /data/x.
    return path.substr(0, path.rfind('/'));
}

// A form-factor dataset read, checked against the Q2 window, as a term.
void add_form_factor(const confront::FormFactorDatasetInfo& ff, ReportedDataset& rd, const FitReport& report,
                     Session& s) {
    const FitRequest& request = report.request;
    rd.folder = folder_of(ff.name, confront::dataset_folder(ff) + "/" + ff.file);
    s.form_factors.push_back(confront::load_form_factor_dataset(ff, rd.folder));
    rd.form_factor = &s.form_factors.back();
    try {
        confront::check_q2_window(s.form_factors.back(), request.q2min, request.q2max);
    } catch (const confront::Q2WindowRefused& e) {
        // The exception knows which edge of the window was at fault, so the refusal names q2min or
        // q2max alone, with the bound as its value.
        throw Refused(problem(e.below ? Field::q2min : Field::q2max, e.what(), significant(e.bound), true));
    }
    try {
        // m_A_place and a_places say where the axial parameters sit in the full vector, so run()
        // has to fill them in before a dataset is added.
        s.constraints.push_back(axial_constraint(
            s.form_factors.back(),
            confront::free_nucleon_axial_at(request.model.make_elastic(), report.m_A_place, report.a_places)));
    } catch (const std::invalid_argument& e) {
        throw Refused(unled(Field::datasets, e.what()));
    }
}

// A neutrino dataset read, restricted to the Q2 window, with its model.
void add_dataset(const confront::DatasetInfo& info, ReportedDataset& rd, const FitReport& report, Session& s) {
    const FitRequest& request = report.request;
    rd.own = confront::dataset_model(info, choice_of(request));  // refuse_combinations() accepted it
    rd.folder = folder_of(info.name, confront::dataset_folder(info) + "/" + info.data_file);
    const bool cells = info.variable == confront::BinVariable::muon_cells;
    // A table of cells passes only with the full window, since it has no Q2 bins that a narrower
    // one could select from.
    if (cells && (request.q2min > 0.0 || request.q2max < compute::highest_Q2)) {
        Problem p = problem(Field::q2min, " do not apply to " + info.name +
                                              ": a table in T_mu and cos(theta_mu) has no Q2 bins to select");
        // With a second field set, message() names both as one subject joined by a slash, which is
        // why the detail uses a plural verb.
        p.with = Field::q2max;
        throw Refused(p);
    }
    // The selection is stored in the session and not in rd, because the term made below keeps a
    // pointer to it that has to stay valid after this function returns.
    s.data.push_back(confront::fit_selection(confront::load_dataset(info, rd.folder), request.q2min, request.q2max,
                                             compute::highest_Q2));
    rd.data = &s.data.back();
    // A window that lies between the bins leaves nothing to compare, so it is refused here, before
    // a term is made of an empty dataset.
    if (!cells && s.data.back().data.size() == 0) {
        Problem p = problem(Field::q2min, " leave no bin of " + info.name);
        p.with = Field::q2max;
        throw Refused(p);
    }
    rd.model = confront::fit_config(request.model, rd.own);
    try {
        // Free coefficients use the elastic free-nucleon model; refuse_combinations() has already
        // turned away a bound nucleus in that case. Otherwise the fit model takes the places of
        // m_A and of the gas parameters.
        if (report.coefficients_free)
            s.terms.push_back(zexp_fit_term(rd.data, rd.model.make_elastic(), rd.model.isign, report.a_places));
        else {
            const confront::GasIndex gas = gas_indices(s.parameters);
            confront::GasFitOptions options;
            options.threads = request.threads;
            // One summary is shared: the options carry it to the fit model, and rd keeps it for
            // the report. If no gas parameter is free, both stay null and the report says nothing
            // of a tabulation.
            if (gas.any()) options.summary = rd.gas_grid = std::make_shared<confront::GasGridSummary>();
            s.terms.push_back(
                {rd.data, confront::dataset_fit_model(rd.model, *rd.data, report.m_A_place, gas, options)});
        }
    } catch (const std::invalid_argument& e) {
        // Thrown on as a runtime_error, so that a caller does not take it for the refusal of a
        // field.
        throw std::runtime_error(e.what());
    }
}

// The fitter of the session's terms, its prior, and the fit.
void fit_session(const FitRequest& request, FitReport& report, Session& s) {
    // Kept in the session because reference_fit() reads the same options when it fits again after
    // the run.
    s.options.rtol = request.rtol;
    try {
        s.fitter = std::make_unique<Fitter>(s.terms, s.parameters, s.options, s.constraints);
    } catch (const std::invalid_argument& e) {
        // The fitter's own objections to its terms and parameters are reported against the free
        // field.
        throw Refused(unled(Field::free, e.what()));
    }
    s.fitter->set_progress(request.progress);
    if (request.interrupted) s.fitter->set_interrupted(request.interrupted);
    if (report.coefficients_free) {
        const double width = request.prior_width.value_or(5.0);
        const std::string scale_name = request.prior_scale.value_or("one");
        confront::ZexpFitPrior prior;
        try {
            prior =
                confront::zexp_fit_prior(request.model, report.a_places, width, confront::prior_scale_of(scale_name));
        } catch (const std::invalid_argument& e) {
            throw Refused(problem(Field::prior_scale, std::string(": ") + e.what(), scale_name));
        }
        report.prior_effective = prior.effective;
        // The prior has to be in place before fit() is called below, or it would play no part in
        // the minimum.
        s.fitter->set_prior({prior.penalty, prior.width, scale_name, prior.effective});
    }
    try {
        report.result = s.fitter->fit(request.profile_errors);
    } catch (const Refused&) {
        // Passed on untouched, ahead of the handler below, so that it keeps its own field and
        // wording.
        throw;
    } catch (const std::invalid_argument& e) {
        throw Refused(unled(Field::free, e.what()));
    }
}

// The request's own checks: datasets named, a prior only for a z expansion
// and of a known scale; then the parameters.
ParameterSet check_request(const FitRequest& request, bool zexp) {
    if (request.datasets.empty())
        throw Refused(problem(Field::datasets, ": name at least one of " + confront::dataset_names()));
    if (request.prior_width && !zexp)
        throw Refused(problem(Field::prior_width, " applies to fits of {zexp} coefficients only"));
    if (request.prior_scale && !zexp)
        throw Refused(problem(Field::prior_scale, " applies to fits of {zexp} coefficients only"));
    // The result is dropped, as the call is made only to see whether the name is known. A wrong
    // name is thus refused before a file is read, and fit_session() converts it again when it
    // builds the prior.
    if (request.prior_scale) try {
            confront::prior_scale_of(*request.prior_scale);
        } catch (const std::invalid_argument& e) {
            throw Refused(problem(Field::prior_scale, std::string(": ") + e.what()));
        }
    const compute::ModelConfig& model = request.model;
    // A z expansion is fitted in its coefficients and other models in m_A and the gas parameters;
    // the model's own values are handed over with the names to be freed.
    return zexp ? zexp_fit_parameters(request.free, model.zexp_a) : fit_parameters(request.free, model.m_A, model.gas);
}

}  // namespace

// run() fixes no parameter, so these values stand in the order of the full vector, and the places
// stored in the report can index them.
std::vector<double> FitReport::best() const {
    std::vector<double> values;
    for (const ParameterResult& p : result.parameters) values.push_back(p.value);
    return values;
}

FitReport run(FitRequest request) {
    FitReport report;
    report.request = request;
    // The report can outlive the run, so its copy of the request drops the callbacks.
    // fit_session() is given the request itself, which still has them.
    report.request.progress = nullptr;
    report.request.interrupted = nullptr;
    // Copies of the report share this session, so the pointers they hold into its data stay valid
    // as long as one of them is alive.
    report.session = std::make_shared<Session>();
    Session& s = *report.session;
    const compute::ModelConfig& model = request.model;
    report.zexp = model.general_zexp();
    s.parameters = check_request(request, report.zexp);
    report.parameters = s.parameters.free();
    report.m_A_place = s.parameters.place("m_A");
    if (report.zexp) {
        report.a_places = zexp_places(s.parameters, model.zexp_a.size());
        report.coefficients_free = confront::any_placed(report.a_places);
    }
    // Needs the parameters and coefficients_free from the steps above, and comes before the loop
    // so that a bad combination costs no reading of files.
    refuse_combinations(request, s.parameters, report.coefficients_free);

    // The datasets in the order named; the terms point into s.data and
    // s.form_factors, reserved so that they stay in place.
    s.data.reserve(request.datasets.size());
    s.form_factors.reserve(request.datasets.size());
    for (std::size_t n = 0; n < request.datasets.size(); ++n) {
        ReportedDataset rd;
        rd.name = request.datasets[n];
        rd.position = n + 1;
        if (const confront::FormFactorDatasetInfo* ff = confront::find_form_factor_dataset(rd.name))
            add_form_factor(*ff, rd, report, s);
        else
            add_dataset(*confront::find_dataset(rd.name), rd, report, s);
        report.datasets.push_back(rd);
    }
    // The fit puts neutrino terms first and constraints after them, so the numbering takes two
    // passes. For a neutrino, a form-factor and another neutrino dataset, this pass gives 0, 0 and
    // 1 and a count of 2; the next one then replaces the middle 0 with 2.
    for (ReportedDataset& rd : report.datasets) rd.term = rd.data ? report.neutrino_count++ : 0;
    std::size_t constraint = 0;
    for (ReportedDataset& rd : report.datasets)
        if (rd.form_factor) rd.term = report.neutrino_count + constraint++;

    fit_session(request, report, s);
    const std::vector<double> best = report.best();
    // The derived quantities and the axial form need the best values and their covariance, so they
    // can only follow the fit.
    if (report.coefficients_free)
        report.derived = confront::zexp_fit_derived(model, report.a_places, best, report.result.covariance);
    if (report.zexp) {
        report.axial = confront::fitted_zexp(model, report.a_places, best, report.result.covariance);
        // A coefficient counts as fitted only if it has a place and that place lies within the
        // best values; those past the end of a_places keep the false set here.
        report.axial_fitted.assign(model.zexp_a.size(), false);
        for (std::size_t i = 0; i < report.axial_fitted.size() && i < report.a_places.size(); ++i)
            report.axial_fitted[i] = report.a_places[i] && *report.a_places[i] < best.size();
    }
    return report;
}

}  // namespace fit
