// The Fermi gas's flux-averaged projections as qe_tables computes them
// (qe_tables --nuclear rfg d2sigma --flux miniboone2010 --projection T --tmu
// 0.25:1.95:18 --threads 1, and --projection cos --cos -0.95:0.95:18): the
// default preset's nucleon in the gas, MiniBooNE's nu_mu flux up to 3 GeV,
// rtol 1e-6 (the command's default) and 1e-8 (the tightest it accepts), one
// thread; the ratios of their CPU times to the budget of 0.15 s printed at
// the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "Ratios.h"
#include "qekit/compute/MuonTables.h"
#include "qekit/confront/Readers.h"
#include "qekit/fields/ModelRequest.h"

namespace {

constexpr double budget = 0.15;  // s of CPU for 18 points

compute::MuonSource miniboone() {
    const confront::Flux flux =
        confront::read_flux_file(std::string(QEKIT_NEUTRINO_DIR) + "/miniboone2010/miniboone_numu_flux.txt",
                                 confront::FluxForm::content_per_bin);
    compute::MuonSource source;
    for (const confront::FluxSegment& s : flux.segments) source.flux.push_back({s.e_lo, s.e_hi, s.phi_lo, s.phi_hi});
    source.e_max = 3.0;
    return source;
}

compute::ModelConfig gas() {
    fields::ModelRequest asked;
    asked.nuclear = "rfg";
    return fields::resolve(asked);
}

// 18 equidistant points from `from` to `to` (the grid of FROM:TO:18).
std::vector<double> grid(double from, double to) {
    std::vector<double> x;
    for (int i = 0; i < 18; ++i) x.push_back(from + (to - from) * i / 17.0);
    return x;
}

// The 18 values of one projection (compute::dsigma_dt_values or
// dsigma_dcos_values) at the grid FROM:TO:18, one thread; the benchmark's
// argument is -log10(rtol).
template <class Values>
void projection_18(benchmark::State& state, Values values, double from, double to) {
    const compute::MuonSource source = miniboone();
    const compute::ModelConfig config = gas();
    const std::vector<double> x = grid(from, to);
    const double rtol = std::pow(10.0, -static_cast<double>(state.range(0)));
    std::size_t failures = 0;
    for (auto _ : state) {
        const compute::MuonValues v = values(config, x, source, rtol, 1, nullptr);
        failures = v.failures.size();
        benchmark::DoNotOptimize(v.values.data());
    }
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_DsigmaDT18(benchmark::State& state) { projection_18(state, compute::dsigma_dt_values, 0.25, 1.95); }
BENCHMARK(BM_DsigmaDT18)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_DsigmaDcos18(benchmark::State& state) { projection_18(state, compute::dsigma_dcos_values, -0.95, 0.95); }
BENCHMARK(BM_DsigmaDcos18)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qekit_bench::run_with_ratios(
        argc, argv,
        {{"Fermi gas, 18 points of <dsigma/dT>, rtol 1e-6 / 0.15 s budget", "BM_DsigmaDT18/6", "", budget},
         {"Fermi gas, 18 points of <dsigma/dT>, rtol 1e-8 / 0.15 s budget", "BM_DsigmaDT18/8", "", budget},
         {"Fermi gas, 18 points of <dsigma/dcos>, rtol 1e-6 / 0.15 s budget", "BM_DsigmaDcos18/6", "", budget},
         {"Fermi gas, 18 points of <dsigma/dcos>, rtol 1e-8 / 0.15 s budget", "BM_DsigmaDcos18/8", "", budget}});
}
