/*
 * Turns requests for cross-sections and form factors into tables and prints them as text or CSV.
 * sigma_values computes the total cross-sections on the thread pool, one job per energy, and
 * build_sigma_table wraps those numbers in titles, notes and columns; the other builders compute
 * row by row on the calling thread. A value that misses its tolerance becomes nan with a line in a
 * failure list. The code that adds columns and the code that fills rows must keep the same order,
 * since the writers match them by position.
 */
#include "qekit/compute/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "qekit/compute/Integrate.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/model/Band.h"
#include "qekit/model/NucleonConstants.h"

namespace compute {

// Uses %g, so digits counts significant digits and trailing zeros are dropped: 1.350 prints as
// 1.35 and 0.000012345 as 1.2345e-05. At 17 digits the longest result has 24 characters, well
// within the buffer.
std::string format_number(double value, int digits) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

namespace {

// The least width of a column in the main block, and the fixed width of the columns in the
// experiment blocks.
constexpr int column_width = 18;

// The unit "1" marks a dimensionless column, which gets no bracket.
std::string column_heading(const Column& column) {
    return column.unit == "1" ? column.name : column.name + " [" + column.unit + "]";
}

// Text is never cut: if it fills the width it comes back unchanged, with no blank before it. The
// caller has to choose a width that leaves one.
std::string right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A CSV field, quoted when it holds a separator, a quote or a line end.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside the field is doubled, so a"b is written as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The unit stands once, after the last number: 1.03 and 1.35 with " GeV" give "1.03, 1.35 GeV".
std::string join_numbers(const std::vector<double>& values, const char* unit) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + format_number(values[i]);
    return text + unit;
}

// The 1-sigma error column of a value column: name_err, same unit.
Column error_column(const Column& value) {
    Column c;
    c.name = value.name + "_err";
    c.unit = value.unit;
    c.legend = value.legend + " 1{/Symbol s}";
    c.error = true;
    return c;
}

// The configuration lines above a plot; with several axial masses the
// model line names them all (each curve's legend names its own).
std::vector<std::string> caption_for(const std::vector<std::string>& describe, const std::vector<double>& masses) {
    std::vector<std::string> caption = describe;
    if (masses.size() < 2 || caption.empty()) return caption;
    // The search text must be formatted exactly as in the description line. Its closing " GeV"
    // keeps "m_A 1" from matching the start of "m_A 1.35 GeV". If it is not found, the caption
    // stays as it was.
    const std::string one = "m_A " + format_number(masses.front()) + " GeV";
    const std::size_t at = caption.front().find(one);
    if (at != std::string::npos) caption.front().replace(at, one.size(), "m_A " + join_numbers(masses, " GeV"));
    return caption;
}

// q2 = -Q2 without a negative zero.
double q2_of(double Q2) { return 0.0 - Q2; }

}  // namespace

void write_text(const Table& table, std::ostream& out) {
    out << "# " << table.title << '\n';
    for (const std::string& note : table.notes) out << "# " << note << '\n';
    for (std::size_t j = 0; j < table.columns.size(); ++j)
        out << "# column " << j + 1 << ": " << column_heading(table.columns[j]) << '\n';
    // Names right-aligned over their numbers; "# " takes the first two places.
    // A column is wide enough for its numbers and for its name with a blank.
    std::size_t width = std::max<std::size_t>(column_width, table.digits + 8);
    // The starting width of digits + 8 has room for a sign, a point, an exponent such as e-308 and
    // one blank: 10 digits give 18, 17 give 25. A name needs two places more than its length,
    // because in the first column the '#' takes one of them.
    for (const Column& c : table.columns) width = std::max(width, c.name.size() + 2);
    std::string names = "#";
    for (std::size_t j = 0; j < table.columns.size(); ++j)
        names += right(table.columns[j].name, j == 0 ? width - 1 : width);
    out << names << '\n';
    for (const std::vector<double>& row : table.rows) {
        for (double value : row) out << right(format_number(value, table.digits), width);
        out << '\n';
    }
    // The last row ends its line, so these two line ends leave two blank lines, which gnuplot
    // reads as the start of a new data set. Each experiment can thus be plotted by its index.
    for (const Measurement& m : table.data) {
        out << "\n\n# experiment: " << m.experiment << '\n';
        out << '#' << right(table.columns[0].name, column_width - 1) << right("value", column_width)
            << right("error", column_width) << '\n';
        // The length of x sets the count, so y and err must be at least as long.
        for (std::size_t i = 0; i < m.x.size(); ++i)
            out << right(format_number(m.x[i]), column_width) << right(format_number(m.y[i]), column_width)
                << right(format_number(m.err[i]), column_width) << '\n';
    }
}

// Writes one of two layouts. Without measurements there is one line per row with all its columns;
// with them, each value gets a line of its own, because the measured points need not lie on the
// grid of the curves.
void write_csv(const Table& table, std::ostream& out) {
    if (table.csv_notes) {
        out << "# " << table.title << '\n';
        for (const std::string& note : table.notes) out << "# " << note << '\n';
    }
    if (table.data.empty()) {
        for (std::size_t j = 0; j < table.columns.size(); ++j)
            out << (j ? "," : "") << csv_field(column_heading(table.columns[j]));
        out << '\n';
        for (const std::vector<double>& row : table.rows) {
            for (std::size_t j = 0; j < row.size(); ++j) out << (j ? "," : "") << format_number(row[j], table.digits);
            out << '\n';
        }
        return;
    }
    const Column& x = table.columns.at(0);
    out << "source," << csv_field(column_heading(x)) << ",value,error\n";
    // Goes curve by curve, not row by row, with the column's name as the source. The closing comma
    // leaves the error field empty, so these lines have four fields like the measured ones.
    for (std::size_t j = 1; j < table.columns.size(); ++j)
        for (const std::vector<double>& row : table.rows)
            out << csv_field(table.columns[j].name) << ',' << format_number(row[0], table.digits) << ','
                << format_number(row[j], table.digits) << ",\n";
    for (const Measurement& m : table.data)
        for (std::size_t i = 0; i < m.x.size(); ++i)
            out << csv_field(m.experiment) << ',' << format_number(m.x[i]) << ',' << format_number(m.y[i]) << ','
                << format_number(m.err[i]) << '\n';
}

double stated_accuracy(Method method) {
    switch (method) {
        case Method::trapezoid:
            return trapezoid_accuracy;
        case Method::midpoint:
            return midpoint_accuracy;
        case Method::adaptive:
            break;
    }
    // The adaptive rule has no fixed accuracy, since its tolerance comes with the request. The
    // free nucleon's sigma() handles that rule before it would ask for one.
    return 0.0;
}

int digits_for(double rtol) {
    // Rounding to d significant digits errs by up to 5e-d relative: two
    // digits beyond the tolerance keep it below rtol/20.
    const int digits = static_cast<int>(std::ceil(-std::log10(rtol))) + 2;
    // A tolerance of 3e-11 gives 11 + 2 = 13 digits; 1e-3 would give 5 and is raised to 10. More
    // than 17 digits add nothing, as 17 already identify a double. rtol must be above zero, or the
    // logarithm is not finite and cannot be converted to int.
    return std::max(10, std::min(17, digits));
}

const char* method_name(Method method) {
    switch (method) {
        case Method::trapezoid:
            return "trapezoid";
        case Method::midpoint:
            return "midpoint";
        case Method::adaptive:
            return "adaptive";
    }
    return "";
}

std::string energies_note(const SigmaRequest& request, std::size_t count) {
    // Makes the same choice as energies_of, where a given list wins over the grid settings; the
    // two must change together or the note would describe other energies than the table holds.
    if (!request.energies.empty()) return "energies: " + std::to_string(count) + " given";
    return "grid: " + std::to_string(count) + " energies, " + (request.spacing == Spacing::log ? "log" : "linear") +
           ", " + format_number(request.e_min) + " to " + format_number(request.e_max) + " GeV";
}

std::vector<double> energies_of(const SigmaRequest& request) {
    // A given list is used as it stands, neither sorted nor stripped of duplicates, so the table's
    // rows follow the caller's order.
    if (!request.energies.empty()) return request.energies;
    return make_grid(request.e_min, request.e_max, request.points, request.spacing);
}

// Each job takes one energy and computes all models and rules there. Jobs write to slots fixed by
// energy, model and rule, so they need no lock, and the totals and failure lines are put together
// after the threads are done.
SigmaValues sigma_values(const SigmaRequest& request, Progress* progress) {
    SigmaValues values;
    values.energies = energies_of(request);
    const std::vector<double>& energies = values.energies;
    const std::size_t n_models = request.models.size();
    const std::size_t n_methods = request.methods.size();
    const bool several = n_models > 1;
    std::vector<double> masses;
    for (const ModelConfig& m : request.models) masses.push_back(m.m_A);

    // One copy of every model per thread: the free nucleon's sigma and
    // sigma_old change the refinement counter inside it.
    const int threads = std::max(1, std::min<int>(request.threads, static_cast<int>(energies.size())));
    std::vector<std::vector<std::unique_ptr<CrossSectionModel>>> copies(static_cast<std::size_t>(threads));
    // The first set is built from the configurations and the other threads' sets are copied from
    // it. There is at least one set, even for an empty energy list, because threads is never below
    // 1.
    for (const ModelConfig& m : request.models) copies.front().push_back(make_cross_section_model(m));
    for (std::size_t t = 1; t < copies.size(); ++t)
        for (const auto& model : copies.front()) copies[t].push_back(model->copy());

    // Where nothing reacts the values keep their zeros.
    values.sigma.assign(n_models * n_methods, std::vector<double>(energies.size(), 0.0));
    // Copies the shape and the zeros of sigma. Without a band, error stays empty, so code that
    // reads it must check request.band first.
    if (request.band) values.error = values.sigma;
    // Per energy and model: the evaluations counted, and the failures of
    // that energy in method order.
    std::vector<long> calls(energies.size() * n_models, 0);
    std::vector<std::vector<std::string>> row_failures(energies.size() * n_models);
    parallel_for(
        static_cast<long>(energies.size()), threads,
        [&](int worker, long i) {
            const std::size_t row_index = static_cast<std::size_t>(i);
            const double e_nu = energies[row_index];
            for (std::size_t m = 0; m < n_models; ++m) {
                CrossSectionModel& model = *copies[static_cast<std::size_t>(worker)][m];
                // One call covers all rules at this energy. The row must hold one point per
                // requested method, in the order of request.methods, because the loop below pairs
                // them by index.
                const SigmaRow row = model.sigma(e_nu, request.methods, request.rtol, request.band);
                for (std::size_t k = 0; k < n_methods; ++k) {
                    const SigmaPoint& p = row.points[k];
                    calls[row_index * n_models + m] += p.calls;
                    if (!p.failure.empty()) {
                        std::ostringstream w;
                        w << model.sigma_rule_name(request.methods[k]) << " sigma at E = " << format_number(e_nu)
                          << " GeV";
                        if (several) w << " (m_A " << format_number(masses[m]) << " GeV)";
                        w << " " << p.failure << ": written as nan";
                        row_failures[row_index * n_models + m].push_back(w.str());
                    }
                    // Columns are grouped by model, then rule: with two rules, the first rule of
                    // model 1 is column 2. build_sigma_table relies on this order when it names
                    // the columns.
                    const std::size_t column = m * n_methods + k;
                    values.sigma[column][row_index] = p.value;
                    // A failed value takes its error with it, so that no finite error stands
                    // beside a nan.
                    if (request.band) values.error[column][row_index] = std::isnan(p.value) ? p.value : row.error;
                }
            }
        },
        progress, "energies");

    // Failures come out by energy, then model, then rule, whichever thread met them first.
    for (std::size_t i = 0; i < energies.size(); ++i)
        for (std::size_t m = 0; m < n_models; ++m) {
            values.adaptive_calls += calls[i * n_models + m];
            for (std::string& f : row_failures[i * n_models + m]) values.failures.push_back(std::move(f));
        }
    return values;
}

SigmaOutcome build_sigma_table(const SigmaRequest& request, Progress* progress) {
    SigmaValues values = sigma_values(request, progress);
    SigmaOutcome outcome;
    Table& table = outcome.table;
    const std::vector<double>& energies = values.energies;
    const std::size_t n_models = request.models.size();
    const std::size_t n_methods = request.methods.size();
    const bool several = n_models > 1;
    // The first model speaks for the whole table: it supplies the title, the rule names and the
    // notes. at(0) throws if the request holds no model.
    const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(request.models.at(0));

    table.title = "qe_tables sigma: total CCQE cross-section sigma(E)" + model->description().in_title;
    std::vector<double> masses;
    for (const ModelConfig& m : request.models) masses.push_back(m.m_A);
    table.notes = header_lines(request.models);
    // Taken before the notes below are added, so the caption above a plot holds the configuration
    // lines and not the grid and rule notes.
    table.caption = caption_for(table.notes, masses);
    // A model of several rules has a group of columns per mass.
    if (several)
        table.notes.push_back(
            "m_A = " + join_numbers(masses, " GeV") +
            (model->capabilities().sigma_rules.size() > 1 ? ": one group of columns each" : ": one column each"));
    table.notes.push_back(energies_note(request, energies.size()));
    for (std::string& note : model->sigma_notes(request.methods, request.rtol)) table.notes.push_back(std::move(note));
    if (request.band)
        table.notes.push_back(
            "_err: 1-sigma of sigma from the covariance of the axial z-expansion coefficients, linear propagation "
            "(gradient integrated by 64-point Gauss-Legendre in t)");

    table.columns.push_back({"E", "GeV", "E"});
    // The nesting of model, rule and then error must match the order in which the rows are filled
    // further down.
    for (std::size_t m = 0; m < n_models; ++m) {
        const std::string mass = format_number(masses[m]);
        for (Method method : request.methods) {
            const std::string rule = model->sigma_rule_name(method);
            Column c;
            // With several masses the name carries its own, as in sigma_adaptive[m_A=1.35], to
            // keep the columns apart.
            c.name = "sigma_" + rule + (several ? "[m_A=" + mass + "]" : "");
            c.unit = "1e-38 cm^2";
            if (!several)
                c.legend = model->sigma_rule_legend(method);
            else if (n_methods == 1)
                c.legend = "m_A = " + mass + " GeV";
            else
                c.legend = rule + ", m_A = " + mass + " GeV";
            table.columns.push_back(c);
            // Comes after the legend is set, because error_column builds its own name and legend
            // from those of c.
            if (request.band) table.columns.push_back(error_column(c));
        }
    }
    table.x_label = "E_{/Symbol n} [GeV]";
    table.y_label = "{/Symbol s} [10^{-38} cm^2]";
    table.log_x = request.spacing == Spacing::log;
    table.key = "bottom right box opaque";

    for (std::size_t i = 0; i < energies.size(); ++i) {
        std::vector<double> row{energies[i]};
        // Walks the columns of sigma_values in their stored order and puts each error straight
        // after its value, as the headings have it.
        for (std::size_t column = 0; column < n_models * n_methods; ++column) {
            row.push_back(values.sigma[column][i]);
            if (request.band) row.push_back(values.error[column][i]);
        }
        table.rows.push_back(std::move(row));
    }
    outcome.failures = std::move(values.failures);
    outcome.adaptive_calls = values.adaptive_calls;
    // Added last because the number of evaluations is known only after the computation; an empty
    // text means that the rules have nothing to count.
    const std::string count = model->sigma_count_note(request.methods, outcome.adaptive_calls);
    if (!count.empty()) table.notes.push_back(count);
    // The printed digits follow the tolerance, so that rounding in the output does not hide the
    // accuracy asked for.
    table.digits = digits_for(request.rtol);
    return outcome;
}

namespace {

// The grid note of a dsigma table: "grid: 50 Q2 values, linear, ...".
std::string dsigma_grid_note(const DsigmaRequest& request, const CrossSectionModel& model, const std::string& name,
                             double lo, double hi) {
    const std::string range = format_number(lo) + " to " + format_number(hi) + " GeV^2";
    return "grid: " + std::to_string(request.points) + " " + name + " values, " +
           (request.spacing == Spacing::linear ? "linear" : "uniform in Q/(1 GeV + Q)") + ", " +
           (request.variable == Variable::Q2QE
                ? range + " (twice the top of the true Q2 range; Q2QE has a thin tail beyond)"
                : model.q2_range_note(range));
}

// The Q2_QE note of a dsigma table: how Q2_QE is reconstructed.
std::string q2qe_note(const ModelConfig& config) {
    // The binding energy named here is the constant that build_dsigma_table passes to
    // dsigma_dQ2QE; change both together.
    return "Q2QE: Q2 reconstructed from " + lepton_words(config) +
           (config.lepton == "mu" ? " as MiniBooNE does"
                                  : " with MiniBooNE's formula, its mass in place of the muon's") +
           " (struck nucleon at rest, E_B " + format_number(rfg::E_B_miniboone) + " GeV; PRD 81 (2010) 092005)";
}

}  // namespace

// Evaluates all models on one grid, a column for each. The limits, the threshold test and the
// wording of the notes come from the first model, and at(0) throws if there is none.
Table build_dsigma_table(const DsigmaRequest& request, std::vector<std::string>* failures) {
    Table table;
    const std::vector<ModelConfig>& models = request.models;
    const double e_nu = request.e_nu;
    const bool several = models.size() > 1;
    const bool qe = request.variable == Variable::Q2QE;
    std::vector<std::unique_ptr<CrossSectionModel>> xs;
    std::vector<double> masses;
    for (const ModelConfig& m : models) {
        xs.push_back(make_cross_section_model(m));
        masses.push_back(m.m_A);
    }
    const CrossSectionModel& first = *xs.at(0);
    const rfg::Interval support = first.q2_range(e_nu);
    // Q2_QE runs beyond the true support: it grows without bound as Q2 + m^2
    // approaches 2 (M_n - E_B) E (E_QE -> infinity).  Up to twice the top of
    // the support holds all but ~1e-3 of sigma above 0.5 GeV.
    const double lo = qe ? 0.0 : support.lo;
    // For a true range of 0.01 to 1.2 GeV^2, the Q2QE grid runs from 0 to 2.4.
    const double hi = qe ? 2.0 * support.hi : support.hi;
    const std::string name = qe ? "Q2QE" : "Q2";
    table.title = "qe_tables dsigma: differential CCQE cross-section dsigma/d" + name + first.description().in_title +
                  " at E = " + format_number(e_nu) + " GeV";
    table.notes = header_lines(models);
    table.caption = caption_for(table.notes, masses);
    if (several) table.notes.push_back("m_A = " + join_numbers(masses, " GeV") + ": one column each");
    if (qe) table.notes.push_back(q2qe_note(models.at(0)));
    table.notes.push_back(dsigma_grid_note(request, first, name, lo, hi));
    if (request.band)
        table.notes.push_back("_err: 1-sigma from the covariance of the axial z-expansion coefficients, linear");
    table.columns.push_back({name, "GeV^2", name});
    for (double mass : masses) {
        table.columns.push_back(
            {(qe ? "dsigma_dQ2QE" : "dsigma_dQ2") + (several ? "[m_A=" + format_number(mass) + "]" : std::string()),
             "1e-38 cm^2/GeV^2",
             several ? "m_A = " + format_number(mass) + " GeV"
                     : (qe ? "d{/Symbol s}/dQ^2_{QE}" : "d{/Symbol s}/dQ^2")});
        // error_column returns its new column before push_back runs, so the reference to the last
        // element is no longer in use if the vector has to move its storage.
        if (request.band) table.columns.push_back(error_column(table.columns.back()));
    }
    // Where the first model does not react, the table keeps its notes and headings but has no
    // rows.
    if (first.reacts(e_nu))
        for (double x : make_grid(lo, hi, request.points, request.spacing)) {
            std::vector<double> row{x};
            for (std::size_t m = 0; m < xs.size(); ++m) {
                if (request.band) {
                    const qekit::ValueError d = xs[m]->dsigma_dQ2_band(x, e_nu);
                    row.push_back(d.value);
                    row.push_back(d.error);
                } else if (!qe) {
                    row.push_back(xs[m]->dsigma_dQ2(x, e_nu));
                } else {
                    try {
                        row.push_back(xs[m]->dsigma_dQ2QE(x, e_nu, rfg::E_B_miniboone, request.rtol));
                    } catch (const std::runtime_error& e) {
                        // Without a failure list the exception goes on to the caller and the table
                        // is lost. With one, the point becomes nan and the remaining points are
                        // still computed. Exceptions not derived from std::runtime_error pass
                        // through in both cases.
                        if (!failures) throw;
                        failures->push_back(std::string(e.what()) + ": written as nan");
                        row.push_back(std::nan(""));
                    }
                }
            }
            table.rows.push_back(row);
        }
    table.x_label = qe ? "Q^2_{QE} [GeV^2]" : "Q^2 [GeV^2]";
    table.y_label = qe ? "d{/Symbol s}/dQ^2_{QE} [10^{-38} cm^2/GeV^2]" : "d{/Symbol s}/dQ^2 [10^{-38} cm^2/GeV^2]";
    return table;
}

Table build_dsigma_table(const std::vector<ModelConfig>& models, double e_nu, int points, Spacing spacing, bool band) {
    DsigmaRequest request;
    request.models = models;
    request.e_nu = e_nu;
    request.points = points;
    request.spacing = spacing;
    request.band = band;
    return build_dsigma_table(request);
}

// The order is shared with the values of form_factors_at, the legends in build_ff_table and the
// index constants used there, so a new or moved entry has to be changed in all of them.
const std::array<const char*, form_factor_count>& form_factor_names() {
    static const std::array<const char*, form_factor_count> names{
        "G_E_p", "G_E_n", "G_M_p", "G_M_n", "F_1_V", "xiF_2_V", "F_A", "F_A_err", "F_P", "muGEp_over_GMp"};
    return names;
}

FormFactorValues form_factors_at(const Elastic& model, double moment, double Q2, bool band) {
    // Each form factor evaluated once (F_1, xi F_2 from the Sachs ones, F_P
    // from F_A): the same doubles as each evaluated on its own.
    const double q2 = q2_of(Q2);
    // Kept in locals because they are used several times: in the vector form factors, in the
    // result and, for the proton, in the ratio.
    const double GEp = model.G_E_p(q2), GEn = model.G_E_n(q2), GMp = model.G_M_p(q2), GMn = model.G_M_n(q2);
    const Elastic::VectorFormFactors v = Elastic::vector_form_factors(q2, GEp, GEn, GMp, GMn);
    const double FA = model.F_A(q2);
    // The values stand in the order of form_factor_names. Without a band the error slot is 0.0 and
    // build_ff_table leaves it out. The last entry is scaled by the moment, so G_E^p = 1 with
    // G_M^p equal to the moment gives 1.
    return {GEp,
            GEn,
            GMp,
            GMn,
            v.F1,
            v.F2,
            FA,
            band ? qekit::F_A_band(model, q2).error : 0.0,
            model.F_P_from(q2, FA),
            moment * GEp / GMp};
}

Table build_ff_table(const ModelConfig& config, const std::vector<double>& Q2, Spacing spacing, bool band) {
    Table table;
    const Elastic model = config.make_elastic();
    table.title = "qe_tables ff: nucleon form factors";
    // The cross-section model is built just for its description lines; the numbers come from the
    // Elastic above.
    table.notes = make_cross_section_model(config)->describe();
    // Lines are picked by position, here and in the next statement, so reordering the lines of
    // describe() would change what the caption says.
    table.caption = {table.notes.at(0)};
    if (config.axial != "dipole") table.caption.push_back(table.notes.at(2));  // the axial form factor
    // Q2 must not be empty, since front() and back() are read without a check.
    table.notes.push_back("grid: " + std::to_string(Q2.size()) + " Q2 values, " + format_number(Q2.front()) + " to " +
                          format_number(Q2.back()) + " GeV^2");
    // Chosen by the G_M^p parametrization, because it is G_M^p that the ratio divides by.
    const double moment = proton_moment_of(config.gmp);
    table.notes.push_back("xiF_2_V is the isovector Pauli form factor times xi = mu_p - mu_n; muGEp_over_GMp = " +
                          format_number(moment) + " G_E^p/G_M^p; every form factor is dimensionless");
    if (band) table.notes.push_back("F_A_err: 1-sigma from the covariance of the axial z-expansion coefficients");
    // Legends in gnuplot enhanced text, in the order of form_factor_names.
    static const char* const legends[form_factor_count] = {
        "G_E^p", "G_E^n", "G_M^p", "G_M^n", "F_1^V", "{/Symbol x}F_2^V", "F_A", "", "F_P", "{/Symbol m}_p G_E^p/G_M^p"};
    // Counted from 0 in form_factor_names, where F_A_err at 7 is included although its column may
    // be left out.
    constexpr std::size_t F_P_index = 8;
    table.columns.push_back({"Q2", "GeV^2", "Q2"});
    for (std::size_t k = 0; k < form_factor_count; ++k) {
        // columns.back() is F_A's column here because F_A comes directly before F_A_err in the
        // list; with another entry between them the error would be named after the wrong column.
        if (k == F_A_err_index) {
            if (band) table.columns.push_back(error_column(table.columns.back()));
            continue;
        }
        Column c{form_factor_names()[k], "1", legends[k]};
        c.log_magnitude = k == F_P_index;  // the pion pole dominates F_P
        table.columns.push_back(c);
    }
    for (double x : Q2) {
        const FormFactorValues values = form_factors_at(model, moment, x, band);
        std::vector<double> row{x};
        // Skips the same entry as the heading loop, so that rows and columns keep equal length
        // with and without a band.
        for (std::size_t k = 0; k < form_factor_count; ++k)
            if (k != F_A_err_index || band) row.push_back(values[k]);
        table.rows.push_back(row);
    }
    table.x_label = "Q^2 [GeV^2]";
    table.log_x = spacing == Spacing::log;
    table.panels = true;
    table.plot_height = 900;
    return table;
}

Table build_ratio_table(const std::vector<double>& Q2, std::vector<Measurement> data, const std::string& data_notes,
                        Spacing spacing) {
    Table table;
    table.title = "qe_tables ratio: proton form-factor ratio mu_p G_E^p/G_M^p";
    table.notes.push_back(
        "mu_p G_E^p/G_M^p, G_E^p and G_M^p of one parametrization, mu_p = 1 + 1.794 (Kit.h parametrizations) or " +
        format_number(qekit::proton_moment) + " (BBBA05, Kelly)");
    table.notes.push_back("grid: " + std::to_string(Q2.size()) + " Q2 values, " + format_number(Q2.front()) + " to " +
                          format_number(Q2.back()) + " GeV^2");
    if (!data_notes.empty()) table.notes.push_back(data_notes);
    table.columns.push_back({"Q2", "GeV^2", "Q2"});
    std::vector<Elastic> models;
    std::vector<double> moments;
    // Each name is set for both G_E^p and G_M^p, so a name in this list must also be valid for
    // gmp. Its own moment goes with it, since the parametrizations do not all use the same one.
    for (const std::string& name : gep_names().names) {
        moments.push_back(proton_moment_of(name));
        ModelConfig config;
        config.gep = name;
        config.gmp = name;
        models.push_back(config.make_elastic());
        table.columns.push_back({name, "1", name, true});
    }
    for (double x : Q2) {
        // Column 0 is Q2, so model m fills column m + 1, the place its heading took above.
        std::vector<double> row{x};
        for (std::size_t m = 0; m < models.size(); ++m)
            row.push_back(moments[m] * models[m].G_E_p(q2_of(x)) / models[m].G_M_p(q2_of(x)));
        table.rows.push_back(row);
    }
    // Curves that coincide everywhere (dipole and Olsson share their shape
    // between G_E^p and G_M^p, so both ratios are 1 up to rounding) would
    // hide each other: the legend says so.
    for (std::size_t j = 2; j < table.columns.size(); ++j)
        for (std::size_t i = 1; i < j; ++i) {
            // Column i must agree with column j in all rows to 1e-12 relative. The search starts
            // at 1 to pass over Q2 and stops at the first match: if curves 1, 2 and 3 coincide,
            // both 2 and 3 are said to be identical to 1.
            const bool same = std::all_of(table.rows.begin(), table.rows.end(), [&](const std::vector<double>& row) {
                return std::abs(row[i] - row[j]) <= 1e-12 * std::abs(row[i]);
            });
            if (!same) continue;
            // Built from the names and not from the legends, so a remark added to an earlier curve
            // is not repeated in this one.
            table.columns[j].legend = table.columns[j].name + " (identical to " + table.columns[i].name + ")";
            break;
        }
    // If there are measurements, their presence also switches write_csv to its layout of one value
    // per line.
    table.data = std::move(data);
    table.x_label = "Q^2 [GeV^2]";
    table.y_label = "{/Symbol m}_p G_E^p/G_M^p";
    table.log_x = spacing == Spacing::log;
    // Long experiment names: the legend goes under the frame, one a line.
    table.key = "below left Left reverse maxcols 1 font ',10'";
    table.plot_height = 800;
    return table;
}

}  // namespace compute
