// A one-parameter fit of m_A to the ANL deuterium events with its
// Delta chi^2 = 1 errors: the time of one fit, the dsigma/dQ2 evaluations it
// needs, and two ratios printed by the run itself:
//   budget   = fit time / 0.5 s (the target: below 1),
//   vs_floor = fit time / time of the same number of bare dsigma/dQ2 calls
//              (the cost of everything around the model).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Fit.h"
#include "FreeNucleon.h"

namespace {

constexpr double muon = 0.1056583755;  // GeV, PDG 2024

void FitAnl1982(benchmark::State& state) {
    const confront::DatasetInfo& info = *confront::find_dataset("anl1982");
    const confront::Dataset d = confront::load_dataset(info, std::string(QEKIT_NEUTRINO_DIR) + "/anl1982");
    const Elastic base("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, muon, 1.0);
    long evaluations = 0, predictions = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        confront::Fitter fitter({{&d,
                                  [&](const std::vector<double>& v) {
                                      Elastic m = base;
                                      m.set_m_A(v[0]);
                                      return confront::free_nucleon(m, -1);
                                  }}},
                                {{"m_A", 1.05, 0.05, 0.2, 5.0}});
        const confront::FitResult r = fitter.fit();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        evaluations = r.evaluations;
        predictions = r.predictions;
        benchmark::DoNotOptimize(r.parameters[0].value);
    }
    const double per_fit = seconds / static_cast<double>(state.iterations());
    // The floor: the same number of bare evaluations at points spread over
    // the fit's range (Q2 0.075-2.5 GeV^2, E 0.5-6 GeV).
    const auto t0 = std::chrono::steady_clock::now();
    double sink = 0.0;
    for (long i = 0; i < evaluations; ++i) {
        const double u = static_cast<double>(i % 997) / 997.0, w = static_cast<double>(i % 991) / 991.0;
        sink += base.dsigma_dq2(-(0.075 + 0.5 * u), -1, 1.5 + 4.5 * w);
    }
    benchmark::DoNotOptimize(sink);
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["fit_s"] = per_fit;
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["predictions"] = static_cast<double>(predictions);
    state.counters["budget"] = per_fit / 0.5;
    state.counters["vs_floor"] = per_fit / floor;
}
BENCHMARK(FitAnl1982)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
