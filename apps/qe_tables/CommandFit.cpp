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

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "CliSupport.h"
#include "Command.h"
#include "FitPlot.h"
#include "Plot.h"
#include "qekit/confront/AxialConstraint.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/confront/Chi2.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/confront/FreeNucleon.h"
#include "qekit/confront/Predict.h"
#include "qekit/datapath/DataPath.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Setup.h"
#include "qekit/model/FormFactorRegistry.h"
#include "qekit/model/ZExpansion.h"

namespace qe_tables {

namespace {

std::string number(double x, int digits = 6) {
    std::ostringstream s;
    s.precision(digits);
    s << x;
    return s.str();
}

std::string choice_names() {
    std::string s;
    for (const confront::FreeChoice& c : confront::free_choices())
        s += (s.empty() ? "" : ", ") + std::string(c.name) + " (" + number(c.lo) + " to " + number(c.hi) +
             (*c.unit ? std::string(" ") + c.unit : std::string()) + ")";
    return s;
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

// Axial mass of the reference model drawn beside every fit of m_A: the
// deuterium bubble-chamber result, 1.00 +- 0.05 GeV (K.L. Miller et al.,
// Phys. Rev. D 26, 537 (1982)), against which later fits are read.
constexpr double reference_m_A_default = 1.0;  // GeV
// MiniBooNE's tables in T_mu and cos(theta_mu) are drawn against m_A = 1.03
// GeV, the deuterium value their papers compare with (Phys. Rev. D 81,
// 092005 (2010), Sec. VI).
constexpr double reference_m_A_cells = 1.03;  // GeV

// What the plot of a fit needs, kept until it is drawn.
struct PlotInputs {
    std::vector<ModelConfig> configs;  // per dataset
    std::vector<fit::DatasetTerm> terms;
    std::vector<fit::ConstraintTerm> constraints;  // form-factor datasets
    fit::ParameterSet parameters;
    fit::FitResult result;
    confront::PredictOptions options;
    std::size_t m_A_index;  // parameters.size() when m_A is not fitted
    std::vector<const confront::Dataset*> datasets;
    // A fit of a z expansion's coefficients (model.general_zexp()): the model
    // and the positions of a_1..a_N among the parameters.
    ModelConfig model;
    std::vector<std::size_t> a_index;
};

std::vector<double> best_values(const fit::FitResult& result) {
    std::vector<double> best;
    for (const fit::ParameterResult& p : result.parameters) best.push_back(p.value);
    return best;
}

// Q2 from 0 to 2 GeV^2 in steps of 0.02 GeV^2 for the F_A/g_A panel.
constexpr double axial_panel_Q2_max = 2.0;  // GeV^2
constexpr int axial_panel_steps = 100;

// F_A/g_A of `expansion` with its 1-sigma error at each Q2.
FitBand axial_band(const qekit::ZExpansion& expansion, const std::vector<double>& Q2, const std::string& legend) {
    FitBand b;
    b.legend = legend;
    const double g_A = expansion.g_A();
    for (double q : Q2) {
        b.value.push_back(expansion.F_A(q) / g_A);
        b.error.push_back(expansion.F_A_error(q) / std::abs(g_A));
    }
    return b;
}

// The fit's F_A/g_A with its band, and beside it every published z expansion
// of the form-factor registry (each completed with the g_A of the fits,
// compute::zexp_fit_g_A).
AxialPanel axial_panel(const PlotInputs& in) {
    AxialPanel panel;
    const compute::ZexpFit fit =
        confront::fitted_zexp(in.model, in.a_index, best_values(in.result), in.result.covariance);
    panel.title = "F_A(Q^2)/g_A with 1σ bands\nthis fit: k_{max} " + std::to_string(fit.shape.kmax) + ", t_{cut} " +
                  reader_number(fit.shape.t_cut) + " GeV^2, t_0 " + reader_number(fit.shape.t0) + " GeV^2,\n" +
                  (fit.shape.sum_rules ? "with" : "without") + " sum rules, g_A " + reader_number(fit.g_A) +
                  (fit.covariance.empty() ? " (no covariance)" : "") + "; published ones at g_A " +
                  reader_number(zexp_fit_g_A);
    panel.x_label = "Q^2 [GeV^2]";
    panel.y_label = "F_A(Q^2)/g_A";
    for (int i = 0; i <= axial_panel_steps; ++i) panel.Q2.push_back(axial_panel_Q2_max * i / axial_panel_steps);
    const qekit::ZExpansion own(fit.shape, fit.a, fit.g_A, fit.covariance);
    panel.bands.push_back(axial_band(own, panel.Q2, "this fit"));
    for (const qekit::FormFactorRow& row : qekit::form_factor_rows()) {
        if (row.slot != qekit::Slot::axial || row.expansion == nullptr) continue;
        const qekit::ZExpansion preset(*row.expansion, zexp_fit_g_A);
        if (!preset.has_covariance()) continue;
        panel.bands.push_back(axial_band(preset, panel.Q2, enhanced_literal(row.name)));
    }
    return panel;
}

std::string fixed(double x, int decimals) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << x;
    return s.str();
}

// The experiment of a dataset for a reader: its plot heading up to ':'.
std::string experiment_of(const confront::DatasetInfo& info) {
    const std::string t = confront::plot_info(info).title;
    return t.substr(0, t.find(':'));
}

// "m_A = 1.415 −0.053 +0.057 GeV"; with the Hessian's errors alone
// (--errors hessian) "a1 = 2.220 ± 0.14".
std::string parameter_text(const fit::ParameterResult& p, bool profile_errors) {
    const std::string unit = p.name == "m_A" ? " GeV" : "";
    const auto error = [](double e) { return std::isfinite(e) ? format_number(e, 2) : std::string("∞"); };
    if (!profile_errors) return p.name + " = " + format_number(p.value, 4) + " ± " + error(p.error_hessian) + unit;
    return p.name + " = " + format_number(p.value, 4) + " −" + error(p.error_minus) + " +" + error(p.error_plus) + unit;
}

// The model at m_A = reference_m_A, the other parameters and the
// normalisations minimised: prediction (normalisation applied), chi2 and
// normalisation per dataset.
bool cell_tables(const PlotInputs& in) {
    return !in.datasets.empty() && in.datasets.front()->info->variable == confront::BinVariable::muon_cells;
}

double reference_m_A_of(const PlotInputs& in) { return cell_tables(in) ? reference_m_A_cells : reference_m_A_default; }

fit::FitResult reference_fit(const PlotInputs& in) {
    const std::size_t k = in.m_A_index;
    const double reference_m_A = reference_m_A_of(in);
    if (in.parameters.size() == 1) {
        fit::FitResult r;
        for (const fit::DatasetTerm& term : in.terms) {
            fit::TermResult tr;
            tr.prediction = confront::predict(*term.dataset, term.model({reference_m_A}), in.options);
            const confront::Chi2Result c = confront::DatasetChi2(*term.dataset)(tr.prediction);
            for (double& x : tr.prediction) x *= c.norm;
            tr.chi2 = c.chi2;
            tr.norm = c.norm;
            tr.bins = static_cast<int>(tr.prediction.size());
            r.terms.push_back(tr);
        }
        return r;
    }
    // m_A held at the reference, the others fitted (no profiles).
    std::vector<fit::DatasetTerm> terms;
    for (const fit::DatasetTerm& term : in.terms) terms.push_back({term.dataset, term.model});
    std::vector<fit::ConstraintTerm> constraints;
    for (fit::ConstraintTerm c : in.constraints) {
        c.prediction = nullptr;
        constraints.push_back(std::move(c));
    }
    fit::ParameterSet others = in.parameters;
    others.fix(in.parameters[k].name, reference_m_A);
    return fit::Fitter(terms, others, in.options, constraints).fit(false);
}

// The frames and profiles of a fit's plot.  Throws what the fitter throws.
FitPlot fit_plot(const PlotInputs& in, fit::Fitter& fitter) {
    const fit::FitResult& result = in.result;
    const bool m_A_free = in.m_A_index < in.parameters.size();
    const fit::FitResult reference = m_A_free ? reference_fit(in) : fit::FitResult{};
    const bool single = in.datasets.size() == 1 && in.constraints.empty();
    FitPlot plot;

    // Title: what was fitted to what, the result, the configuration.
    std::string experiments, values;
    for (const confront::Dataset* d : in.datasets)
        experiments += (experiments.empty() ? "" : ", ") + experiment_of(*d->info);
    for (const fit::ConstraintTerm& c : in.constraints) experiments += (experiments.empty() ? "" : ", ") + c.name;
    for (const fit::ParameterResult& p : result.parameters)
        values += (values.empty() ? "" : ", ") + parameter_text(p, result.profile_errors);
    // With a prior the total is split as in the header, so that the title
    // and the per-dataset legends (data terms only) add up.
    const std::string chi2_text = result.prior_used ? "χ^2/ndf = (" + fixed(result.data_chi2, 1) + " + prior " +
                                                          fixed(result.prior_chi2, 1) + ")/"
                                                    : "χ^2/ndf = " + fixed(result.chi2, 1) + "/";
    plot.title.push_back("Fit to " + experiments + ": " + values + ", " + chi2_text + std::to_string(result.ndf));
    plot.title.push_back(model_caption({in.configs.at(0)}, m_A_free ? "m_A fitted" : ""));
    if (in.configs.at(0).fermi_gas()) plot.title.push_back(gas_caption(in.configs.at(0)));

    bool normalised = false;  // a normalisation is minimised with the parameters
    bool any_pulled = false;  // ... and it is MiniBooNE's pulled lambda
    for (std::size_t t = 0; t < in.datasets.size(); ++t) {
        const confront::Dataset& d = *in.datasets[t];
        const confront::DatasetInfo& info = *d.info;
        const fit::TermResult& tr = result.terms[t];
        const bool counts = info.observable == confront::Observable::event_rate;
        const bool q2qe = confront::binned_in_q2qe(info);
        const bool pulled = info.comparison == confront::Comparison::diagonal_with_pull;
        normalised = normalised || pulled || info.comparison == confront::Comparison::poisson_shape;
        any_pulled = any_pulled || pulled;
        if (info.variable == confront::BinVariable::muon_cells) {
            // One frame per row of cells in cos(theta_mu): the table against
            // T_mu at that angle.
            const confront::CellTable& c = d.cells;
            const std::string norm = pulled ? ", λ = " + format_number(tr.norm, 4) : std::string();
            for (std::size_t i = 0; i < c.size();) {
                FitFrame f;
                f.title = experiment_of(info) + ": " + format_number(c.cos_lo[i], 3) + " < cos θ_μ < " +
                          format_number(c.cos_hi[i], 3);
                f.x_label = "T_μ [GeV]";
                f.y_label = "d^2σ/dT_μ dcos θ_μ [10^{-38} cm^2/GeV]";
                f.data_legend = "data (shape errors)";
                const double row_lo = c.cos_lo[i], row_hi = c.cos_hi[i];
                for (; i < c.size() && c.cos_lo[i] == row_lo && c.cos_hi[i] == row_hi; ++i) {
                    f.lo.push_back(c.t_lo[i]);
                    f.hi.push_back(c.t_hi[i]);
                    f.value.push_back(c.value[i]);
                    f.error.push_back(c.error[i]);
                    f.fit.push_back(tr.prediction[i]);
                    if (m_A_free) f.reference.push_back(reference.terms[t].prediction[i]);
                }
                f.fit_legend = "best fit" +
                               (m_A_free ? ", m_A = " + format_number(result.parameters[in.m_A_index].value, 4) + " GeV"
                                         : std::string()) +
                               norm;
                if (m_A_free)
                    f.reference_legend = "m_A = " + fixed(reference_m_A_of(in), 2) +
                                         " GeV, λ = " + format_number(reference.terms[t].norm, 4) +
                                         ", χ^2 = " + fixed(reference.terms[t].chi2, 1);
                plot.frames.push_back(f);
            }
            // The whole table at once: data over the best fit (the
            // prediction already carries lambda) cell by cell.
            CellMap map;
            map.title =
                experiment_of(info) + ": data / (λ × prediction) at the best fit\n" +
                (m_A_free ? "m_A = " + format_number(result.parameters[in.m_A_index].value, 4) + " GeV"
                          : std::string()) +
                (pulled ? std::string(m_A_free ? ", " : "") + "λ = " + format_number(tr.norm, 4) : std::string()) +
                "\n" + reaction_caption(in.configs[t]);
            if (in.configs[t].fermi_gas()) map.title += "\n" + gas_caption(in.configs[t]);
            map.ratio_label = "data / (λ × prediction)";
            map.t_lo = c.t_lo;
            map.t_hi = c.t_hi;
            map.cos_lo = c.cos_lo;
            map.cos_hi = c.cos_hi;
            for (std::size_t i = 0; i < c.size(); ++i) map.ratio.push_back(c.value[i] / tr.prediction[i]);
            plot.maps.push_back(map);
            continue;
        }
        FitFrame f;
        f.title = confront::plot_info(info).title + "\n" + reaction_caption(in.configs[t]);
        f.x_label = q2qe ? "Q^2_{QE} [GeV^2]" : "Q^2 [GeV^2]";
        f.y_label =
            counts ? "events per bin" : std::string(q2qe ? "dσ/dQ^2_{QE}" : "dσ/dQ^2") + " [10^{-38} cm^2/GeV^2]";
        f.counts = counts;
        f.lo = d.data.lo;
        f.hi = d.data.hi;
        f.value = d.data.value;
        f.error = d.data.error;
        if (counts)
            f.data_legend = "data (68% Poisson intervals)";
        else if (pulled)
            f.data_legend = "data (shape errors; " + format_number(100.0 * info.normalisation_error, 3) +
                            "% normalisation not drawn)";
        else
            f.data_legend = "data (total errors; fitted with the full covariance)";
        const int free_norms = confront::DatasetChi2(d).free_normalisations();
        const auto chi2_text = [&](const fit::TermResult& r, int parameters) {
            const int ndf = r.bins - parameters - free_norms;
            return single ? "χ^2/ndf = " + fixed(r.chi2, 1) + "/" + std::to_string(ndf)
                          : "χ^2 = " + fixed(r.chi2, 1) + " over " + std::to_string(r.bins) + " bins";
        };
        const auto norm_text = [&](const fit::TermResult& r) {
            return pulled ? ", λ = " + format_number(r.norm, 4) : std::string();
        };
        f.fit = tr.prediction;
        f.fit_legend =
            "best fit" +
            (m_A_free ? ", m_A = " + format_number(result.parameters[in.m_A_index].value, 4) + " GeV" : std::string()) +
            norm_text(tr) + ", " + chi2_text(tr, static_cast<int>(in.parameters.size()));
        if (m_A_free) {
            const fit::TermResult& rr = reference.terms[t];
            f.reference = rr.prediction;
            f.reference_legend = "m_A = " + fixed(reference_m_A_of(in), 2) + " GeV" + norm_text(rr) + ", " +
                                 chi2_text(rr, static_cast<int>(in.parameters.size()) - 1);
        }
        plot.frames.push_back(f);
    }

    std::vector<double> best;
    for (const auto& p : result.parameters) best.push_back(p.value);
    for (std::size_t i = 0; i < result.parameters.size(); ++i) {
        const fit::ParameterResult& p = result.parameters[i];
        const fit::Parameter& range = in.parameters[i];
        FitProfile profile;
        profile.name = p.name;
        profile.unit = p.name == "m_A" ? "GeV" : "";
        profile.value = p.value;
        profile.hessian = !result.profile_errors;
        profile.error_minus = profile.hessian ? p.error_hessian : p.error_minus;
        profile.error_plus = profile.hessian ? p.error_hessian : p.error_plus;
        std::string others;
        for (const auto& q : result.parameters)
            if (q.name != p.name) others += (others.empty() ? "" : ", ") + q.name;
        if (normalised)
            others += std::string(others.empty() ? "" : ", ") + (!single      ? "normalisations"
                                                                 : any_pulled ? "normalisation λ"
                                                                              : "normalisation");
        profile.y_label = others.empty() ? "Δχ^2" : "Δχ^2 (" + others + " minimised)";
        // Three standard deviations either side, a side without a crossing
        // (a limit at the parameter's range) three of the other side's, and
        // every published result with its error inside.
        const double hessian = std::isfinite(p.error_hessian) ? p.error_hessian : range.step;
        const double down = std::isfinite(p.error_minus)  ? p.error_minus
                            : std::isfinite(p.error_plus) ? p.error_plus
                                                          : hessian;
        const double up = std::isfinite(p.error_plus) ? p.error_plus : down;
        double lo = p.value - 3.0 * down, hi = p.value + 3.0 * up;
        if (p.name == "m_A")
            for (const confront::Dataset* d : in.datasets) {
                const confront::DatasetPlotInfo info = confront::plot_info(*d->info);
                if (!std::isfinite(info.m_A)) continue;
                profile.published.push_back(
                    {info.m_A, info.m_A_error,
                     experiment_of(*d->info) + ": " + fixed(info.m_A, 2) + " ± " + fixed(info.m_A_error, 2) + " GeV"});
                lo = std::min(lo, info.m_A - 1.2 * info.m_A_error);
                hi = std::max(hi, info.m_A + 1.2 * info.m_A_error);
            }
        if (p.open_below) lo = range.lo;  // a limit: the profile down to the range's edge
        if (p.open_above) hi = range.hi;
        for (const fit::OtherMinimum& m : result.other_minima)  // every valley within Delta chi2 < 1 shown
            if (m.delta_chi2 < 1.0) {
                lo = std::min(lo, m.values[i]);
                hi = std::max(hi, m.values[i]);
            }
        lo = std::max(lo, range.lo);
        hi = std::min(hi, range.hi);
        std::vector<double> at;
        constexpr int intervals = 40;
        for (int k = 0; k <= intervals; ++k) at.push_back(lo + (hi - lo) * k / intervals);
        const std::vector<double> delta = fitter.profile(i, at, best, result.chi2);
        for (std::size_t k = 0; k < at.size(); ++k)
            if (std::isfinite(delta[k])) profile.points.push_back({at[k], delta[k]});
        plot.profiles.push_back(profile);
    }
    if (in.model.general_zexp()) plot.axial.push_back(axial_panel(in));
    return plot;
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
                    return confront::find_dataset(name) || confront::find_form_factor_dataset(name)
                               ? std::string()
                               : "'" + name + "' is not a dataset; the datasets are " + confront::dataset_names();
                },
                "DATASET"));
        c.add_option("--free", free_,
                     "Parameters to fit, comma separated, each searched in its range: " + choice_names() +
                         "; kappa, E_B and p_F with --nuclear rfg only, starting at --kappa, --eb, --pf; with --axial "
                         "zexp a1..aN (-20 to 20) and norm")
            ->delimiter(',')
            ->capture_default_str();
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
    }

    std::vector<double> zexp_default(const qekit::ZExpansionShape& shape) const override {
        return confront::zexp_default_start(shape);
    }

    Outcome run(const Context& context) override {
        check_json_target();
        const ModelConfig& model = context.models.at(0);
        confront::ModelChoice choice;
        if (given(context, "--nuclear")) choice.nuclear = model.nuclear;
        if (given(context, "--lepton")) choice.lepton = model.lepton;
        if (given(context, "--ml")) choice.m_l = model.m_l;
        choice.antineutrino = given(context, "--antineutrino");
        fit::ParameterSet parameters;
        const bool zexp = model.general_zexp();
        if (prior_option_->count() > 0 && !zexp)
            throw UsageError{"--prior-width applies to fits of --axial zexp coefficients only"};
        if (prior_scale_option_->count() > 0 && !zexp)
            throw UsageError{"--prior-scale applies to fits of --axial zexp coefficients only"};
        try {
            parameters =
                zexp ? fit::zexp_fit_parameters(free_, model.zexp_a) : fit::fit_parameters(free_, model.m_A, model.gas);
        } catch (const std::invalid_argument& e) {
            throw UsageError{e.what()};
        }
        const std::size_t m_A_index = parameters.index("m_A");
        const confront::GasIndex gas_index = fit::gas_indices(parameters);
        // The z-expansion coefficients fitted: their positions among the
        // parameters (parameters.size() for one held at its --zexp-a value).
        std::vector<std::size_t> a_index;
        bool coefficients_free = false;
        if (zexp) {
            a_index = fit::zexp_indices(parameters, model.zexp_a.size());
            for (std::size_t i : a_index) coefficients_free |= i < parameters.size();
        }

        refuse_combinations(choice, model, parameters, coefficients_free);

        Table table;
        // Datasets and their models.
        datasets_.clear();
        datasets_.reserve(names_.size());
        std::vector<fit::DatasetTerm> terms;
        std::vector<fit::ConstraintTerm> constraints;
        std::vector<ModelConfig> configs;  // each dataset's model, for the plot
        // Each dataset's place among the names (the tables' dataset number).
        std::vector<std::size_t> number_of_dataset;
        std::vector<std::size_t> number_of_constraint;
        form_factor_data_.clear();
        form_factor_data_.reserve(names_.size());
        for (const std::string& name : names_) {
            const std::size_t position = 1 + static_cast<std::size_t>(&name - names_.data());
            if (const confront::FormFactorDatasetInfo* ff = confront::find_form_factor_dataset(name)) {
                const std::string relative = confront::dataset_folder(*ff) + "/" + ff->file;
                const std::string data_path = qekit::find_data(relative);
                if (data_path.empty())
                    throw RunError{"cannot find dataset " + name + ": " + qekit::not_found_message(relative)};
                const std::string folder = data_path.substr(0, data_path.rfind('/'));
                try {
                    form_factor_data_.push_back(confront::load_form_factor_dataset(*ff, folder));
                } catch (const confront::ReadError& e) {
                    throw RunError{e.what()};
                }
                try {
                    confront::check_q2_window(form_factor_data_.back(), q2_lo_, q2_hi_);
                    constraints.push_back(fit::axial_constraint(
                        form_factor_data_.back(),
                        confront::free_nucleon_axial_at(model.make_elastic(), m_A_index, a_index)));
                } catch (const std::invalid_argument& e) {
                    throw UsageError{e.what()};
                }
                number_of_constraint.push_back(position);
                table.notes.push_back(name + ": " + ff->title + "; " + ff->reference + "; folder " + folder);
                table.notes.push_back(name + ": compared as F_A/g_A of the model's axial form factor (" + model.axial +
                                      "), full covariance, no normalisation");
                continue;
            }
            number_of_dataset.push_back(position);
            const confront::DatasetInfo& info = *confront::find_dataset(name);
            // refuse_combinations() has accepted this dataset's model.
            const confront::DatasetModel own = confront::dataset_model(info, choice);
            const std::string data_path = qekit::find_data(confront::dataset_folder(info) + "/" + info.data_file);
            if (data_path.empty())
                throw RunError{"cannot find dataset " + name + ": " +
                               qekit::not_found_message(confront::dataset_folder(info) + "/" + info.data_file)};
            const std::string folder = data_path.substr(0, data_path.rfind('/'));
            try {
                datasets_.push_back(
                    confront::fit_selection(confront::load_dataset(info, folder), q2_lo_, q2_hi_, highest_Q2));
            } catch (const confront::ReadError& e) {
                throw RunError{e.what()};
            } catch (const std::invalid_argument& e) {
                throw UsageError{std::string("--") + e.what()};
            }
            const bool cells = info.variable == confront::BinVariable::muon_cells;
            if (!cells && datasets_.back().data.size() == 0)
                throw UsageError{"--q2min/--q2max leave no bin of " + name};
            const ModelConfig config = confront::fit_config(model, own);
            const bool own_lepton = given(context, "--lepton") || given(context, "--ml");
            configs.push_back(config);
            table.notes.push_back(name + ": " + info.title + "; " + info.reference + "; folder " + folder);
            table.notes.push_back(name + ": target " + info.target + ", nuclear correction " + config.nuclear +
                                  (own.nuclear_chosen ? " (--nuclear)" : " (dataset default)") + ", lepton " +
                                  (config.lepton.empty() ? "of mass " + number(config.m_l) + " GeV" : config.lepton) +
                                  (own_lepton ? "" : " (dataset default)") + "; compared as " +
                                  (cells ? "flux- and cell-averaged d2sigma/dT_mu dcos(theta_mu), diagonal errors and "
                                           "a normalisation pull"
                                         : comparison_text(info.comparison)));
            table.notes.push_back(name + ": " + config.describe().front());
            // The model line names m_A; a z expansion, which has none, says
            // what F_A is instead.
            if (config.axial != "dipole") table.notes.push_back(name + ": " + config.describe().at(2));
            for (const std::string& note : info.notes) table.notes.push_back(name + ": note: " + note);
            if (q2_lo_ > 0.0 || q2_hi_ < highest_Q2)
                table.notes.push_back(name + ": " + std::to_string(datasets_.back().data.size()) + " bins inside " +
                                      number(q2_lo_) + " <= Q2 <= " + number(q2_hi_) + " GeV^2");
            if (config.fermi_gas()) {
                table.notes.push_back(name + ": " + config.describe().back());
                if (cells)
                    table.notes.push_back(
                        name + ": predicted in cells of T_mu and cos(theta_mu), flux-averaged over E_nu <= " +
                        number(info.e_nu_max) + " GeV" +
                        (info.isign > 0 ? "; per proton of CH2 = (6 x bound proton in the gas + 2 x free proton)/8"
                                        : ""));
                else
                    table.notes.push_back(name +
                                          ": predicted in Q2_QE (muon only, E_B 0.034 GeV), folded over the whole flux "
                                          "with two Gauss-Legendre energies per flux bin");
            }
            try {
                if (coefficients_free)
                    terms.push_back(
                        fit::zexp_fit_term(&datasets_.back(), config.make_elastic(), config.isign, a_index));
                else
                    terms.push_back({&datasets_.back(),
                                     confront::dataset_fit_model(config, datasets_.back(), m_A_index, gas_index)});
            } catch (const std::invalid_argument& e) {
                throw RunError{e.what()};
            }
        }

        fit::FitResult result;
        confront::PredictOptions options;
        options.rtol = rtol_;
        std::unique_ptr<fit::Fitter> fitter;
        try {
            fitter = std::make_unique<fit::Fitter>(terms, parameters, options, constraints);
            fitter->set_progress(context.progress);
            if (coefficients_free) {
                const confront::ZexpFitPrior prior =
                    confront::zexp_fit_prior(model, a_index, prior_width_, confront::prior_scale_of(prior_scale_));
                fitter->set_prior({prior.penalty, prior.width, prior_scale_, prior.effective});
                const bool ratio = prior.scale == confront::PriorScale::a0;
                table.notes.push_back(
                    std::string("fit: prior: sum_{k=1}^{k_max} (a_k/") + (ratio ? "(w |a_0|)" : "w") +
                    ")^2 over every coefficient past a_0 (those of the sum rules too), w = " + number(prior_width_) +
                    (prior_width_ == 0.0 ? " (none)" : "") +
                    (ratio ? " times |a_0| of the start = " + number(prior.effective) : std::string()) +
                    "; the coefficients start at " +
                    (given(context, "--zexp-a") ? std::string("--zexp-a")
                                                : "a_1..a_N = " + join_numbers(model.zexp_a) + " (no --zexp-a)") +
                    " and are searched in -" + number(confront::zexp_coefficient_range) + " to " +
                    number(confront::zexp_coefficient_range));
            }
            result = fitter->fit(errors_ == "profile");
        } catch (const std::invalid_argument& e) {
            throw UsageError{e.what()};
        } catch (const std::runtime_error& e) {
            throw RunError{e.what()};
        }

        fit::Json extra = fit::Json::object();  // the JSON's members after the fit's own
        // Results in the header.
        table.title = "qe_tables fit: " + join(free_) + " from " + join(names_);
        for (const std::string& line : result_lines(result)) table.notes.push_back("fit: " + line);
        for (std::size_t t = 0; t < result.terms.size(); ++t) {
            const fit::TermResult& tr = result.terms[t];
            if (t >= datasets_.size()) {
                table.notes.push_back("fit: " + tr.dataset + " chi2 " + number(tr.chi2) + " over " +
                                      std::to_string(tr.bins) + " points; source " + tr.published);
                continue;
            }
            table.notes.push_back("fit: " + tr.dataset + " chi2 " + number(tr.chi2) + " over " +
                                  std::to_string(tr.bins) + " bins, normalisation " + number(tr.norm) + "; published " +
                                  datasets_[t].info->published);
        }
        if (coefficients_free) add_derived(model, a_index, result, table, extra);
        // The expansion found, complete with its covariance: a model input
        // again (--axial FILE.json).
        if (zexp)
            extra["axial"] =
                fit::Json::parse(confront::axial_json(model, a_index, best_values(result), result.covariance));
        table.notes.push_back(
            "columns: dataset number (in the order named), bin edges, data, error, best fit (times its normalisation); "
            "counts or 1e-38 cm^2/GeV^2" +
            std::string(constraints.empty() ? "" : "; a form-factor dataset's rows: Q2 as both edges, F_A/g_A"));

        // Events, or a flux-averaged cross-section in 1e-38 cm^2/GeV^2 per nucleon.
        bool counts = false, cross_sections = false;
        for (const confront::Dataset& d : datasets_)
            (d.info->observable == confront::Observable::event_rate ? counts : cross_sections) = true;
        std::string unit = counts && cross_sections ? "events or 1e-38 cm^2/GeV^2"
                           : counts                 ? "events"
                                                    : "1e-38 cm^2/GeV^2";
        if (!constraints.empty()) unit = datasets_.empty() ? "F_A/g_A" : unit + " or F_A/g_A";
        table.columns = {{"Q2", "GeV^2", "Q2"},         {"dataset", "1", "dataset"},
                         {"Q2_low", "GeV^2", "Q2 low"}, {"Q2_high", "GeV^2", "Q2 high"},
                         {"data", unit, "data"},        {"error", unit, "error"},
                         {"fit", unit, "fit"}};
        const bool cell_rows =
            !datasets_.empty() && datasets_.front().info->variable == confront::BinVariable::muon_cells;
        if (cell_rows) {
            table.notes.back() =
                "columns: dataset number (in the order named), cell edges in cos(theta_mu) and T_mu, data, error, best "
                "fit (times its normalisation); d2sigma/dT_mu dcos(theta_mu) per nucleon in 1e-38 cm^2/GeV";
            table.columns = {{"dataset", "1", "dataset"},           {"cos_lo", "1", "cos(theta_mu) low"},
                             {"cos_hi", "1", "cos(theta_mu) high"}, {"T_lo", "GeV", "T_mu low"},
                             {"T_hi", "GeV", "T_mu high"},          {"data", "1e-38 cm^2/GeV", "data"},
                             {"error", "1e-38 cm^2/GeV", "error"},  {"fit", "1e-38 cm^2/GeV", "fit"}};
            for (std::size_t t = 0; t < datasets_.size(); ++t) {
                const confront::CellTable& c = datasets_[t].cells;
                for (std::size_t i = 0; i < c.size(); ++i)
                    table.rows.push_back({static_cast<double>(number_of_dataset[t]), c.cos_lo[i], c.cos_hi[i],
                                          c.t_lo[i], c.t_hi[i], c.value[i], c.error[i], result.terms[t].prediction[i]});
            }
        }
        for (std::size_t t = 0; t < datasets_.size() && !cell_rows; ++t) {
            const confront::Binned& b = datasets_[t].data;
            for (std::size_t i = 0; i < b.size(); ++i) {
                const double error = b.error.empty() ? std::sqrt(b.value[i]) : b.error[i];
                table.rows.push_back({0.5 * (b.lo[i] + b.hi[i]), static_cast<double>(number_of_dataset[t]), b.lo[i],
                                      b.hi[i], b.value[i], error, result.terms[t].prediction[i]});
            }
        }
        for (std::size_t c = 0; c < form_factor_data_.size(); ++c) {
            const confront::FormFactorPoints& p = form_factor_data_[c].points;
            const std::vector<double>& fit = result.terms[datasets_.size() + c].prediction;
            for (std::size_t i = 0; i < p.q2.size(); ++i)
                table.rows.push_back({p.q2[i], static_cast<double>(number_of_constraint[c]), p.q2[i], p.q2[i],
                                      p.value[i], std::sqrt(p.covariance(i, i)), fit[i]});
        }

        table.csv_notes = true;  // the result stays with the rows in a CSV file

        if (json_option_->count() > 0) {
            std::ofstream out(json_file_);
            fit::Json document = fit::result_json(result);
            for (const auto& [key, value] : extra.items()) document[key] = value;
            out << fit::json_text(document);
            out.close();
            if (!out) throw RunError{"--json: cannot write " + json_file_};
        }

        Outcome outcome;
        outcome.table = std::move(table);
        // The plot (computed only for a plot): data with the best fit and the
        // model at a reference axial mass, one frame per dataset, and the
        // Delta chi2 profile of each parameter.
        std::shared_ptr<fit::Fitter> shared_fitter = std::move(fitter);
        if (configs.empty()) configs.push_back(model);  // the plot's caption
        PlotInputs in{configs, terms, constraints, parameters, result, options, m_A_index, {}, model, a_index};
        in.datasets.reserve(datasets_.size());
        for (const confront::Dataset& d : datasets_) in.datasets.push_back(&d);
        outcome.plot = [in, shared_fitter](const std::string& file, const std::string& gnuplot) {
            FitPlot plot;
            try {
                plot = fit_plot(in, *shared_fitter);
            } catch (const std::runtime_error& e) {
                return std::string("cannot draw ") + file + ": " + e.what();
            } catch (const std::invalid_argument& e) {
                return std::string("cannot draw ") + file + ": " + e.what();
            }
            return draw_script([&](const std::string& output,
                                   const std::string& format) { return fit_plot_script(plot, output, format); },
                               file, gnuplot);
        };
        return outcome;
    }

private:
    // The refusals that need no data, for every dataset named, before any is
    // read or any prediction set up (a table of cells takes seconds): the
    // dataset's own model, tables of cells beside Q2-binned ones, the Fermi
    // gas beside a dataset it is not compared with, parameters of a model
    // the dataset is not fitted with.  One table of rows has columns of Q2
    // bins or of muon cells, so a fit takes datasets of one kind.
    void refuse_combinations(const confront::ModelChoice& choice, const ModelConfig& model,
                             const fit::ParameterSet& parameters, bool coefficients_free) const {
        std::vector<const confront::DatasetInfo*> seen;
        for (const std::string& name : names_) {
            if (std::count(names_.begin(), names_.end(), name) > 1)
                throw UsageError{"fit: " + name + " is named twice (its " +
                                 (confront::find_dataset(name) ? "bins" : "points") + " would count twice)"};
            const confront::DatasetInfo* info = confront::find_dataset(name);
            if (info == nullptr) continue;  // a form-factor dataset
            confront::DatasetModel own;
            try {
                own = confront::dataset_model(*info, choice);
            } catch (const std::invalid_argument& e) {
                throw UsageError{e.what()};
            }
            const bool cells = info->variable == confront::BinVariable::muon_cells;
            for (const confront::DatasetInfo* other : seen)
                if ((other->variable == confront::BinVariable::muon_cells) != cells)
                    throw UsageError{"fit: " + name + " and " + other->name +
                                     " cannot be fitted together: one is a table in T_mu and cos(theta_mu), the "
                                     "other is binned in Q2"};
            seen.push_back(info);
            const ModelConfig config = confront::fit_config(model, own);
            if (const std::string mismatch = confront::fermi_gas_mismatch(config, *info); !mismatch.empty())
                throw UsageError{mismatch};
            if (const std::string refusal = fit::gas_free_mismatch(config, parameters, name); !refusal.empty())
                throw UsageError{refusal};
            if (coefficients_free && config.fermi_gas())
                throw UsageError{"--free: the z-expansion coefficients are fitted with the free nucleon only (" + name +
                                 " takes --nuclear rfg)"};
        }
    }

    // The target of --json before any work: a file name, in a folder that
    // exists and may be written.
    void check_json_target() const {
        if (json_option_->count() == 0) return;
        namespace fs = std::filesystem;
        if (json_file_.empty()) throw UsageError{"--json: the file name is empty"};
        std::error_code ec;
        const fs::path file(json_file_);
        if (fs::is_directory(file, ec)) throw UsageError{"--json " + json_file_ + ": is a folder, not a file"};
        const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        if (!fs::is_directory(folder, ec)) throw UsageError{"--json " + json_file_ + ": no folder " + folder.string()};
        if (fs::exists(file, ec) ? access(file.c_str(), W_OK) != 0 : access(folder.c_str(), W_OK) != 0)
            throw UsageError{"--json " + json_file_ + ": cannot write there"};
    }

    // The quantities derived from the fitted z expansion, in the header and
    // the JSON: the free nucleon of the fit's model on a neutron in a muon
    // neutrino beam, without a nuclear correction.
    static void add_derived(const ModelConfig& model, const std::vector<std::size_t>& a_index,
                            const fit::FitResult& result, Table& table, fit::Json& extra) {
        confront::ZexpDerived d;
        try {
            d = confront::zexp_fit_derived(model, a_index, best_values(result), result.covariance);
        } catch (const std::runtime_error& e) {
            throw RunError{e.what()};
        }
        std::string json = "{";
        for (std::size_t m = 0; m < d.quantities.size(); ++m) {
            const confront::DerivedQuantity& q = d.quantities[m];
            const std::string unit = q.unit.empty() ? "" : " " + q.unit;
            table.notes.push_back("fit: derived: " + q.text + " = " + number(q.value) +
                                  (std::isfinite(q.error) ? " +- " + number(q.error, 3) : std::string(" (no error)")) +
                                  unit);
            json += std::string(m ? ", " : "") + "\"" + q.name + "\": {\"value\": " + json_number(q.value) +
                    ", \"error\": " + json_number(q.error) + ", \"unit\": \"" + q.unit + "\"}";
        }
        table.notes.push_back(
            "fit: derived: errors by linear propagation of the Hessian covariance; r_A^2 = -(6/g_A) dF_A/dQ2 at 0 "
            "with hbar c = " +
            number(confront::hbar_c, 10) + " GeV fm");
        std::string flags = "[";
        for (std::size_t m = 0; m < d.unphysical.size(); ++m) {
            table.notes.push_back("fit: " + d.unphysical[m]);
            flags += std::string(m ? ", " : "") + "\"" + d.unphysical[m] + "\"";
        }
        extra["derived"] = fit::Json::parse(json + "}");
        extra["unphysical"] = fit::Json::parse(flags + "]");
    }

    static std::string join_numbers(const std::vector<double>& values) {
        std::string s;
        for (double v : values) s += (s.empty() ? "" : ",") + number(v);
        return s;
    }

    static std::string json_number(double x) { return std::isfinite(x) ? number(x, 10) : "null"; }

    // The result lines of the header (and of a CSV file's comments).
    static std::vector<std::string> result_lines(const fit::FitResult& result) {
        std::vector<std::string> lines;
        for (const fit::ParameterResult& p : result.parameters) {
            const std::string unit = p.name == "m_A" ? " GeV" : "";
            const std::string hessian = std::isfinite(p.error_hessian)
                                            ? "+-" + number(p.error_hessian, 3) + unit + " (Hessian)"
                                            : "no Hessian error (not positive definite there)";
            std::string line = p.name + " = " + number(p.value);
            if (!result.profile_errors) {
                lines.push_back(line + (std::isfinite(p.error_hessian) ? " " : ", ") + hessian);
                continue;
            }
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
        const fit::ParameterResult& scanned = result.parameters.at(result.scanned);
        const std::string scanned_unit = scanned.name == "m_A" ? " GeV" : "";
        for (const fit::OtherMinimum& m : result.other_minima)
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
        if (result.prior_used) {
            std::string names, rows;
            const std::size_t n = result.parameters.size();
            bool available = result.covariance.size() == n * n;
            for (std::size_t i = 0; i < n; ++i) {
                names += (i ? " " : "") + result.parameters[i].name;
                rows += i ? "; " : "";
                for (std::size_t j = 0; j < n && available; ++j) {
                    available &= std::isfinite(result.covariance[i * n + j]);
                    rows += (j ? " " : "") + number(result.covariance[i * n + j], 4);
                }
            }
            // The fit leaves the covariance NaN when the Hessian has no inverse.
            lines.push_back("covariance (Hessian) of " + names + ": " +
                            (available ? rows
                                       : "not available: the Hessian at the best fit is not positive definite (or, "
                                         "with a parameter at an edge of its range, not finite)"));
        }
        if (!result.profile_errors)
            lines.push_back("errors: the Hessian's only (--errors hessian); no Delta chi2 = 1 profiles computed");
        if (result.quadratic_terms > 0)
            lines.push_back("predictions: quadratic forms in the fitted coefficients for " +
                            std::to_string(result.quadratic_terms) + " dataset" +
                            (result.quadratic_terms > 1 ? "s" : "") + ", each built from " +
                            std::to_string(confront::QuadraticPrediction::predictions_needed(
                                result.parameters.size() - (has_norm(result) ? 1 : 0))) +
                            " exact predictions; within " + number(result.quadratic_deviation, 2) +
                            " (relative) of the exact ones where checked, the best fit included");
        lines.push_back(
            "chi2 " + number(result.chi2) +
            (result.prior_used ? " = data " + number(result.data_chi2) + " + prior " + number(result.prior_chi2)
                               : std::string()) +
            ", ndf " + std::to_string(result.ndf) + ", p-value " + number(result.p_value, 3) + "; " +
            std::to_string(result.predictions) + " predictions" +
            (result.evaluations >= 0 ? ", " + std::to_string(result.evaluations) + " dsigma/dQ2 evaluations"
                                     : std::string(" (the Fermi gas does not count its dsigma/dQ2 evaluations)")));
        return lines;
    }

    static bool has_norm(const fit::FitResult& result) {
        for (const fit::ParameterResult& p : result.parameters)
            if (p.name == "norm") return true;
        return false;
    }

    static std::string join(const std::vector<std::string>& items) {
        std::string s;
        for (const std::string& i : items) s += (s.empty() ? "" : ",") + i;
        return s;
    }

    std::vector<std::string> names_;
    std::vector<std::string> free_{"m_A"};
    std::string json_file_;
    CLI::Option* json_option_ = nullptr;
    CLI::Option* prior_option_ = nullptr;
    double prior_width_ = 5.0;
    CLI::Option* prior_scale_option_ = nullptr;
    std::string prior_scale_ = "one";
    double rtol_ = 1e-7;
    std::string errors_ = "profile";
    double q2_lo_ = 0.0, q2_hi_ = highest_Q2;  // GeV^2
    std::vector<confront::Dataset> datasets_;
    std::vector<confront::FormFactorDataset> form_factor_data_;
};

}  // namespace

std::unique_ptr<Command> make_fit_command(CLI::App& app, const Environment&) {
    return std::make_unique<FitCommand>(app);
}

}  // namespace qe_tables
