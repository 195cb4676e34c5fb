/*
 * Scores proton G_E/G_M parametrizations against measured ratios. ratio_chi2 sums the squared
 * pulls of one parametrization over one experiment; build_ratio_chi2_table calls it for each pair,
 * divides by the number of points and adds a last row over all experiments together. A NaN from
 * one experiment carries into that last row, so an unusable error stays visible there.
 */
#include "qekit/confront/RatioChi2.h"

#include <limits>

#include "qekit/compute/Config.h"

namespace confront {

using compute::Measurement;
using compute::ModelConfig;
using compute::Table;

double ratio_chi2(const std::string& name, const Measurement& experiment) {
    ModelConfig config;
    // One name sets both form factors, so numerator and denominator of the ratio come from the
    // same parametrization.
    config.gep = name;
    config.gmp = name;
    const Elastic model = config.make_elastic();
    double chi2 = 0.0;
    for (std::size_t i = 0; i < experiment.x.size(); ++i) {
        // A point without a positive error has no weight to give.
        if (!(experiment.err[i] > 0.0)) return std::numeric_limits<double>::quiet_NaN();
        // The model takes q2 with the opposite sign to the stored abscissa: x = 2 is evaluated at
        // q2 = -2.
        const double q2 = -experiment.x[i];
        const double r = (1.0 + qekit::mu_p) * model.G_E_p(q2) / model.G_M_p(q2);
        const double pull = (experiment.y[i] - r) / experiment.err[i];
        chi2 += pull * pull;
    }
    return chi2;
}

Table build_ratio_chi2_table(const std::vector<Measurement>& experiments, const std::string& data_notes) {
    Table table;
    table.title = "chi2/ndf of each proton parametrization against each experiment";
    table.notes.push_back(
        "chi2 = sum ((mu_p G_E^p/G_M^p measured - parametrization) / error)^2; nothing fitted, ndf = points");
    if (!data_notes.empty()) table.notes.push_back(data_notes);
    table.columns.push_back({"experiment", "1", "experiment"});
    for (const std::string& name : compute::gep_names().names) table.columns.push_back({name, "1", name, true});
    // Undivided chi2 sums, in the column order of gep_names(). With chi2 6 on 3 points and 4 on 7
    // points the last row shows 10/10 = 1, not the mean of 2 and 0.57.
    std::vector<double> total_chi2(compute::gep_names().names.size(), 0.0);
    std::size_t total_points = 0;
    for (std::size_t k = 0; k < experiments.size(); ++k) {
        const Measurement& m = experiments[k];
        table.notes.push_back("experiment " + std::to_string(k + 1) + ": " + m.experiment + ", " +
                              std::to_string(m.x.size()) + " points");
        std::vector<double> row{static_cast<double>(k + 1)};
        for (std::size_t j = 0; j < compute::gep_names().names.size(); ++j) {
            const double chi2 = ratio_chi2(compute::gep_names().names[j], m);
            total_chi2[j] += chi2;
            // With no point there is no chi2/ndf (not 0, which would read as a perfect fit).
            row.push_back(m.x.empty() ? std::numeric_limits<double>::quiet_NaN()
                                      : chi2 / static_cast<double>(m.x.size()));
        }
        total_points += m.x.size();
        table.rows.push_back(row);
    }
    table.notes.push_back("experiment 0: all together, " + std::to_string(total_points) + " points");
    // Label 0 cannot clash with an experiment, since those are numbered from 1.
    std::vector<double> total{0.0};
    for (double c : total_chi2)
        total.push_back(total_points ? c / static_cast<double>(total_points)
                                     : std::numeric_limits<double>::quiet_NaN());
    table.rows.push_back(total);
    table.x_label = "experiment";
    table.y_label = "{/Symbol c}^2/ndf";
    return table;
}

}  // namespace confront
