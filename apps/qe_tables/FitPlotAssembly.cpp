#include "FitPlotAssembly.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "CliSupport.h"
#include "Plot.h"
#include "qekit/confront/Chi2.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/model/FormFactorRegistry.h"
#include "qekit/model/ZExpansion.h"

namespace qe_tables {

namespace {

// Axial mass of the reference model drawn beside every fit of m_A: the
// deuterium bubble-chamber result, 1.00 +- 0.05 GeV (K.L. Miller et al.,
// Phys. Rev. D 26, 537 (1982)), against which later fits are read.
constexpr double reference_m_A_default = 1.0;  // GeV
// MiniBooNE's tables in T_mu and cos(theta_mu) are drawn against m_A = 1.03
// GeV, the deuterium value their papers compare with (Phys. Rev. D 81,
// 092005 (2010), Sec. VI).
constexpr double reference_m_A_cells = 1.03;  // GeV

// Q2 from 0 to 2 GeV^2 in steps of 0.02 GeV^2 for the F_A/g_A panel.
constexpr double axial_panel_Q2_max = 2.0;  // GeV^2
constexpr int axial_panel_steps = 100;

// What the frames share: the report, the reference fit, the datasets.
struct Assembly {
    const fit::FitReport& report;
    const fit::FitResult& result;
    bool m_A_free;
    fit::FitResult reference;
    double reference_m_A;
    bool single;      // one dataset, no form-factor one
    bool normalised;  // a normalisation is minimised with the parameters
    bool any_pulled;  // ... and it is MiniBooNE's pulled lambda
};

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
AxialPanel axial_panel(const fit::FitReport& report) {
    AxialPanel panel;
    const compute::ZexpFit& fit = report.axial;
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

// The model of the plot's captions: the first dataset's, or the request's
// without a neutrino dataset.
const compute::ModelConfig& caption_model(const fit::FitReport& report) {
    for (const fit::ReportedDataset& rd : report.datasets)
        if (rd.data) return rd.model;
    return report.request.model;
}

// Title: what was fitted to what, the result, the configuration.
std::vector<std::string> plot_title(const Assembly& a) {
    const fit::FitResult& result = a.result;
    std::string experiments, values;
    for (const fit::ReportedDataset& rd : a.report.datasets)
        if (rd.data) experiments += (experiments.empty() ? "" : ", ") + experiment_of(*rd.data->info);
    for (const fit::ReportedDataset& rd : a.report.datasets)
        if (rd.form_factor) experiments += (experiments.empty() ? "" : ", ") + rd.name;
    for (const fit::ParameterResult& p : result.parameters)
        values += (values.empty() ? "" : ", ") + parameter_text(p, result.profile_errors);
    // With a prior the total is split as in the header, so that the title
    // and the per-dataset legends (data terms only) add up.
    const std::string chi2_text = result.prior_used ? "χ^2/ndf = (" + fixed(result.data_chi2, 1) + " + prior " +
                                                          fixed(result.prior_chi2, 1) + ")/"
                                                    : "χ^2/ndf = " + fixed(result.chi2, 1) + "/";
    const compute::ModelConfig& model = caption_model(a.report);
    std::vector<std::string> title{
        "Fit to " + experiments + ": " + values + ", " + chi2_text + std::to_string(result.ndf),
        model_caption({model}, a.m_A_free ? "m_A fitted" : "")};
    if (const std::string nucleus = gas_caption(model); !nucleus.empty()) title.push_back(nucleus);
    return title;
}

// m_A_free: the best m_A, found among the fit's parameters by name.
std::string best_m_A_text(const Assembly& a) {
    for (const fit::ParameterResult& p : a.result.parameters)
        if (p.name == "m_A") return "m_A = " + format_number(p.value, 4) + " GeV";
    return {};
}

// One frame per row of cells in cos(theta_mu) (the table against T_mu at
// that angle), and the whole table at once: data over the best fit (the
// prediction already carries lambda) cell by cell.
void cell_frames(const Assembly& a, const fit::ReportedDataset& rd, FitPlot& plot) {
    const confront::Dataset& d = *rd.data;
    const confront::DatasetInfo& info = *d.info;
    const fit::TermResult& tr = a.result.terms[rd.term];
    const bool pulled = info.comparison == confront::Comparison::diagonal_with_pull;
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
            if (a.m_A_free) f.reference.push_back(a.reference.terms[rd.term].prediction[i]);
        }
        f.fit_legend = "best fit" + (a.m_A_free ? ", " + best_m_A_text(a) : std::string()) + norm;
        if (a.m_A_free)
            f.reference_legend = "m_A = " + fixed(a.reference_m_A, 2) +
                                 " GeV, λ = " + format_number(a.reference.terms[rd.term].norm, 4) +
                                 ", χ^2 = " + fixed(a.reference.terms[rd.term].chi2, 1);
        plot.frames.push_back(f);
    }
    CellMap map;
    map.title = experiment_of(info) + ": data / (λ × prediction) at the best fit\n" +
                (a.m_A_free ? best_m_A_text(a) : std::string()) +
                (pulled ? std::string(a.m_A_free ? ", " : "") + "λ = " + format_number(tr.norm, 4) : std::string()) +
                "\n" + reaction_caption(rd.model);
    if (const std::string nucleus = gas_caption(rd.model); !nucleus.empty()) map.title += "\n" + nucleus;
    map.ratio_label = "data / (λ × prediction)";
    map.t_lo = c.t_lo;
    map.t_hi = c.t_hi;
    map.cos_lo = c.cos_lo;
    map.cos_hi = c.cos_hi;
    for (std::size_t i = 0; i < c.size(); ++i) map.ratio.push_back(c.value[i] / tr.prediction[i]);
    plot.maps.push_back(map);
}

// The frame of a dataset binned in Q2 or Q2_QE.
FitFrame q2_frame(const Assembly& a, const fit::ReportedDataset& rd) {
    const confront::Dataset& d = *rd.data;
    const confront::DatasetInfo& info = *d.info;
    const fit::TermResult& tr = a.result.terms[rd.term];
    const bool counts = info.observable == confront::Observable::event_rate;
    const bool q2qe = confront::binned_in_q2qe(info);
    const bool pulled = info.comparison == confront::Comparison::diagonal_with_pull;
    FitFrame f;
    f.title = confront::plot_info(info).title + "\n" + reaction_caption(rd.model);
    f.x_label = q2qe ? "Q^2_{QE} [GeV^2]" : "Q^2 [GeV^2]";
    f.y_label = counts ? "events per bin" : std::string(q2qe ? "dσ/dQ^2_{QE}" : "dσ/dQ^2") + " [10^{-38} cm^2/GeV^2]";
    f.counts = counts;
    f.lo = d.data.lo;
    f.hi = d.data.hi;
    f.value = d.data.value;
    f.error = d.data.error;
    if (counts)
        f.data_legend = "data (68% Poisson intervals)";
    else if (pulled)
        f.data_legend =
            "data (shape errors; " + format_number(100.0 * info.normalisation_error, 3) + "% normalisation not drawn)";
    else
        f.data_legend = "data (total errors; fitted with the full covariance)";
    const int free_norms = confront::DatasetChi2(d).free_normalisations();
    const auto chi2_text = [&](const fit::TermResult& r, int parameters) {
        const int ndf = r.bins - parameters - free_norms;
        return a.single ? "χ^2/ndf = " + fixed(r.chi2, 1) + "/" + std::to_string(ndf)
                        : "χ^2 = " + fixed(r.chi2, 1) + " over " + std::to_string(r.bins) + " bins";
    };
    const auto norm_text = [&](const fit::TermResult& r) {
        return pulled ? ", λ = " + format_number(r.norm, 4) : std::string();
    };
    const int n = static_cast<int>(a.result.parameters.size());
    f.fit = tr.prediction;
    f.fit_legend =
        "best fit" + (a.m_A_free ? ", " + best_m_A_text(a) : std::string()) + norm_text(tr) + ", " + chi2_text(tr, n);
    if (a.m_A_free) {
        const fit::TermResult& rr = a.reference.terms[rd.term];
        f.reference = rr.prediction;
        f.reference_legend =
            "m_A = " + fixed(a.reference_m_A, 2) + " GeV" + norm_text(rr) + ", " + chi2_text(rr, n - 1);
    }
    return f;
}

// The Delta chi^2 profile of parameter i: three standard deviations either
// side, a side without a crossing (a limit at the parameter's range) three
// of the other side's, and every published result with its error inside.
FitProfile parameter_profile(const Assembly& a, std::size_t i) {
    const fit::FitResult& result = a.result;
    const fit::ParameterResult& p = result.parameters[i];
    const fit::Parameter& range = a.report.parameters[i];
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
    if (a.normalised)
        others += std::string(others.empty() ? "" : ", ") + (!a.single      ? "normalisations"
                                                             : a.any_pulled ? "normalisation λ"
                                                                            : "normalisation");
    profile.y_label = others.empty() ? "Δχ^2" : "Δχ^2 (" + others + " minimised)";
    const double hessian = std::isfinite(p.error_hessian) ? p.error_hessian : range.step;
    const double down = std::isfinite(p.error_minus)  ? p.error_minus
                        : std::isfinite(p.error_plus) ? p.error_plus
                                                      : hessian;
    const double up = std::isfinite(p.error_plus) ? p.error_plus : down;
    double lo = p.value - 3.0 * down, hi = p.value + 3.0 * up;
    if (p.name == "m_A")
        for (const fit::ReportedDataset& rd : a.report.datasets) {
            if (!rd.data) continue;
            const confront::DatasetPlotInfo info = confront::plot_info(*rd.data->info);
            if (!std::isfinite(info.m_A)) continue;
            profile.published.push_back({info.m_A, info.m_A_error,
                                         experiment_of(*rd.data->info) + ": " + fixed(info.m_A, 2) + " ± " +
                                             fixed(info.m_A_error, 2) + " GeV"});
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
    const std::vector<double> delta = fit::profile(a.report, i, at);
    for (std::size_t k = 0; k < at.size(); ++k)
        if (std::isfinite(delta[k])) profile.points.push_back({at[k], delta[k]});
    return profile;
}

}  // namespace

FitPlot fit_plot(const fit::FitReport& report) {
    Assembly a{report, report.result, report.m_A_place.has_value(),
               {},     0.0,           report.neutrino_count == 1 && report.datasets.size() == 1,
               false,  false};
    // The first neutrino dataset tells: a fit takes Q2 bins or cells, not both.
    bool cells = false;
    for (const fit::ReportedDataset& rd : report.datasets)
        if (rd.data) {
            cells = rd.data->info->variable == confront::BinVariable::muon_cells;
            break;
        }
    a.reference_m_A = cells ? reference_m_A_cells : reference_m_A_default;
    if (a.m_A_free) a.reference = fit::reference_fit(report, a.reference_m_A);
    for (const fit::ReportedDataset& rd : report.datasets) {
        if (!rd.data) continue;
        const confront::Comparison c = rd.data->info->comparison;
        a.normalised =
            a.normalised || c == confront::Comparison::diagonal_with_pull || c == confront::Comparison::poisson_shape;
        a.any_pulled = a.any_pulled || c == confront::Comparison::diagonal_with_pull;
    }
    FitPlot plot;
    plot.title = plot_title(a);
    for (const fit::ReportedDataset& rd : report.datasets) {
        if (!rd.data) continue;
        if (rd.data->info->variable == confront::BinVariable::muon_cells)
            cell_frames(a, rd, plot);
        else
            plot.frames.push_back(q2_frame(a, rd));
    }
    for (std::size_t i = 0; i < report.result.parameters.size(); ++i) plot.profiles.push_back(parameter_profile(a, i));
    if (report.zexp) plot.axial.push_back(axial_panel(report));
    return plot;
}

}  // namespace qe_tables
