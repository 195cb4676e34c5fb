// The local Fermi gas against the global one it generalises, on carbon, in
// the two workloads whose cost the nuclear model sets: a sigma(E) table (40
// energies, 0.2-3 GeV, rtol 1e-6, as qe_tables --nuclear lfg sigma) and one
// prediction of MiniBooNE's 137 neutrino cells of T_mu and cos(theta_mu);
// the ratios of their CPU times (local / global, budget 3) are printed at the
// end, with the same for the transverse enhancement and for the global gas
// of argon (two species' Fermi momenta).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Ratios.h"
#include "qekit/compute/Config.h"
#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FermiGasCells.h"
#include "qekit/confront/Readers.h"
#include "qekit/fields/ModelRequest.h"

namespace {

compute::ModelConfig model(int which) {
    fields::ModelRequest r;
    r.nuclear = which == 1 ? "lfg" : "rfg";
    if (which == 2) r.tem = true;
    if (which == 3) r.target = "Ar40";
    return fields::resolve(r);
}

// The table's values as qe_tables sigma computes them (the cross-section
// model: a local gas's sigma by the Gauss rule of its sea).
void BM_SigmaTable(benchmark::State& state) {
    const std::unique_ptr<compute::CrossSectionModel> m =
        compute::make_cross_section_model(model(static_cast<int>(state.range(0))));
    for (auto _ : state)
        for (int i = 0; i < 40; ++i) {
            const double e_nu = 0.2 * std::pow(15.0, i / 39.0);
            benchmark::DoNotOptimize(m->sigma(e_nu, {compute::Method::adaptive}, 1e-6, false));
        }
}
BENCHMARK(BM_SigmaTable)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Prediction137Cells(benchmark::State& state) {
    const std::string name = "miniboone2010_2d";
    const confront::Dataset d =
        confront::load_dataset(*confront::find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
    const compute::ModelConfig c = model(static_cast<int>(state.range(0)));
    const Elastic nucleon = c.make_elastic();
    const rfg::FermiGas gas(nucleon, c.gas);
    for (auto _ : state) {
        const confront::FermiGasCells cells(gas, -1, d.cells, d.flux, d.info->e_nu_max);
        benchmark::DoNotOptimize(cells.evaluate());
    }
}
BENCHMARK(BM_Prediction137Cells)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    return qekit_bench::run_with_ratios(
        argc, argv,
        {{"sigma(E) table, local / global gas of carbon (budget 3)", "BM_SigmaTable/1/iterations:2",
          "BM_SigmaTable/0/iterations:2"},
         {"sigma(E) table, with / without the enhancement", "BM_SigmaTable/2/iterations:2",
          "BM_SigmaTable/0/iterations:2"},
         {"sigma(E) table, argon / carbon (global gas)", "BM_SigmaTable/3/iterations:2",
          "BM_SigmaTable/0/iterations:2"},
         {"137-cell prediction, local / global gas of carbon (budget 3)", "BM_Prediction137Cells/1/iterations:2",
          "BM_Prediction137Cells/0/iterations:2"},
         {"137-cell prediction, with / without the enhancement", "BM_Prediction137Cells/2/iterations:2",
          "BM_Prediction137Cells/0/iterations:2"},
         {"137-cell prediction, argon / carbon (global gas)", "BM_Prediction137Cells/3/iterations:2",
          "BM_Prediction137Cells/0/iterations:2"}});
}
