// The Fermi gas in MiniBooNE's 137 neutrino cells of T_mu and cos(theta_mu):
// one prediction (nodes built and the cross-section evaluated at each) and
// the m_A fit of the table (as qe_tables --nuclear rfg --kappa 1.007 fit
// miniboone2010_2d, Hessian and profile errors), with the ratios of their CPU
// times to the budgets of 0.5 s and 2 s printed at the end, and to their
// physical limits: the cross-section at the prediction's nodes (built
// beforehand), and the fit's set-up (the nodes and their quadratics in F_A).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Ratios.h"
#include "qekit/compute/Config.h"
#include "qekit/confront/CellPredict.h"
#include "qekit/confront/Chi2.h"
#include "qekit/confront/FermiGasCells.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Setup.h"

namespace {

confront::Dataset table(const std::string& name = "miniboone2010_2d") {
    return confront::load_dataset(*confront::find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

// The fit's model: the nucleon of the preset "original" (ModelConfig's
// defaults) with the muon in the gas of carbon
// (p_F 0.220 GeV, E_B 0.034 GeV, kappa 1.007).
compute::ModelConfig carbon() {
    compute::ModelConfig c;
    c.nuclear = "rfg";
    c.lepton = "mu";
    c.m_l = confront::muon_mass;
    c.gas.kappa = 1.007;
    return c;
}

void BM_Prediction137Cells(benchmark::State& state) {
    const confront::Dataset d = table();
    const compute::ModelConfig config = carbon();
    const Elastic nucleon = config.make_elastic();
    const rfg::FermiGas gas(nucleon, config.gas);
    std::size_t nodes = 0;
    for (auto _ : state) {
        const confront::FermiGasCells cells(gas, -1, d.cells, d.flux, d.info->e_nu_max);
        benchmark::DoNotOptimize(cells.evaluate());
        nodes = cells.nodes();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_Prediction137Cells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The prediction's physical limit: d2sigma/dT dcos at each of its nodes,
// the nodes built beforehand.
void BM_NodeEvaluations137Cells(benchmark::State& state) {
    const confront::Dataset d = table();
    const compute::ModelConfig config = carbon();
    const Elastic nucleon = config.make_elastic();
    const rfg::FermiGas gas(nucleon, config.gas);
    const confront::FermiGasCells cells(gas, -1, d.cells, d.flux, d.info->e_nu_max);
    for (auto _ : state) benchmark::DoNotOptimize(cells.evaluate());
}
BENCHMARK(BM_NodeEvaluations137Cells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The m_A fit's physical limit: its set-up, the nodes and each node's
// quadratic in F_A (every prediction after it is F_A at the nodes).
void BM_SetUp137Cells(benchmark::State& state) {
    const confront::Dataset d = table();
    const compute::ModelConfig config = carbon();
    const Elastic nucleon = config.make_elastic();
    const rfg::FermiGas gas(nucleon, config.gas);
    for (auto _ : state) {
        confront::FermiGasCells cells(gas, -1, d.cells, d.flux, d.info->e_nu_max);
        cells.prepare_axial();
        benchmark::DoNotOptimize(cells.nodes());
    }
}
BENCHMARK(BM_SetUp137Cells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FitMA137Cells(benchmark::State& state) {
    const confront::Dataset d = table();
    const compute::ModelConfig config = carbon();
    fit::FitResult result;
    for (auto _ : state) {
        fit::Fitter fitter({{&d, confront::fermi_gas_model(config, d, 0)}}, fit::fit_parameters({"m_A"}, config.m_A));
        result = fitter.fit();
    }
    state.counters["m_A"] = result.parameters.at(0).value;
    state.counters["predictions"] = static_cast<double>(result.predictions);
}
BENCHMARK(BM_FitMA137Cells)->Unit(benchmark::kMillisecond)->Iterations(1);

// The table's prediction at m_A (GeV): the gas, and for the antineutrino
// table per proton of CH2 with the free proton.
std::vector<double> predict(const confront::Dataset& d, compute::ModelConfig config, double m_A) {
    config.m_A = m_A;
    config.isign = d.info->isign;
    const Elastic nucleon = config.make_elastic();
    const rfg::FermiGas gas(nucleon, config.gas);
    const std::vector<double> bound =
        confront::FermiGasCells(gas, d.info->isign, d.cells, d.flux, d.info->e_nu_max).evaluate();
    if (d.info->isign < 0) return bound;
    return confront::per_proton_of_ch2(
        bound, confront::FreeNucleonCells(nucleon, d.info->isign, d.cells, d.flux, d.info->e_nu_max).evaluate());
}

// chi2, lambda and the largest pulls (d - lambda p)/sigma of a table at m_A.
void report(const confront::Dataset& d, const compute::ModelConfig& config, double m_A, const char* what) {
    const std::vector<double> p = predict(d, config, m_A);
    const confront::Chi2Result c = confront::DatasetChi2(d)(p);
    std::printf("%s, m_A = %.3f GeV: chi2 = %.1f over %zu cells, lambda = %.3f\n", what, m_A, c.chi2, d.cells.size(),
                c.norm);
    std::vector<std::size_t> order(p.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto pull = [&](std::size_t i) { return (d.cells.value[i] - c.norm * p[i]) / d.cells.error[i]; };
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return std::fabs(pull(a)) > std::fabs(pull(b)); });
    for (std::size_t k = 0; k < 6 && k < order.size(); ++k) {
        const std::size_t i = order[k];
        std::printf("    pull %+5.2f  cos %4.1f..%4.1f  T %3.1f..%3.1f GeV  data %.4g  model %.4g\n", pull(i),
                    d.cells.cos_lo[i], d.cells.cos_hi[i], d.cells.t_lo[i], d.cells.t_hi[i], d.cells.value[i],
                    c.norm * p[i]);
    }
}

// The results of docs/miniboone-cells.md: the neutrino table's fit, chi2 at
// m_A = 1.03 GeV, the antineutrino table at the neutrino table's m_A and
// fitted, each with the cells of the largest pulls.
void BM_CellResults(benchmark::State& state) {
    const confront::Dataset nu = table(), nubar = table("miniboone2013_2d");
    const compute::ModelConfig config = carbon();
    double m_A_nu = 0.0, m_A_nubar = 0.0;
    for (auto _ : state) {
        m_A_nu =
            fit::Fitter({{&nu, confront::fermi_gas_model(config, nu, 0)}}, fit::fit_parameters({"m_A"}, config.m_A))
                .fit(false)
                .parameters.at(0)
                .value;
        compute::ModelConfig anti = config;
        anti.isign = +1;
        m_A_nubar =
            fit::Fitter({{&nubar, confront::fermi_gas_model(anti, nubar, 0)}}, fit::fit_parameters({"m_A"}, config.m_A))
                .fit(false)
                .parameters.at(0)
                .value;
    }
    std::printf(
        "Fermi gas p_F 0.220 GeV, E_B 0.034 GeV, kappa 1.007; the nucleon of qe_tables --preset original (muon):\n");
    report(nu, config, m_A_nu, "miniboone2010_2d fitted");
    report(nu, config, 1.03, "miniboone2010_2d");
    report(nubar, config, m_A_nu, "miniboone2013_2d at the neutrino fit");
    report(nubar, config, m_A_nubar, "miniboone2013_2d fitted");
}
BENCHMARK(BM_CellResults)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return qekit_bench::run_with_ratios(
        argc, argv,
        {{"Fermi gas, 137 cells, one prediction / 0.5 s budget", "BM_Prediction137Cells/iterations:3", "", 0.5},
         {"Fermi gas, 137 cells, one prediction / its node evaluations", "BM_Prediction137Cells/iterations:3",
          "BM_NodeEvaluations137Cells/iterations:3"},
         {"Fermi gas, 137 cells, m_A fit / 2 s budget", "BM_FitMA137Cells/iterations:1", "", 2.0},
         {"Fermi gas, 137 cells, m_A fit / its set-up (nodes and quadratics)", "BM_FitMA137Cells/iterations:1",
          "BM_SetUp137Cells/iterations:3"}});
}
