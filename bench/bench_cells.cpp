// The flux-and-cell averages of MiniBooNE's 137 neutrino cells (50 MeV flux
// bins up to 3 GeV) for two toy models of the shape a nuclear and a free-
// nucleon model will have: a spread model (a quasi-elastic peak 0.1 GeV wide
// in T about the elastic muon energy, inside a window of allowed T) and a
// two-body reaction (elastic kinematics).  Counters: calls of the model's
// cross-section per table of 137 cells, and the time of one table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "qekit/confront/CellPredict.h"

namespace {

// Elastic kinematics off a nucleon at rest, with the muon mass taken off its
// energy only: E_mu = E M / (M + E (1 - cos)), T = E_mu - m (GeV).
constexpr double nucleon = 0.939, muon = 0.106;
double elastic_t(double e, double cos) { return e * nucleon / (nucleon + e * (1.0 - cos)) - muon; }

confront::Dataset table() {
    return confront::load_dataset(*confront::find_dataset("miniboone2010_2d"),
                                  std::string(QEKIT_NEUTRINO_DIR) + "/miniboone2010_2d");
}

void SpreadModel137Cells(benchmark::State& state) {
    const confront::Dataset d = table();
    long calls = 0;
    const confront::MuonDoubleDifferential model{[&calls](double e, double t, double cos) {
                                                     ++calls;
                                                     const double x = t - elastic_t(e, cos);
                                                     return std::exp(-x * x / 0.01) * (1.0 + cos);
                                                 },
                                                 [](double e, double cos) {
                                                     const double t0 = elastic_t(e, cos);
                                                     return confront::TRange{std::max(0.0, t0 - 0.3), t0 + 0.1};
                                                 }};
    for (auto _ : state) benchmark::DoNotOptimize(confront::cell_averages(d.cells, d.flux, model, {1e-5, 3.0}));
    state.counters["calls_per_table"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(SpreadModel137Cells)->Unit(benchmark::kMillisecond)->Iterations(3);

void TwoBody137Cells(benchmark::State& state) {
    const confront::Dataset d = table();
    long calls = 0;
    const confront::MuonTwoBody model{[&calls](double e, double cos) {
                                          ++calls;
                                          return e * (1.0 + cos * cos);
                                      },
                                      [](double e, double cos) { return e < 0.2 ? NAN : elastic_t(e, cos); }};
    for (auto _ : state) benchmark::DoNotOptimize(confront::cell_averages(d.cells, d.flux, model, {1e-5, 3.0}));
    state.counters["calls_per_table"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(TwoBody137Cells)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
