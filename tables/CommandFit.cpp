// qe_tables fit: model parameters fitted to published neutrino datasets.
//
// Each dataset is compared with the model as its experiment prescribes (see
// confront/Datasets.h); the chi^2 of all datasets named is minimised
// together.  The model is the one of the model options, with per-dataset
// defaults where an option is not given: the nuclear correction of the
// target (SinghD for deuterium, none for free protons and, for now, for
// carbon), the muon as the charged lepton, and the neutrino or antineutrino
// of the beam.
#include <cmath>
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
#include "FreeNucleon.h"
#include "Plot.h"

namespace qe_tables {

namespace {

// Parameters that can be fitted: name, unit, step, range.
struct FreeChoice {
    const char* name;
    const char* unit;
    double step, lo, hi;
};
constexpr FreeChoice free_choices[] = {
    {"m_A", "GeV", 0.05, 0.2, 5.0},  // axial dipole mass
    {"norm", "", 0.02, 0.05, 20.0},  // factor on every prediction
};

std::string choice_names() {
    std::string s;
    for (const FreeChoice& c : free_choices) s += (s.empty() ? "" : ", ") + std::string(c.name);
    return s;
}

std::string number(double x, int digits = 6) {
    std::ostringstream s;
    s.precision(digits);
    s << x;
    return s.str();
}

bool given(const Context& context, const char* option) {
    for (const std::string& o : context.model_options_given)
        if (o == option) return true;
    return false;
}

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
                    return confront::find_dataset(name)
                               ? std::string()
                               : "'" + name + "' is not a dataset; the datasets are " + confront::dataset_names();
                },
                "DATASET"));
        c.add_option("--free", free_, "Parameters to fit, comma separated: " + choice_names())
            ->delimiter(',')
            ->capture_default_str();
        c.add_option("--json", json_file_, "Also write the result as JSON into FILE")->type_name("FILE");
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
        if (given(context, "--antineutrino"))
            throw UsageError{"--antineutrino does not apply to fit: each dataset fixes its beam"};
        std::vector<confront::FitParameter> parameters;
        for (const std::string& name : free_) {
            const FreeChoice* choice = nullptr;
            for (const FreeChoice& c : free_choices)
                if (name == c.name) choice = &c;
            if (!choice)
                throw UsageError{"--free: '" + name + "' is not a parameter; the parameters are " + choice_names()};
            for (const auto& p : parameters)
                if (p.name == name) throw UsageError{"--free names " + name + " twice"};
            const double start = name == "m_A" ? context.models.at(0).m_A : 1.0;
            parameters.push_back({name, start, choice->step, choice->lo, choice->hi});
        }
        std::size_t m_A_index = parameters.size();
        for (std::size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].name == "m_A") m_A_index = i;

        Table table;
        // Datasets and their models.
        datasets_.clear();
        datasets_.reserve(names_.size());
        std::vector<confront::FitTerm> terms;
        for (const std::string& name : names_) {
            const confront::DatasetInfo& info = *confront::find_dataset(name);
            const std::string data_path = qekit::find_data(confront::dataset_folder(info) + "/" + info.data_file);
            if (data_path.empty())
                throw RunError{"cannot find dataset " + name + ": " +
                               qekit::not_found_message(confront::dataset_folder(info) + "/" + info.data_file)};
            const std::string folder = data_path.substr(0, data_path.rfind('/'));
            try {
                datasets_.push_back(confront::restrict_q2(confront::load_dataset(info, folder), q2_lo_, q2_hi_));
            } catch (const confront::ReadError& e) {
                throw RunError{e.what()};
            }
            if (datasets_.back().data.size() == 0) throw UsageError{"--q2min/--q2max leave no bin of " + name};
            ModelConfig config = context.models.at(0);
            const bool own_nuclear = given(context, "--nuclear");
            const bool own_lepton = given(context, "--lepton") || given(context, "--ml");
            if (!own_nuclear) config.nuclear = info.default_nuclear;
            if (!own_lepton) {
                config.lepton = "mu";
                config.m_l = lepton_mass("mu");
            }
            config.isign = info.isign;
            table.notes.push_back(name + ": " + info.title + "; " + info.reference + "; folder " + folder);
            table.notes.push_back(name + ": target " + info.target + ", nuclear correction " + config.nuclear +
                                  (own_nuclear ? " (--nuclear)" : " (dataset default)") + ", lepton " +
                                  (config.lepton.empty() ? "of mass " + number(config.m_l) + " GeV" : config.lepton) +
                                  (own_lepton ? "" : " (dataset default)") + "; compared as " +
                                  comparison_text(info.comparison));
            table.notes.push_back(name + ": " + config.describe().front());
            if (q2_lo_ > 0.0 || q2_hi_ < highest_Q2)
                table.notes.push_back(name + ": " + std::to_string(datasets_.back().data.size()) + " bins inside " +
                                      number(q2_lo_) + " <= Q2 <= " + number(q2_hi_) + " GeV^2");
            if (config.fermi_gas()) {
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
            const Elastic base = config.make_elastic();
            const int isign = config.isign;
            terms.push_back({&datasets_.back(), [base, isign, m_A_index](const std::vector<double>& values) {
                                 Elastic model = base;
                                 if (m_A_index < values.size()) model.set_m_A(values[m_A_index]);
                                 return confront::free_nucleon(model, isign);
                             }});
        }

        confront::FitResult result;
        confront::PredictOptions options;
        options.rtol = rtol_;
        std::unique_ptr<confront::Fitter> fitter;
        try {
            fitter = std::make_unique<confront::Fitter>(terms, parameters, options);
            result = fitter->fit();
        } catch (const std::invalid_argument& e) {
            throw UsageError{e.what()};
        } catch (const std::runtime_error& e) {
            throw RunError{e.what()};
        }

        // Results in the header.
        table.title = "qe_tables fit: " + join(free_) + " from " + join(names_);
        for (std::size_t i = 0; i < result.parameters.size(); ++i) {
            const confront::ParameterResult& p = result.parameters[i];
            const std::string unit = p.name == "m_A" ? " GeV" : "";
            table.notes.push_back("fit: " + p.name + " = " + number(p.value) + " -" + number(p.error_minus, 3) + " +" +
                                  number(p.error_plus, 3) + unit + " (Delta chi2 = 1), +-" +
                                  number(p.error_hessian, 3) + unit + " (Hessian)");
        }
        table.notes.push_back("fit: chi2 " + number(result.chi2) + ", ndf " + std::to_string(result.ndf) +
                              ", p-value " + number(result.p_value, 3) + "; " + std::to_string(result.predictions) +
                              " predictions, " + std::to_string(result.evaluations) + " dsigma/dQ2 evaluations");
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
        for (const confront::Dataset& d : datasets_)
            (d.info->observable == confront::Observable::event_rate ? counts : cross_sections) = true;
        const std::string unit = counts && cross_sections ? "events or 1e-38 cm^2/GeV^2"
                                 : counts                 ? "events"
                                                          : "1e-38 cm^2/GeV^2";
        table.columns = {{"Q2", "GeV^2", "Q2"},         {"dataset", "1", "dataset"},
                         {"Q2_low", "GeV^2", "Q2 low"}, {"Q2_high", "GeV^2", "Q2 high"},
                         {"data", unit, "data"},        {"error", unit, "error"},
                         {"fit", unit, "fit"}};
        for (std::size_t t = 0; t < datasets_.size(); ++t) {
            const confront::Binned& b = datasets_[t].data;
            for (std::size_t i = 0; i < b.size(); ++i) {
                const double error = b.error.empty() ? std::sqrt(b.value[i]) : b.error[i];
                table.rows.push_back({0.5 * (b.lo[i] + b.hi[i]), static_cast<double>(t + 1), b.lo[i], b.hi[i],
                                      b.value[i], error, result.terms[t].prediction[i]});
            }
        }

        if (!json_file_.empty()) {
            std::ofstream out(json_file_);
            out << confront::to_json(result);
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
        outcome.plot = [drawn, names, labels, shared_fitter, result](const std::string& file,
                                                                     const std::string& gnuplot) {
            std::vector<std::string> parameter_names;
            std::vector<std::vector<std::pair<double, double>>> profiles;
            std::vector<double> best;
            for (const auto& p : result.parameters) best.push_back(p.value);
            for (std::size_t i = 0; i < result.parameters.size(); ++i) {
                const confront::ParameterResult& p = result.parameters[i];
                parameter_names.push_back(p.name);
                const double lo = p.value - 3.0 * p.error_minus, hi = p.value + 3.0 * p.error_plus;
                std::vector<std::pair<double, double>> curve;
                if (std::isfinite(lo) && std::isfinite(hi)) {
                    std::vector<double> at;
                    for (int k = 0; k <= 24; ++k) at.push_back(lo + (hi - lo) * k / 24.0);
                    try {
                        const std::vector<double> d = shared_fitter->profile(i, at, best, result.chi2);
                        for (std::size_t k = 0; k < at.size(); ++k) curve.push_back({at[k], d[k]});
                    } catch (const std::runtime_error& e) {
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
    static std::string join(const std::vector<std::string>& items) {
        std::string s;
        for (const std::string& i : items) s += (s.empty() ? "" : ",") + i;
        return s;
    }

    std::vector<std::string> names_;
    std::vector<std::string> free_{"m_A"};
    std::string json_file_;
    double rtol_ = 1e-7;
    double q2_lo_ = 0.0, q2_hi_ = highest_Q2;  // GeV^2
    std::vector<confront::Dataset> datasets_;
};

}  // namespace

std::unique_ptr<Command> make_fit_command(CLI::App& app, const Environment&) {
    return std::make_unique<FitCommand>(app);
}

}  // namespace qe_tables
