// Report.cpp: a fit's report as JSON and as the lines of a table's header.
#include <cmath>

#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Validate.h"
#include "qekit/confront/Quadratic.h"
#include "qekit/fit/Request.h"

namespace fit {

namespace {

// Values are printed to six significant digits by default; the errors below ask for three.
std::string number(double x, int digits = 6) { return confront::significant(x, digits); }

std::string join_numbers(const std::vector<double>& values) {
    std::string s;
    // The string is still empty at the first value, so no comma leads the list, and an empty
    // vector gives an empty string.
    for (double v : values) s += (s.empty() ? "" : ",") + number(v);
    return s;
}

// The subject of a face's message for a field named alone.
std::string name_of(const Spelling& spelling, Field field, compute::Field model_field = compute::Field::nuclear,
                    std::string value = {}) {
    // problem() takes no field of the model, so that is set afterwards. The detail stays empty
    // because only the subject is spelled.
    Problem p = problem(field, "", std::move(value));
    p.model_field = model_field;
    return spelling.subject(p);
}

// result_lines() needs this to leave the normalisation out when it counts the variables of the
// quadratic forms.
bool has_norm(const FitResult& result) {
    for (const ParameterResult& p : result.parameters)
        if (p.name == "norm") return true;
    return false;
}

// The unit of a free parameter after its value (" GeV"), empty for a pure number.
std::string unit_of(const std::string& name) {
    // A name that is not found and a choice whose unit is an empty C string both give an empty
    // result, so callers can append it without a test.
    const confront::FreeChoice* choice = confront::find_free_choice(name);
    return choice && *choice->unit ? std::string(" ") + choice->unit : std::string();
}

// One parameter's line: its value, its profile's crossings (or the limit)
// and its Hessian error.
std::string parameter_line(const ParameterResult& p, bool profile_errors) {
    const std::string unit = unit_of(p.name);
    // A Hessian error that is not finite is put into words here, so no NaN or infinity is printed
    // as if it were an error.
    const std::string hessian = std::isfinite(p.error_hessian) ? "+-" + number(p.error_hessian, 3) + unit + " (Hessian)"
                                                               : "no Hessian error (not positive definite there)";
    std::string line = p.name + " = " + number(p.value);
    // Without profiles there are no crossings to describe, so the line ends here, before the open
    // flags and the asymmetric errors are looked at.
    if (!profile_errors) return line + (std::isfinite(p.error_hessian) ? " " : ", ") + hessian;
    // Both crossings were found inside the range, the one case in which error_minus and error_plus
    // can be printed side by side. In the cases below an open side has no crossing, so its error
    // is left out.
    if (!p.open_below && !p.open_above) {
        line += " -" + number(p.error_minus, 3) + " +" + number(p.error_plus, 3) + unit + " (Delta chi2 = 1)";
    } else if (p.open_below && p.open_above) {
        line += unit + ", Delta chi2 < 1 across the whole range " + number(p.lo) + " to " + number(p.hi) + unit +
                ": no limit at Delta chi2 = 1";
    } else if (p.open_above) {
        // With only the upper side open, the interval turns into a lower limit at the crossing
        // that does exist: a value of 1.2 with error_minus 0.15 reads as greater than 1.05.
        line += unit + ", no upper crossing below the range edge " + number(p.hi) + unit + ": " + p.name + " > " +
                number(p.value - p.error_minus) + unit + " at Delta chi2 = 1";
    } else {
        // The mirror case, an upper limit at the value plus error_plus: 1.2 with an error_plus of
        // 0.2 reads as less than 1.4.
        line += unit + ", no lower crossing above the range edge " + number(p.lo) + unit + ": " + p.name + " < " +
                number(p.value + p.error_plus) + unit + " at Delta chi2 = 1";
    }
    return line + ", " + hessian;
}

// The covariance line of a fit with a prior.
std::string covariance_line(const FitResult& result) {
    std::string names, rows;
    const std::size_t n = result.parameters.size();
    // The covariance is stored row by row as n times n numbers. If the vector has another size, an
    // empty one for instance, the flag starts false and the inner loop reads nothing from it.
    bool available = result.covariance.size() == n * n;
    for (std::size_t i = 0; i < n; ++i) {
        names += (i ? " " : "") + result.parameters[i].name;
        rows += i ? "; " : "";
        for (std::size_t j = 0; j < n && available; ++j) {
            // One entry that is not finite clears the flag, which ends this row and keeps the
            // later rows from being read. The half-built text in rows is then dropped, while names
            // goes on growing because both wordings use it.
            available &= std::isfinite(result.covariance[i * n + j]);
            rows += (j ? " " : "") + number(result.covariance[i * n + j], 4);
        }
    }
    // The fit leaves the covariance NaN when the Hessian has no inverse.
    return "covariance (Hessian) of " + names + ": " +
           (available ? rows
                      : "not available: the Hessian at the best fit is not positive definite (or, with a parameter at "
                        "an edge of its range, not finite)");
}

// The result's lines: parameters, other valleys, covariance, the kind of
// errors and predictions, the chi^2.
std::vector<std::string> result_lines(const FitResult& result, const Spelling& spelling) {
    std::vector<std::string> lines;
    for (const ParameterResult& p : result.parameters) lines.push_back(parameter_line(p, result.profile_errors));
    // The lines on other valleys and separate intervals are about this one parameter. at() throws
    // if the index does not fit, so a result without parameters cannot be put into lines.
    const ParameterResult& scanned = result.parameters.at(result.scanned);
    const std::string scanned_unit = unit_of(scanned.name);
    // A minimum less than one unit of chi2 above the best fit lies inside the Delta chi2 = 1 limit
    // and so competes with it; higher ones are passed over. The edge is tested by exact equality,
    // so a minimum just short of lo or hi is reported as an ordinary one.
    for (const OtherMinimum& m : result.other_minima)
        if (m.delta_chi2 < 1.0)
            lines.push_back(
                "another minimum at " +
                std::string(m.values.at(result.scanned) == scanned.lo || m.values.at(result.scanned) == scanned.hi
                                ? "the range edge "
                                : "") +
                scanned.name + " = " + number(m.values.at(result.scanned)) + scanned_unit + " with chi2 " +
                number(m.chi2) + ", only " + number(m.delta_chi2, 3) +
                " above the best fit: the data do not single out one valley");
    if (scanned.pieces > 1)
        lines.push_back("the Delta chi2 < 1 region of " + scanned.name + " is " + std::to_string(scanned.pieces) +
                        " separate intervals; the errors above are those of the best fit's");
    if (result.prior_used) lines.push_back(covariance_line(result));
    if (!result.profile_errors)
        lines.push_back("errors: the Hessian's only (" + name_of(spelling, Field::errors, {}, "hessian") +
                        "); no Delta chi2 = 1 profiles computed");
    // The normalisation is no variable of the forms and is taken off before the number of
    // predictions is asked for: four parameters with norm among them count as three.
    if (result.quadratic_terms > 0)
        lines.push_back("predictions: quadratic forms in the fitted coefficients for " +
                        std::to_string(result.quadratic_terms) + " dataset" + (result.quadratic_terms > 1 ? "s" : "") +
                        ", each built from " +
                        std::to_string(confront::QuadraticPrediction::predictions_needed(result.parameters.size() -
                                                                                         (has_norm(result) ? 1 : 0))) +
                        " exact predictions; within " + number(result.quadratic_deviation, 2) +
                        " (relative) of the exact ones where checked, the best fit included");
    // The chi2 is split into data and prior only if a prior was part of it. A negative evaluations
    // stands for a count that is not known, so a true zero is still printed as a number.
    lines.push_back("chi2 " + number(result.chi2) +
                    (result.prior_used ? " = data " + number(result.data_chi2) + " + prior " + number(result.prior_chi2)
                                       : std::string()) +
                    ", ndf " + std::to_string(result.ndf) + ", p-value " + number(result.p_value, 3) + "; " +
                    std::to_string(result.predictions) + " predictions" +
                    (result.evaluations >= 0
                         ? ", " + std::to_string(result.evaluations) + " dsigma/dQ2 evaluations"
                         : std::string(" (the Fermi gas does not count its dsigma/dQ2 evaluations)")));
    return lines;
}

// A neutrino dataset's lines.
void dataset_lines(const FitReport& report, const ReportedDataset& rd, const Spelling& spelling,
                   std::vector<std::string>& notes) {
    const FitRequest& request = report.request;
    const confront::DatasetInfo& info = *rd.data->info;
    const compute::ModelConfig& config = rd.model;
    const std::string& name = rd.name;
    const bool cells = info.variable == confront::BinVariable::muon_cells;
    // Naming the lepton or giving its mass both count as the user's own choice, and either one
    // drops the remark about the dataset default.
    const bool own_lepton = request.given.lepton || request.given.m_l;
    notes.push_back(name + ": " + info.title + "; " + info.reference + "; folder " + rd.folder);
    // An empty lepton name means that the lepton is described by its mass alone, so the mass is
    // printed in its place.
    notes.push_back(name + ": target " + info.target + ", nuclear correction " + config.nuclear +
                    (rd.own.nuclear_chosen ? " (" + name_of(spelling, Field::model) + ")" : " (dataset default)") +
                    ", lepton " + (config.lepton.empty() ? "of mass " + number(config.m_l) + " GeV" : config.lepton) +
                    (own_lepton ? "" : " (dataset default)") + "; compared as " +
                    (cells ? "flux- and cell-averaged d2sigma/dT_mu dcos(theta_mu), diagonal errors and a "
                             "normalisation pull"
                           : confront::comparison_text(info.comparison)));
    // The lines of describe() are picked by position, the first here and the third below. A change
    // in their order would change these notes, and at(2) throws if there are fewer than three.
    notes.push_back(name + ": " + config.describe().front());
    // The model line names m_A; a z expansion, which has none, says what F_A is instead.
    if (config.axial != "dipole") notes.push_back(name + ": " + config.describe().at(2));
    for (const std::string& note : info.notes) notes.push_back(name + ": note: " + note);
    // Said only when the window is narrower than the full range. run() has already cut rd.data
    // down to the window, so its size is the number of bins that were fitted.
    if (request.q2min > 0.0 || request.q2max < compute::highest_Q2)
        notes.push_back(name + ": " + std::to_string(rd.data->data.size()) + " bins inside " + number(request.q2min) +
                        " <= Q2 <= " + number(request.q2max) + " GeV^2");
    // The lines that follow are about a bound nucleus, so a dataset fitted with free nucleons is
    // finished here.
    if (!compute::capabilities_of(config).bound_nucleus) return;
    // The cross-section model is built anew just to ask for its description; no prediction is made
    // with it.
    for (const std::string& line : compute::make_cross_section_model(config)->nucleus_lines())
        notes.push_back(name + ": " + line);
    // The extra text for a positive isign gives the average per proton of CH2: with 4 for a bound
    // proton and 5 for a free one it is (6 x 4 + 2 x 5)/8 = 4.25.
    if (cells)
        notes.push_back(
            name +
            ": predicted in cells of T_mu and cos(theta_mu), flux-averaged over E_nu <= " + number(info.e_nu_max) +
            " GeV" + (info.isign > 0 ? "; per proton of CH2 = (6 x bound proton in the gas + 2 x free proton)/8" : ""));
    else
        notes.push_back(name +
                        ": predicted in Q2_QE (muon only, E_B 0.034 GeV), folded over the whole flux with two "
                        "Gauss-Legendre energies per flux bin");
    // add_dataset() creates this summary only when a parameter of the gas is free, so a null
    // pointer means that nothing was tabulated.
    if (!rd.gas_grid) return;
    const confront::GasGridSummary& g = *rd.gas_grid;
    // The number of checks doubles as the number of pieces kept, since each piece has one check.
    // The halved pieces are mentioned only if there were some.
    notes.push_back(name + ": " + g.how + "; " + std::to_string(g.points) + " points of the gas set up; " +
                    std::to_string(g.checks) + (g.checks == 1 ? " piece" : " pieces") + " kept" +
                    (g.refused ? " (" + std::to_string(g.refused) + " halved)" : std::string()) +
                    ", each checked at a point between its nodes against the prediction computed there: largest "
                    "deviation " +
                    number(g.worst_in_errors, 2) + " of a " + (cells ? "cell" : "bin") + "'s error, " +
                    number(g.worst_relative, 2) + " relative");
}

}  // namespace

// Starts from the JSON of the result and adds keys only where they apply: a fit without free
// coefficients has no derived or unphysical key at all, rather than an empty one.
Json report_json(const FitReport& report) {
    Json o = result_json(report.result);
    if (report.coefficients_free) {
        Json derived = Json::object(), unphysical = Json::array();
        for (const confront::DerivedQuantity& q : report.derived.quantities)
            derived[q.name] = {{"value", q.value}, {"error", q.error}, {"unit", q.unit}};
        for (const std::string& u : report.derived.unphysical) unphysical.push_back(u);
        o["derived"] = derived;
        o["unphysical"] = unphysical;
    }
    if (report.zexp) o["axial"] = axial_json(report.axial, report.axial_fitted);
    // A dataset whose predictions were tabulated in a free gas parameter
    // says how, and what its checks found (as its header line).
    for (const ReportedDataset& rd : report.datasets) {
        // The index is rd.term, not the position in this loop, because the result lists neutrino
        // datasets ahead of form-factor ones whatever order they were named in. The size test
        // keeps the index inside the array.
        if (!rd.gas_grid || rd.term >= o["datasets"].size()) continue;
        const confront::GasGridSummary& g = *rd.gas_grid;
        // The keys use the words of the header line, not the member names: pieces comes from
        // checks and halved from refused.
        o["datasets"][rd.term]["tabulation"] = {{"how", g.how},
                                                {"points", g.points},
                                                {"pieces", g.checks},
                                                {"halved", g.refused},
                                                {"largest_deviation_in_errors", g.worst_in_errors},
                                                {"largest_relative_deviation", g.worst_relative}};
    }
    return o;
}

std::vector<std::string> dataset_notes(const FitReport& report, const Spelling& spelling) {
    std::vector<std::string> notes;
    const FitRequest& request = report.request;
    for (const ReportedDataset& rd : report.datasets) {
        // run() sets either rd.data or rd.form_factor for a dataset, so past this branch the
        // form_factor pointer can be followed without a test.
        if (rd.data) {
            dataset_lines(report, rd, spelling, notes);
            continue;
        }
        const confront::FormFactorDatasetInfo& ff = *rd.form_factor->info;
        notes.push_back(rd.name + ": " + ff.title + "; " + ff.reference + "; folder " + rd.folder);
        notes.push_back(rd.name + ": compared as F_A/g_A of the model's axial form factor (" + request.model.axial +
                        "), full covariance, no normalisation");
    }
    if (!report.coefficients_free) return notes;
    // These defaults, 5.0 and "one", are repeated in fit_session(). The two places must agree, or
    // the note would describe another prior than the one in the fit.
    const double width = request.prior_width.value_or(5.0);
    const bool ratio = request.prior_scale.value_or("one") == "a0";
    const std::string zexp_a = name_of(spelling, Field::model, compute::Field::zexp_a);
    // With the a0 scale the width is relative, so the note adds the effective width that
    // fit_session() stored. If the user gave no coefficients, the starting values are written out,
    // since nothing in the request shows them.
    notes.push_back(
        std::string("fit: prior: sum_{k=1}^{k_max} (a_k/") + (ratio ? "(w |a_0|)" : "w") +
        ")^2 over every coefficient past a_0 (those of the sum rules too), w = " + number(width) +
        (width == 0.0 ? " (none)" : "") +
        (ratio ? " times |a_0| of the start = " + number(report.prior_effective) : std::string()) +
        "; the coefficients start at " +
        (request.given.zexp_a ? zexp_a : "a_1..a_N = " + join_numbers(request.model.zexp_a) + " (no " + zexp_a + ")") +
        " and are searched in -" + number(confront::zexp_coefficient_range) + " to " +
        number(confront::zexp_coefficient_range));
    return notes;
}

std::vector<std::string> result_notes(const FitReport& report, const Spelling& spelling) {
    const FitResult& result = report.result;
    std::vector<std::string> notes;
    // result_lines() returns bare lines, and the prefix is put on here so that they match the
    // other notes of the fit.
    for (const std::string& line : result_lines(result, spelling)) notes.push_back("fit: " + line);
    for (std::size_t t = 0; t < result.terms.size(); ++t) {
        const TermResult& tr = result.terms[t];
        // The terms from neutrino_count on are the form-factor datasets: with a count of 2 and
        // three terms, index 2 is one. They have points instead of bins and no normalisation to
        // report.
        if (t >= report.neutrino_count) {
            notes.push_back("fit: " + tr.dataset + " chi2 " + number(tr.chi2) + " over " + std::to_string(tr.bins) +
                            " points; source " + tr.published);
            continue;
        }
        notes.push_back("fit: " + tr.dataset + " chi2 " + number(tr.chi2) + " over " + std::to_string(tr.bins) +
                        " bins, normalisation " + number(tr.norm) + "; published " + tr.published);
    }
    if (!report.coefficients_free) return notes;
    const confront::ZexpDerived& d = report.derived;
    // A derived quantity whose error is not finite keeps its value and says that it has no error.
    // The space before the unit is added only if there is a unit.
    for (const confront::DerivedQuantity& q : d.quantities) {
        const std::string unit = q.unit.empty() ? "" : " " + q.unit;
        notes.push_back("fit: derived: " + q.text + " = " + number(q.value) +
                        (std::isfinite(q.error) ? " +- " + number(q.error, 3) : std::string(" (no error)")) + unit);
    }
    // The slope of F_A comes in GeV^-2, and hbar c squared turns it into fm^2, so the constant is
    // stated beside the formula that needs it.
    notes.push_back(
        "fit: derived: errors by linear propagation of the Hessian covariance; r_A^2 = -(6/g_A) dF_A/dQ2 at 0 with "
        "hbar c = " +
        number(confront::hbar_c, 10) + " GeV fm");
    for (const std::string& u : d.unphysical) notes.push_back("fit: " + u);
    return notes;
}

}  // namespace fit
