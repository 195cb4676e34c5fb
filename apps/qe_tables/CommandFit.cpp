// qe_tables fit: model parameters fitted to published neutrino datasets.
//
// The options become a fit::FitRequest, fit::run makes the fit (the rule
// for each dataset's model, the refusals, the datasets read: the same for
// qekit.fit), and its report is printed as a table, its JSON and its plot
// (FitPlotAssembly.h).  Refusals name fields; here they are spelled as
// options.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CliSupport.h"
#include "Command.h"
#include "FitPlotAssembly.h"
#include "Plot.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/confront/Readers.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Request.h"

namespace qe_tables {

namespace {

std::string number(double x, int digits = 6) { return confront::significant(x, digits); }

// Builds the list for the help of --free, each entry as "name (lo to hi unit)" and separated by
// commas. An empty unit is left out together with its space; unit has to be a non-null C string,
// because its first character is tested.
std::string choice_names() {
    std::string s;
    for (const confront::FreeChoice& c : confront::free_choices())
        s += (s.empty() ? "" : ", ") + std::string(c.name) + " (" + number(c.lo) + " to " + number(c.hi) +
             (*c.unit ? std::string(" ") + c.unit : std::string()) + ")";
    return s;
}

// Tells whether the user typed a model option. The model's values cannot show this, because a
// typed value may equal the default. The comparison is exact, so the name must be spelled as in
// the list, dashes included.
bool given(const Context& context, const char* option) {
    for (const std::string& o : context.model_options_given)
        if (o == option) return true;
    return false;
}

// A fit's field as an option, with its value: "--free kappa", "--ma 7".
std::string option_subject(const fit::Problem& p) {
    // The switch has no default case, so a compiler that warns about unhandled enumerators points
    // here when fit::Field grows. Without a case, a new field would leave the name empty and the
    // refusal would not say which option it concerns.
    std::string name;
    switch (p.field) {
        case fit::Field::datasets:
            name = "datasets";
            break;
        case fit::Field::free:
            name = "--free";
            break;
        case fit::Field::q2min:
            name = "--q2min";
            break;
        case fit::Field::q2max:
            name = "--q2max";
            break;
        case fit::Field::rtol:
            name = "--rtol";
            break;
        case fit::Field::prior_width:
            name = "--prior-width";
            break;
        case fit::Field::prior_scale:
            name = "--prior-scale";
            break;
        case fit::Field::errors:
            name = "--errors";
            break;
        case fit::Field::antineutrino:
            name = "--antineutrino";
            break;
        case fit::Field::model:
            // Field::model covers many options, so the name comes from the second key,
            // model_field.
            name = compute::option_of(p.model_field);
            break;
    }
    return p.value.empty() ? name : name + " " + p.value;
}

// Shared by the refusals in run() and the notes in report_table(), so that both spell a field the
// same way, as the option a user types.
const fit::Spelling option_spelling{option_subject, &compute::option_spelling};

// Turns the options into a fit::FitRequest, runs it, and renders the one FitReport three ways: as
// the table, as optional JSON, and as a plot drawn on demand. Exceptions of the fit become
// UsageError when the request is at fault and RunError when reading or computing fails. The
// CLI::Option pointers are kept so that run() can tell a typed option from its default.
class FitCommand : public Command {
public:
    explicit FitCommand(CLI::App& parent)
        : Command(parent.add_subcommand(
              "fit", "Fit model parameters to neutrino datasets (" + confront::dataset_names() + ")")) {
        CLI::App& c = *app();
        c.add_option("datasets", names_, "Datasets fitted together: " + confront::dataset_names())
            ->required()
            ->check(CLI::Validator(
                [](std::string& name) {
                    return confront::find_dataset(name) || confront::find_form_factor_dataset(name)
                               ? std::string()
                               : "'" + name + "' is not a dataset; the datasets are " + confront::dataset_names();
                },
                "DATASET"));
        // No check is attached, so a name outside the list passes parsing and reaches fit::run as
        // typed.
        c.add_option("--free", free_,
                     "Parameters to fit, comma separated, each searched in its range: " + choice_names() +
                         "; kappa, E_B and p_F with --nuclear rfg only, starting at --kappa, --eb, --pf; with --axial "
                         "zexp a1..aN (-20 to 20) and norm")
            ->delimiter(',')
            ->capture_default_str();
        // The option itself is kept, not just the file name: count() separates an absent --json
        // from one given with an empty name, which check_json_target() refuses.
        json_option_ = c.add_option("--json", json_file_, "Also write the result as JSON into FILE")->type_name("FILE");
        c.add_option("--q2min", q2_lo_, "Fit only the bins above this Q2, GeV^2")
            ->check(number_check(q2_low_range))
            ->capture_default_str();
        c.add_option("--q2max", q2_hi_, "Fit only the bins below this Q2, GeV^2")
            ->check(number_check(q2_high_range))
            ->capture_default_str();
        prior_option_ = c.add_option("--prior-width", prior_width_,
                                     "--axial zexp: width w of the Gaussian prior sum_k (a_k/w)^2 on every "
                                     "coefficient past a_0; 0: no prior")
                            ->check(number_check(prior_width_range))
                            ->capture_default_str();
        prior_scale_option_ =
            c.add_option("--prior-scale", prior_scale_,
                         "--axial zexp: what --prior-width bounds: one, the coefficients (|a_k| <~ w), or a0, their "
                         "ratios to a_0 (|a_k/a_0| <~ w: the width is w |a_0|)")
                ->check(CLI::IsMember({"one", "a0"}))
                ->capture_default_str();
        c.add_option("--errors", errors_,
                     "profile: the Delta chi2 = 1 crossings of each parameter's profile and the Hessian's errors; "
                     "hessian: the Hessian's alone (no profiles: faster)")
            ->check(CLI::IsMember({"profile", "hessian"}))
            ->capture_default_str();
        c.add_option("--rtol", rtol_, "Relative tolerance of every integral of the predictions")
            ->check(number_check(fit_rtol_range))
            ->capture_default_str();
        c.add_option("--threads", threads_,
                     "Threads for the predictions of the Fermi gas (its cells, the points of its tabulation); the "
                     "results are the same for any number (0: one per core)")
            ->check(number_check(threads_range))
            ->capture_default_str();
    }

    // Replaces the base class's coefficients, so that a z-expansion fit takes confront's starting
    // values for the given shape.
    std::vector<double> zexp_default(const qekit::ZExpansionShape& shape) const override {
        return confront::zexp_default_start(shape);
    }

    Outcome run(const Context& context) override {
        // Comes before the fit because the fit can be long, and a target that cannot be written
        // should not cost the user its result.
        check_json_target();
        fit::FitRequest request;
        request.datasets = names_;
        request.free = free_;
        // One model is fitted, the first; unlike dsigma, this command does not override
        // several_masses().
        request.model = context.models.at(0);
        // These flags tell fit::run which settings the user typed. The model alone cannot: a value
        // typed equal to its default looks the same as one left out.
        request.given.nuclear = given(context, "--nuclear");
        request.given.lepton = given(context, "--lepton");
        request.given.m_l = given(context, "--ml");
        request.given.antineutrino = given(context, "--antineutrino");
        request.given.zexp_a = given(context, "--zexp-a");
        request.q2min = q2_lo_;
        request.q2max = q2_hi_;
        request.rtol = rtol_;
        // Both prior settings are passed on only when typed. Otherwise the request keeps its own
        // initial state, and the 5 and "one" held by the members serve as help text alone.
        if (prior_option_->count() > 0) request.prior_width = prior_width_;
        if (prior_scale_option_->count() > 0) request.prior_scale = prior_scale_;
        request.profile_errors = errors_ == "profile";
        // With --threads 0 the count comes from default_threads(); --threads 4 is passed on as 4.
        request.threads = threads_ == 0 ? default_threads() : threads_;
        request.progress = context.progress;
        fit::FitReport report;
        // Handlers are tried from top to bottom, so the specific types have to stay above the two
        // std:: ones, which would otherwise catch any type derived from them. invalid_argument
        // counts as a wrong request, runtime_error as a failed run.
        try {
            report = fit::run(request);
        } catch (const fit::Refused& e) {
            throw UsageError{fit::message(e.problem, option_spelling)};
        } catch (const fit::DataNotFound& e) {
            throw RunError{e.what()};
        } catch (const confront::ReadError& e) {
            throw RunError{e.what()};
        } catch (const std::invalid_argument& e) {
            throw UsageError{e.what()};
        } catch (const std::runtime_error& e) {
            throw RunError{e.what()};
        }

        Table table = report_table(report);
        if (json_option_->count() > 0) {
            // The stream is closed before it is tested, because buffered text may reach the disk
            // only then: a full disk can show up as late as close(). A failed open also leaves the
            // stream in a failed state, so the single test covers opening, writing and closing.
            std::ofstream out(json_file_);
            out << fit::json_text(fit::report_json(report));
            out.close();
            if (!out) throw RunError{"--json: cannot write " + json_file_};
        }
        Outcome outcome;
        outcome.table = std::move(table);
        // The plot (computed only for a plot): data with the best fit and the
        // model at a reference axial mass, one frame per dataset, and the
        // Delta chi2 profile of each parameter.
        outcome.plot = [report](const std::string& file, const std::string& gnuplot) {
            FitPlot plot;
            // The closure owns a copy of the report, since it may be called after run() has
            // returned and its locals are gone. Errors in preparing the plot are returned as text,
            // so a failed drawing does not discard the finished table.
            try {
                plot = fit_plot(report);
            } catch (const std::runtime_error& e) {
                return std::string("cannot draw ") + file + ": " + e.what();
            } catch (const std::invalid_argument& e) {
                return std::string("cannot draw ") + file + ": " + e.what();
            }
            // The inner lambda holds plot by reference, so draw_script must be done with it by the
            // time it returns.
            return draw_script([&](const std::string& output,
                                   const std::string& format) { return fit_plot_script(plot, output, format); },
                               file, gnuplot);
        };
        return outcome;
    }

private:
    // The report as a table: the header's notes, one row per bin, cell or
    // form-factor point.
    Table report_table(const fit::FitReport& report) const {
        const fit::FitResult& result = report.result;
        Table table;
        table.title = "qe_tables fit: " + join(free_) + " from " + join(names_);
        table.notes = fit::dataset_notes(report, option_spelling);
        for (const std::string& note : fit::result_notes(report, option_spelling)) table.notes.push_back(note);
        // neutrino_count leaves out the form-factor datasets, so a smaller number than the total
        // means at least one is present: 2 of 3 gives one.
        const bool constraints = report.neutrino_count < report.datasets.size();
        // This has to stay the last note added, because the cell layout below overwrites
        // notes.back() with its own column description.
        table.notes.push_back(
            "columns: dataset number (in the order named), bin edges, data, error, best fit (times its normalisation); "
            "counts or 1e-38 cm^2/GeV^2" +
            std::string(constraints ? "; a form-factor dataset's rows: Q2 as both edges, F_A/g_A" : ""));

        // Events, or a flux-averaged cross-section in 1e-38 cm^2/GeV^2 per nucleon.
        bool counts = false, cross_sections = false, cell_rows = false, first = true;
        // Finds which quantities the table mixes, for the units, and which row layout to use.
        // Form-factor datasets have no data pointer and are skipped. The first neutrino dataset
        // alone decides cell_rows, so the layout relies on the others sharing its kind of bins.
        for (const fit::ReportedDataset& rd : report.datasets) {
            if (!rd.data) continue;
            (rd.data->info->observable == confront::Observable::event_rate ? counts : cross_sections) = true;
            if (first) cell_rows = rd.data->info->variable == confront::BinVariable::muon_cells;
            first = false;
        }
        // With neither flag set this falls through to the cross-section unit, but then there are
        // no neutrino datasets and the next statement replaces it by "F_A/g_A". Event counts
        // fitted with a form-factor dataset give "events or F_A/g_A".
        std::string unit = counts && cross_sections ? "events or 1e-38 cm^2/GeV^2"
                           : counts                 ? "events"
                                                    : "1e-38 cm^2/GeV^2";
        if (constraints) unit = report.neutrino_count == 0 ? "F_A/g_A" : unit + " or F_A/g_A";
        table.columns = {{"Q2", "GeV^2", "Q2"},         {"dataset", "1", "dataset"},
                         {"Q2_low", "GeV^2", "Q2 low"}, {"Q2_high", "GeV^2", "Q2 high"},
                         {"data", unit, "data"},        {"error", unit, "error"},
                         {"fit", unit, "fit"}};
        // Cells have two pairs of edges and no Q2, hence eight columns instead of seven. The order
        // here must match the initialisers of the rows pushed below, which are filled by position.
        if (cell_rows) {
            table.notes.back() =
                "columns: dataset number (in the order named), cell edges in cos(theta_mu) and T_mu, data, error, best "
                "fit (times its normalisation); d2sigma/dT_mu dcos(theta_mu) per nucleon in 1e-38 cm^2/GeV";
            table.columns = {{"dataset", "1", "dataset"},           {"cos_lo", "1", "cos(theta_mu) low"},
                             {"cos_hi", "1", "cos(theta_mu) high"}, {"T_lo", "GeV", "T_mu low"},
                             {"T_hi", "GeV", "T_mu high"},          {"data", "1e-38 cm^2/GeV", "data"},
                             {"error", "1e-38 cm^2/GeV", "error"},  {"fit", "1e-38 cm^2/GeV", "fit"}};
        }
        for (const fit::ReportedDataset& rd : report.datasets) {
            if (!rd.data) continue;
            // term is the dataset's index in the fit result, while position is the number printed
            // in the table. The prediction is read with the same index as the bins, so it must
            // have an entry for each of them in the same order.
            const std::vector<double>& fit = result.terms[rd.term].prediction;
            const double number = static_cast<double>(rd.position);
            const confront::CellTable& c = rd.data->cells;
            // cell_rows stands in both loop conditions, with opposite sense, so just one of the
            // two loops runs for a dataset.
            for (std::size_t i = 0; cell_rows && i < c.size(); ++i)
                table.rows.push_back(
                    {number, c.cos_lo[i], c.cos_hi[i], c.t_lo[i], c.t_hi[i], c.value[i], c.error[i], fit[i]});
            const confront::Binned& b = rd.data->data;
            for (std::size_t i = 0; !cell_rows && i < b.size(); ++i) {
                // Data without errors of their own get the counting error sqrt(N): 25 events are
                // shown with an error of 5.
                const double error = b.error.empty() ? std::sqrt(b.value[i]) : b.error[i];
                // The leading Q2 is the middle of the bin: edges 0.2 and 0.4 give 0.3.
                table.rows.push_back({0.5 * (b.lo[i] + b.hi[i]), number, b.lo[i], b.hi[i], b.value[i], error, fit[i]});
            }
        }
        // A second pass puts the form-factor points after all the bins, whatever order the
        // datasets were named in; the dataset column still gives their place in that order. The
        // error is the root of the covariance's diagonal, so a variance of 0.0004 is shown as
        // 0.02, and correlations between points do not appear in the table.
        for (const fit::ReportedDataset& rd : report.datasets) {
            if (!rd.form_factor) continue;
            const confront::FormFactorPoints& p = rd.form_factor->points;
            const std::vector<double>& fit = result.terms[rd.term].prediction;
            for (std::size_t i = 0; i < p.q2.size(); ++i)
                table.rows.push_back({p.q2[i], static_cast<double>(rd.position), p.q2[i], p.q2[i], p.value[i],
                                      std::sqrt(p.covariance(i, i)), fit[i]});
        }
        table.csv_notes = true;  // the result stays with the rows in a CSV file
        return table;
    }

    // The target of --json before any work: a file name, in a folder that
    // exists and may be written.
    void check_json_target() const {
        if (json_option_->count() == 0) return;
        namespace fs = std::filesystem;
        if (json_file_.empty()) throw UsageError{"--json: the file name is empty"};
        // The error_code overloads return false when a query fails instead of throwing
        // filesystem_error, so a path that cannot be inspected is handled by the tests below.
        std::error_code ec;
        const fs::path file(json_file_);
        if (fs::is_directory(file, ec)) throw UsageError{"--json " + json_file_ + ": is a folder, not a file"};
        // A bare name such as fit.json has an empty parent path, which stands for the working
        // directory.
        const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        if (!fs::is_directory(folder, ec)) throw UsageError{"--json " + json_file_ + ": no folder " + folder.string()};
        // An existing file must itself be writable; for a new one it is the folder that counts.
        // access() returns 0 on success, and nothing is created or truncated by this test.
        if (fs::exists(file, ec) ? access(file.c_str(), W_OK) != 0 : access(folder.c_str(), W_OK) != 0)
            throw UsageError{"--json " + json_file_ + ": cannot write there"};
    }

    static std::string join(const std::vector<std::string>& items) {
        std::string s;
        for (const std::string& i : items) s += (s.empty() ? "" : ",") + i;
        return s;
    }

    std::vector<std::string> names_;
    std::vector<std::string> free_{"m_A"};
    std::string json_file_;
    // Set in the constructor and read through count() after parsing; the CLI11 app owns the option
    // objects, so they are not deleted here.
    CLI::Option* json_option_ = nullptr;
    CLI::Option* prior_option_ = nullptr;
    double prior_width_ = 5.0;
    CLI::Option* prior_scale_option_ = nullptr;
    std::string prior_scale_ = "one";
    double rtol_ = 1e-7;
    std::string errors_ = "profile";
    int threads_ = 0;
    double q2_lo_ = 0.0, q2_hi_ = highest_Q2;  // GeV^2
};

}  // namespace

// The Environment is unnamed because this command takes nothing from it; the parameter keeps the
// signature in line with the ratio command's factory.
std::unique_ptr<Command> make_fit_command(CLI::App& app, const Environment&) {
    return std::make_unique<FitCommand>(app);
}

}  // namespace qe_tables
