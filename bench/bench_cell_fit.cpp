// The Fermi gas in MiniBooNE's 137 neutrino cells of T_mu and cos(theta_mu):
// one prediction (nodes built and the cross-section evaluated at each) and
// the m_A fit of the table (as qe_tables --nuclear rfg --kappa 1.007 fit
// miniboone2010_2d, Hessian and profile errors), with the ratios of their CPU
// times to the budgets of 1 s and 10 s printed at the end.
#include <benchmark/benchmark.h>

#include <string>

#include "Ratios.h"
#include "qekit/compute/Config.h"
#include "qekit/confront/FermiGasCells.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/Fit.h"
#include "qekit/confront/FitSetup.h"

namespace {

confront::Dataset table() {
    return confront::load_dataset(*confront::find_dataset("miniboone2010_2d"),
                                  std::string(QEKIT_NEUTRINO_DIR) + "/miniboone2010_2d");
}

// The fit's model: the default nucleon with the muon in the gas of carbon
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

void BM_FitMA137Cells(benchmark::State& state) {
    const confront::Dataset d = table();
    const compute::ModelConfig config = carbon();
    confront::FitResult result;
    for (auto _ : state) {
        confront::Fitter fitter({{&d, confront::fermi_gas_model(config, d, 0)}},
                                confront::fit_parameters({"m_A"}, config.m_A));
        result = fitter.fit();
    }
    state.counters["m_A"] = result.parameters.at(0).value;
    state.counters["predictions"] = static_cast<double>(result.predictions);
}
BENCHMARK(BM_FitMA137Cells)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return qekit_bench::run_with_ratios(
        argc, argv,
        {{"Fermi gas, 137 cells, one prediction / 1 s budget", "BM_Prediction137Cells/iterations:3", "", 1.0},
         {"Fermi gas, 137 cells, m_A fit / 10 s budget", "BM_FitMA137Cells/iterations:1", "", 10.0}});
}
