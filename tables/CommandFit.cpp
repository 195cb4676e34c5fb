// qe_tables fit: model parameters fitted to published neutrino datasets.
//
// Each dataset is compared with the model as its experiment prescribes (see
// confront/Datasets.h); the chi^2 of all datasets named is minimised
// together.  The model is the one of the model options, with per-dataset
// defaults where an option is not given (confront/FitSetup.h, the rule
// qekit.fit shares): the nuclear correction of the target (SinghD for
// deuterium, none for free protons and, for now, for carbon); the muon and
// the neutrino or antineutrino of the beam are the dataset's, never an
// option's.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Chi2.h"
#include "CliSupport.h"
#include "Command.h"
#include "DataPath.h"
#include "Datasets.h"
#include "FermiGasFit.h"
#include "Fit.h"
#include "FitPlot.h"
#include "FitSetup.h"
#include "FreeNucleon.h"
#include "Plot.h"

namespace qe_tables {

namespace {

// The digits are significant digits, not decimals, and trailing zeros are dropped: 1.0123456 gives
// "1.01235" and 1.0 gives "1".
std::string number(double x, int digits = 6) {
    std::ostringstream s;
    s.precision(digits);
    s << x;
    return s.str();
}

// Builds the range list for the help of --free, in the form "name (lo to hi unit)". The unit must
// point to a string; an empty one marks a dimensionless parameter and is left out together with
// its space.
std::string choice_names() {
    std::string s;
    for (const confront::FreeChoice& c : confront::free_choices())
        s += (s.empty() ? "" : ", ") + std::string(c.name) + " (" + number(c.lo) + " to " + number(c.hi) +
             (*c.unit ? std::string(" ") + c.unit : std::string()) + ")";
    return s;
}

// Tells whether an option was typed, which its value cannot show: a typed value may equal the
// default, yet it must override the dataset's own choice. The spelling must match exactly, dashes
// included.
bool given(const Context& context, const char* option) {
    for (const std::string& o : context.model_options_given)
        if (o == option) return true;
    return false;
}

// There is no default label, so a compiler that warns about unhandled enumerators can point here
// when a comparison is added. The final return covers a value outside the enumeration.
const char* comparison_text(confront::Comparison c) {
    switch (c) {
        case confront::Comparison::poisson_shape:
            return "event-rate shape, Poisson likelihood ratio, normalisation profiled";
        case confront::Comparison::diagonal_with_pull:
            return "flux-averaged dsigma/dQ2, diagonal errors and a normalisation pull";
        case confront::Comparison::covariance:
            return "flux-averaged dsigma/dQ2, full covariance";
    }
    return "";
}

// run() works in a fixed order: resolve options, load the datasets and build one term for each,
// fit them together, then fill notes, rows and the optional JSON file. The plot is left as a
// closure that the caller may run later. That closure reaches back into datasets_, so the command
// must outlive the Outcome it returns.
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
                    // An empty string accepts the name. Since names are checked here, run() can
                    // dereference the result of find_dataset() without testing it again.
                    return confront::find_dataset(name)
                               ? std::string()
                               : "'" + name + "' is not a dataset; the datasets are " + confront::dataset_names();
                },
                "DATASET"));
        c.add_option("--free", free_,
                     "Parameters to fit, comma separated, each searched in its range: " + choice_names())
            ->delimiter(',')
            ->capture_default_str();
        // Kept so that count() can tell an absent --json from one given with an empty file name,
        // which is an error.
        json_option_ = c.add_option("--json", json_file_, "Also write the result as JSON into FILE")->type_name("FILE");
        c.add_option("--q2min", q2_lo_, "Fit only the bins above this Q2, GeV^2")
            ->check(number_check(0.0, Bound::at_least, highest_Q2))
            ->capture_default_str();
        c.add_option("--q2max", q2_hi_, "Fit only the bins below this Q2, GeV^2")
            ->check(number_check(0.0, Bound::above, highest_Q2))
            ->capture_default_str();
        c.add_option("--rtol", rtol_, "Relative tolerance of every integral of the predictions")
            ->check(number_check(1e-12, Bound::at_least, 1e-3))
            ->capture_default_str();
    }

    Outcome run(const Context& context) override {
        check_json_target();
        const ModelConfig& model = context.models.at(0);
        confront::ModelChoice choice;
        // A field is filled only when its option was typed; otherwise it stays unset and
        // dataset_model() applies the default of the dataset.
        if (given(context, "--nuclear")) choice.nuclear = model.nuclear;
        if (given(context, "--lepton")) choice.lepton = model.lepton;
        if (given(context, "--ml")) choice.m_l = model.m_l;
        choice.antineutrino = given(context, "--antineutrino");
        std::vector<confront::FitParameter> parameters;
        try {
            // An invalid_argument here comes from the words of --free, so it is passed on as a
            // usage error.
            parameters = confront::fit_parameters(free_, model.m_A);
        } catch (const std::invalid_argument& e) {
            throw UsageError{e.what()};
        }
        // Position of m_A in the parameter vector, found once and handed to each term's model so
        // that all terms read the mass from the same place.
        const std::size_t m_A_index = confront::parameter_index(parameters, "m_A");

        Table table;
        // Datasets and their models.
        datasets_.clear();
        // The terms keep pointers to elements of datasets_. One element is pushed per name, so
        // reserving that many prevents a reallocation, which would leave the earlier pointers
        // dangling.
        datasets_.reserve(names_.size());
        std::vector<confront::FitTerm> terms;
        for (const std::string& name : names_) {
            const confront::DatasetInfo& info = *confront::find_dataset(name);
            // Datasets are compared by the address of their DatasetInfo, so a repeated name is
            // caught whatever its spelling, as long as find_dataset() leads to the same entry.
            for (const confront::Dataset& d : datasets_)
                if (d.info == &info) throw UsageError{"fit: " + name + " is named twice (its bins would count twice)"};
            confront::DatasetModel own;
            try {
                own = confront::dataset_model(info, choice);
            } catch (const std::invalid_argument& e) {
                throw UsageError{e.what()};
            }
            const std::string data_path = qekit::find_data(confront::dataset_folder(info) + "/" + info.data_file);
            // A missing file is a RunError, since the command line itself is valid; UsageError is
            // kept for what the user can change in the options.
            if (data_path.empty())
                throw RunError{"cannot find dataset " + name + ": " +
                               qekit::not_found_message(confront::dataset_folder(info) + "/" + info.data_file)};
            // Cuts the file name off: "a/b/c.dat" gives "a/b". load_dataset() takes the folder,
            // and the notes report it.
            const std::string folder = data_path.substr(0, data_path.rfind('/'));
            try {
                // The cut is applied before the dataset is stored, so the fit, the bin counts and
                // the table rows all see the same remaining bins.
                datasets_.push_back(confront::restrict_q2(confront::load_dataset(info, folder), q2_lo_, q2_hi_));
            } catch (const confront::ReadError& e) {
                throw RunError{e.what()};
            }
            // A dataset without bins would add nothing to the chi^2 and yet be listed as fitted,
            // so it is refused.
            if (datasets_.back().data.size() == 0) throw UsageError{"--q2min/--q2max leave no bin of " + name};
            const ModelConfig config = fit_config(model, own);
            // Either option replaces the default lepton of the dataset, so one of them is enough
            // to drop the "(dataset default)" remark.
            const bool own_lepton = given(context, "--lepton") || given(context, "--ml");
            table.notes.push_back(name + ": " + info.title + "; " + info.reference + "; folder " + folder);
            table.notes.push_back(name + ": target " + info.target + ", nuclear correction " + config.nuclear +
                                  (own.nuclear_chosen ? " (--nuclear)" : " (dataset default)") + ", lepton " +
                                  (config.lepton.empty() ? "of mass " + number(config.m_l) + " GeV" : config.lepton) +
                                  (own_lepton ? "" : " (dataset default)") + "; compared as " +
                                  comparison_text(info.comparison));
            // front() here and back() below need describe() to return at least one line.
            table.notes.push_back(name + ": " + config.describe().front());
            if (q2_lo_ > 0.0 || q2_hi_ < highest_Q2)
                table.notes.push_back(name + ": " + std::to_string(datasets_.back().data.size()) + " bins inside " +
                                      number(q2_lo_) + " <= Q2 <= " + number(q2_hi_) + " GeV^2");
            // The Fermi gas and the free nucleon need different prediction functions. Each path
            // pushes exactly one term or throws, which keeps terms and datasets_ in step.
            if (config.fermi_gas()) {
                // Tested before the model is built: this prediction is made in reconstructed Q2_QE
                // and cannot be set against bins of true Q2.
                if (!binned_in_q2qe(info))
                    throw UsageError{
                        "--nuclear rfg: the Fermi gas is compared in MiniBooNE's reconstructed Q2_QE "
                        "(miniboone2010); " +
                        name + " is binned in true Q2"};
                table.notes.push_back(name + ": " + config.describe().back());
                table.notes.push_back(name +
                                      ": predicted in Q2_QE (muon only, E_B 0.034 GeV), folded over the whole flux "
                                      "with two Gauss-Legendre energies per flux bin");
                try {
                    terms.push_back({&datasets_.back(), fermi_gas_model(config, datasets_.back(), m_A_index)});
                } catch (const std::invalid_argument& e) {
                    throw RunError{e.what()};
                }
                continue;
            }
            terms.push_back(
                {&datasets_.back(), confront::free_nucleon_at(config.make_elastic(), config.isign, m_A_index)});
        }

        confront::FitResult result;
        confront::PredictOptions options;
        options.rtol = rtol_;
        // Created inside the try block, because the constructor may throw as well, but declared
        // outside it, because the plot needs the same fitter later.
        std::unique_ptr<confront::Fitter> fitter;
        try {
            fitter = std::make_unique<confront::Fitter>(terms, parameters, options);
            result = fitter->fit();
        } catch (const std::invalid_argument& e) {
            // invalid_argument is a logic_error and not a runtime_error, so the two handlers do
            // not overlap: the first blames the request, the second the computation.
            throw UsageError{e.what()};
        } catch (const std::runtime_error& e) {
            throw RunError{e.what()};
        }

        // Results in the header.
        table.title = "qe_tables fit: " + join(free_) + " from " + join(names_);
        for (const std::string& line : result_lines(result)) table.notes.push_back("fit: " + line);
        // result.terms follows the order of the terms passed in, which is the order of datasets_,
        // so one index serves both here and in the row loop below.
        for (std::size_t t = 0; t < result.terms.size(); ++t) {
            const confront::TermResult& tr = result.terms[t];
            table.notes.push_back("fit: " + tr.dataset + " chi2 " + number(tr.chi2) + " over " +
                                  std::to_string(tr.bins) + " bins, normalisation " + number(tr.norm) + "; published " +
                                  datasets_[t].info->published);
        }
        table.notes.push_back(
            "columns: dataset number (in the order named), bin edges, data, error, best fit (times its normalisation); "
            "counts or 1e-38 cm^2/GeV^2");

        // Events, or a flux-averaged cross-section in 1e-38 cm^2/GeV^2 per nucleon.
        bool counts = false, cross_sections = false;
        // The conditional yields one of the two variables itself, and the assignment sets it.
        // After the loop both are true if the datasets mix counts with cross-sections.
        for (const confront::Dataset& d : datasets_)
            (d.info->observable == confront::Observable::event_rate ? counts : cross_sections) = true;
        const std::string unit = counts && cross_sections ? "events or 1e-38 cm^2/GeV^2"
                                 : counts                 ? "events"
                                                          : "1e-38 cm^2/GeV^2";
        // The rows below are filled by position, so a column added here needs a value at the same
        // place there.
        table.columns = {{"Q2", "GeV^2", "Q2"},         {"dataset", "1", "dataset"},
                         {"Q2_low", "GeV^2", "Q2 low"}, {"Q2_high", "GeV^2", "Q2 high"},
                         {"data", unit, "data"},        {"error", unit, "error"},
                         {"fit", unit, "fit"}};
        for (std::size_t t = 0; t < datasets_.size(); ++t) {
            const confront::Binned& b = datasets_[t].data;
            for (std::size_t i = 0; i < b.size(); ++i) {
                // Datasets without stored errors get the Poisson error for display: 25 events are
                // shown with an error of 5, an empty bin with 0.
                const double error = b.error.empty() ? std::sqrt(b.value[i]) : b.error[i];
                // Q2 is the bin centre, so a bin from 0.2 to 0.3 is listed at 0.25. Dataset
                // numbers start at 1, hence t + 1.
                table.rows.push_back({0.5 * (b.lo[i] + b.hi[i]), static_cast<double>(t + 1), b.lo[i], b.hi[i],
                                      b.value[i], error, result.terms[t].prediction[i]});
            }
        }

        table.csv_notes = true;  // the result stays with the rows in a CSV file

        if (json_option_->count() > 0) {
            std::ofstream out(json_file_);
            out << confront::to_json(result);
            // Closing before the test forces the buffered text out, so a full disk is noticed too
            // and not just a file that failed to open.
            out.close();
            if (!out) throw RunError{"--json: cannot write " + json_file_};
        }

        Outcome outcome;
        outcome.table = std::move(table);
        // The plot: data with the best fit, one frame per dataset, and the
        // Delta chi2 profile of each parameter (computed only for a plot).
        std::shared_ptr<confront::Fitter> shared_fitter = std::move(fitter);
        const Table drawn = outcome.table;
        const std::vector<std::string> names = names_;
        std::vector<std::string> labels;
        for (const confront::Dataset& d : datasets_)
            labels.push_back(d.info->observable == confront::Observable::event_rate
                                 ? "events"
                                 : "<d{/Symbol s}/dQ^2> (10^{-38} cm^2/GeV^2)");
        // Everything is captured by value because the locals are gone when the plot is drawn. The
        // terms inside the fitter still point into datasets_, so run() must not be called again
        // before the plot is finished. The returned string carries an error message.
        outcome.plot = [drawn, names, labels, shared_fitter, result](const std::string& file,
                                                                     const std::string& gnuplot) {
            std::vector<std::string> parameter_names;
            std::vector<std::vector<std::pair<double, double>>> profiles;
            std::vector<double> best;
            // The best-fit values in parameter order, passed to profile() together with the index
            // i of the parameter being stepped.
            for (const auto& p : result.parameters) best.push_back(p.value);
            for (std::size_t i = 0; i < result.parameters.size(); ++i) {
                const confront::ParameterResult& p = result.parameters[i];
                parameter_names.push_back(p.name);
                // Three errors each side, the range's edge on an open side.
                const double lo = std::max(p.open_below ? p.lo : p.value - 3.0 * p.error_minus, p.lo);
                const double hi = std::min(p.open_above ? p.hi : p.value + 3.0 * p.error_plus, p.hi);
                std::vector<std::pair<double, double>> curve;
                // A limit that is not finite leaves the curve empty. It is pushed all the same, so
                // that profiles and parameter_names keep the same indices.
                if (std::isfinite(lo) && std::isfinite(hi)) {
                    std::vector<double> at;
                    // 25 points with both ends included; from 0.90 to 1.23 the step is 0.01375.
                    for (int k = 0; k <= 24; ++k) at.push_back(lo + (hi - lo) * k / 24.0);
                    try {
                        const std::vector<double> d = shared_fitter->profile(i, at, best, result.chi2);
                        for (std::size_t k = 0; k < at.size(); ++k) curve.push_back({at[k], d[k]});
                    } catch (const std::runtime_error& e) {
                        // A failed profile ends the plot with a message instead of an exception,
                        // as the table has been computed already.
                        return std::string("cannot draw the profile of ") + p.name + ": " + e.what();
                    }
                }
                profiles.push_back(curve);
            }
            return draw_script(
                [&](const std::string& output, const std::string& format) {
                    return fit_plot_script(drawn, names, labels, parameter_names, profiles, output, format);
                },
                file, gnuplot);
        };
        return outcome;
    }

private:
    // The target of --json before any work: a file name, in a folder that
    // exists and may be written.
    void check_json_target() const {
        if (json_option_->count() == 0) return;
        namespace fs = std::filesystem;
        if (json_file_.empty()) throw UsageError{"--json: the file name is empty"};
        // The error_code overloads report through ec instead of throwing, so a path that cannot be
        // examined falls through to the messages below.
        std::error_code ec;
        const fs::path file(json_file_);
        if (fs::is_directory(file, ec)) throw UsageError{"--json " + json_file_ + ": is a folder, not a file"};
        // A bare "fit.json" has no parent path and belongs to the current folder; "out/fit.json"
        // gives "out".
        const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        if (!fs::is_directory(folder, ec)) throw UsageError{"--json " + json_file_ + ": no folder " + folder.string()};
        // An existing file must itself be writable, since it is overwritten; a new one needs write
        // permission on its folder.
        if (fs::exists(file, ec) ? access(file.c_str(), W_OK) != 0 : access(folder.c_str(), W_OK) != 0)
            throw UsageError{"--json " + json_file_ + ": cannot write there"};
    }

    // The result lines of the header (and of a CSV file's comments).
    static std::vector<std::string> result_lines(const confront::FitResult& result) {
        std::vector<std::string> lines;
        for (const confront::ParameterResult& p : result.parameters) {
            const std::string unit = p.name == "m_A" ? " GeV" : "";
            // A Hessian that is not positive definite gives no finite error, and the line says so
            // instead of printing nan or inf.
            const std::string hessian = std::isfinite(p.error_hessian)
                                            ? "+-" + number(p.error_hessian, 3) + unit + " (Hessian)"
                                            : "no Hessian error (not positive definite there)";
            std::string line = p.name + " = " + number(p.value);
            if (!p.open_below && !p.open_above) {
                line += " -" + number(p.error_minus, 3) + " +" + number(p.error_plus, 3) + unit + " (Delta chi2 = 1)";
            } else if (p.open_below && p.open_above) {
                line += unit + ", Delta chi2 < 1 across the whole range " + number(p.lo) + " to " + number(p.hi) +
                        unit + ": no limit at Delta chi2 = 1";
            } else if (p.open_above) {
                line += unit + ", no upper crossing below the range edge " + number(p.hi) + unit + ": " + p.name +
                        " > " + number(p.value - p.error_minus) + unit + " at Delta chi2 = 1";
            } else {
                line += unit + ", no lower crossing above the range edge " + number(p.lo) + unit + ": " + p.name +
                        " < " + number(p.value + p.error_plus) + unit + " at Delta chi2 = 1";
            }
            lines.push_back(line + ", " + hessian);
        }
        const confront::ParameterResult& scanned = result.parameters.at(result.scanned);
        const std::string scanned_unit = scanned.name == "m_A" ? " GeV" : "";
        // Only minima less than 1 above the best fit are reported, since these lie within the
        // one-parameter error criterion. The exact comparison with lo and hi marks a minimum that
        // sits on the edge itself, not one near it.
        for (const confront::OtherMinimum& m : result.other_minima)
            if (m.delta_chi2 < 1.0)
                lines.push_back(
                    "another minimum at " +
                    std::string(m.values.at(result.scanned) == scanned.lo || m.values.at(result.scanned) == scanned.hi
                                    ? "the range edge "
                                    : "") +
                    scanned.name + " = " + number(m.values.at(result.scanned)) + scanned_unit + " with chi2 " +
                    number(m.chi2) + ", only " + number(m.delta_chi2, 3) +
                    " above the best fit: the data do not single out one valley");
        // With more than one piece, the -/+ errors describe just the interval around the best fit,
        // and the reader must be told that other values are allowed as well.
        if (scanned.pieces > 1)
            lines.push_back("the Delta chi2 < 1 region of " + scanned.name + " is " + std::to_string(scanned.pieces) +
                            " separate intervals; the errors above are those of the best fit's");
        // A negative evaluations count is a marker for "not counted" and must not be printed as a
        // number.
        lines.push_back("chi2 " + number(result.chi2) + ", ndf " + std::to_string(result.ndf) + ", p-value " +
                        number(result.p_value, 3) + "; " + std::to_string(result.predictions) + " predictions" +
                        (result.evaluations >= 0
                             ? ", " + std::to_string(result.evaluations) + " dsigma/dQ2 evaluations"
                             : std::string(" (the Fermi gas does not count its dsigma/dQ2 evaluations)")));
        return lines;
    }

    // Joins with commas and no spaces, the form in which --free takes its list; an empty list
    // gives an empty string.
    static std::string join(const std::vector<std::string>& items) {
        std::string s;
        for (const std::string& i : items) s += (s.empty() ? "" : ",") + i;
        return s;
    }

    std::vector<std::string> names_;
    // The default when --free is not given; names from the command line replace it.
    std::vector<std::string> free_{"m_A"};
    std::string json_file_;
    CLI::Option* json_option_ = nullptr;
    double rtol_ = 1e-7;
    // The defaults span the full accepted range, so the note on bins inside a Q2 window appears
    // only when one bound was moved.
    double q2_lo_ = 0.0, q2_hi_ = highest_Q2;  // GeV^2
    // A member and not a local of run(), because the fit terms, and through them the plot closure,
    // point at its elements after run() has returned.
    std::vector<confront::Dataset> datasets_;
};

}  // namespace

std::unique_ptr<Command> make_fit_command(CLI::App& app, const Environment&) {
    return std::make_unique<FitCommand>(app);
}

}  // namespace qe_tables
