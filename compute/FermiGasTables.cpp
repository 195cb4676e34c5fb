#include "qekit/compute/FermiGasTables.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace compute {

namespace {

std::string join_masses(const std::vector<ModelConfig>& models) {
    std::string text;
    for (std::size_t i = 0; i < models.size(); ++i) text += (i ? ", " : "") + format_number(models[i].m_A);
    return text + " GeV";
}

}  // namespace

SigmaValues fermi_gas_sigma_values(const SigmaRequest& request, Progress* progress) {
    SigmaValues values;
    values.energies = energies_of(request);
    const std::vector<double>& energies = values.energies;
    const std::size_t n_models = request.models.size();
    const bool several = n_models > 1;

    // Every evaluation of the gas and of its nucleon is const and keeps no
    // state: the threads share them.
    std::vector<Elastic> nucleons;
    for (const ModelConfig& m : request.models) nucleons.push_back(m.make_elastic());
    std::vector<rfg::FermiGas> gases;
    for (std::size_t m = 0; m < n_models; ++m) gases.emplace_back(nucleons[m], request.models[m].gas);

    values.sigma.assign(n_models, std::vector<double>(energies.size(), 0.0));
    std::vector<std::vector<std::string>> row_failures(energies.size());
    const int threads = std::max(1, std::min<int>(request.threads, static_cast<int>(energies.size())));
    parallel_for(
        static_cast<long>(energies.size()), threads,
        [&](int, long i) {
            const std::size_t r = static_cast<std::size_t>(i);
            const double e_nu = energies[r];
            for (std::size_t m = 0; m < n_models; ++m) {
                const rfg::Integral s = gases[m].sigma(request.models[m].isign, e_nu, request.rtol);
                double value = s.value;
                if (s.status != 0) {
                    std::ostringstream w;
                    w << "rfg sigma at E = " << format_number(e_nu) << " GeV";
                    if (several) w << " (m_A " << format_number(request.models[m].m_A) << " GeV)";
                    w << " did not reach rtol " << format_number(request.rtol) << " (GSL status " << s.status
                      << "): written as nan";
                    row_failures[r].push_back(w.str());
                    value = std::nan("");
                }
                values.sigma[m][r] = value;
            }
        },
        progress, "energies");
    for (auto& failures : row_failures)
        for (std::string& f : failures) values.failures.push_back(std::move(f));
    return values;
}

SigmaOutcome build_fermi_gas_sigma_table(const SigmaRequest& request, Progress* progress) {
    SigmaValues values = fermi_gas_sigma_values(request, progress);
    SigmaOutcome outcome;
    Table& table = outcome.table;
    const std::vector<double>& energies = values.energies;
    const std::size_t n_models = request.models.size();
    const bool several = n_models > 1;
    table.title = "qe_tables sigma: total CCQE cross-section sigma(E) in a relativistic Fermi gas";
    table.notes = describe(request.models);
    if (several) table.notes.push_back("m_A = " + join_masses(request.models) + ": one column each");
    table.notes.push_back(energies_note(request, energies.size()));
    table.notes.push_back(
        "rfg: GSL QAG (21-point Gauss-Kronrod) in Q2 between the kinks of dsigma/dQ2, 24-point Gauss-Legendre in "
        "omega per smooth piece, the E integral exact; rtol " +
        format_number(request.rtol));
    table.notes.push_back("sigma is 0 where no nucleon of the Fermi sea can react");
    table.columns.push_back({"E", "GeV", "E"});
    for (const ModelConfig& m : request.models) {
        const std::string mass = format_number(m.m_A);
        table.columns.push_back({several ? "sigma_rfg[m_A=" + mass + "]" : "sigma_rfg", "1e-38 cm^2",
                                 several ? "m_A = " + mass + " GeV" : "Fermi gas"});
    }
    table.x_label = "E_{/Symbol n} [GeV]";
    table.y_label = "{/Symbol s} [10^{-38} cm^2]";
    table.log_x = request.spacing == Spacing::log;
    table.key = "bottom right box opaque";

    for (std::size_t r = 0; r < energies.size(); ++r) {
        std::vector<double> row{energies[r]};
        for (std::size_t m = 0; m < n_models; ++m) row.push_back(values.sigma[m][r]);
        table.rows.push_back(std::move(row));
    }
    outcome.failures = std::move(values.failures);
    table.digits = digits_for(request.rtol);
    return outcome;
}

Table build_fermi_gas_dsigma_table(const std::vector<ModelConfig>& models, double e_nu, int points, Variable variable,
                                   Spacing spacing, std::vector<std::string>* failures, double rtol) {
    Table table;
    const bool several = models.size() > 1;
    std::vector<Elastic> nucleons;
    for (const ModelConfig& m : models) nucleons.push_back(m.make_elastic());
    std::vector<rfg::FermiGas> gases;
    for (std::size_t m = 0; m < models.size(); ++m) gases.emplace_back(nucleons[m], models[m].gas);
    const rfg::Interval support = gases.at(0).q2_range(models.at(0).isign, e_nu);
    const bool qe = variable == Variable::Q2QE;
    // Q2_QE runs beyond the true support: it grows without bound as Q2 + m^2
    // approaches 2 (M_n - E_B) E (E_QE -> infinity).  Up to twice the top of
    // the support holds all but ~1e-3 of sigma above 0.5 GeV.
    const double lo = qe ? 0.0 : support.lo;
    const double hi = qe ? 2.0 * support.hi : support.hi;
    const std::string name = qe ? "Q2QE" : "Q2";
    table.title = std::string("qe_tables dsigma: differential CCQE cross-section dsigma/d") + name +
                  " in a relativistic Fermi gas at E = " + format_number(e_nu) + " GeV";
    table.notes = describe(models);
    if (several) table.notes.push_back("m_A = " + join_masses(models) + ": one column each");
    if (qe)
        table.notes.push_back(
            "Q2QE: Q2 reconstructed from " + lepton_words(models.at(0)) +
            (models.at(0).lepton == "mu" ? " as MiniBooNE does"
                                         : " with MiniBooNE's formula, its mass in place of the muon's") +
            " (struck nucleon at rest, E_B " + format_number(rfg::E_B_miniboone) + " GeV; PRD 81 (2010) 092005)");
    table.notes.push_back(
        "grid: " + std::to_string(points) + " " + name + " values, " +
        (spacing == Spacing::linear ? "linear" : "uniform in Q/(1 GeV + Q)") + ", " + format_number(lo) + " to " +
        format_number(hi) + " GeV^2" +
        (qe ? " (twice the top of the true Q2 range; Q2QE has a thin tail beyond)" : " (where the gas can react)"));
    table.columns.push_back({name, "GeV^2", name});
    for (const ModelConfig& m : models)
        table.columns.push_back(
            {(qe ? "dsigma_dQ2QE" : "dsigma_dQ2") + (several ? "[m_A=" + format_number(m.m_A) + "]" : std::string()),
             "1e-38 cm^2/GeV^2",
             several ? "m_A = " + format_number(m.m_A) + " GeV"
                     : (qe ? "d{/Symbol s}/dQ^2_{QE}" : "d{/Symbol s}/dQ^2")});
    if (!support.empty()) {
        for (double x : make_grid(lo, hi, points, spacing)) {
            std::vector<double> row{x};
            for (std::size_t m = 0; m < models.size(); ++m) {
                if (!qe) {
                    row.push_back(gases[m].dsigma_dQ2(x, models[m].isign, e_nu));
                    continue;
                }
                try {
                    row.push_back(gases[m].dsigma_dQ2QE(x, models[m].isign, e_nu, rfg::E_B_miniboone, rtol));
                } catch (const std::runtime_error& e) {
                    if (!failures) throw;
                    failures->push_back(std::string(e.what()) + ": written as nan");
                    row.push_back(std::nan(""));
                }
            }
            table.rows.push_back(row);
        }
    }
    table.x_label = qe ? "Q^2_{QE} [GeV^2]" : "Q^2 [GeV^2]";
    table.y_label = qe ? "d{/Symbol s}/dQ^2_{QE} [10^{-38} cm^2/GeV^2]" : "d{/Symbol s}/dQ^2 [10^{-38} cm^2/GeV^2]";
    return table;
}

}  // namespace compute
