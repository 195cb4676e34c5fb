// A one-parameter fit of m_A to the ANL deuterium events with its
// Delta chi^2 = 1 errors: the time of one fit, the dsigma/dQ2 evaluations it
// needs, and two ratios printed by the run itself:
//   budget   = fit time / 0.5 s (the target: below 1),
//   vs_floor = fit time / time of the same number of bare dsigma/dQ2 calls
//              (the cost of everything around the model).
// Then the same fit with the flux replaced by a histogram of n bins of a
// smooth spectrum (n = 100 ... 1e5), and the ratio of the fit times with 1e5
// and with 100 bins printed at the end of the run: the flux folding is
// O(log n) per H(Q2) and the kinks of H are looked up per Q2 bin, so the
// ratio stays near 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Ratios.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/confront/FreeNucleon.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Setup.h"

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
        fit::Fitter fitter({{&d, confront::free_nucleon_at(base, -1, 0)}}, {{"m_A", 1.05, 0.05, 0.2, 5.0}});
        const fit::FitResult r = fitter.fit();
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

// n equal bins on [0.2, 6] GeV of phi(E) = E^2 exp(-E / 0.5 GeV), a spectrum
// peaked near 1 GeV like the ANL beam's; each bin holds phi at its centre.
confront::Flux smooth_histogram(int n) {
    confront::Flux flux;
    const double lo = 0.2, hi = 6.0, width = (hi - lo) / n;
    for (int i = 0; i < n; ++i) {
        const double a = lo + width * i, b = lo + width * (i + 1), e = 0.5 * (a + b);
        const double phi = e * e * std::exp(-e / 0.5);
        flux.segments.push_back({a, b, phi, phi});
    }
    return flux;
}

void FitFluxBins(benchmark::State& state) {
    const confront::DatasetInfo& info = *confront::find_dataset("anl1982");
    confront::Dataset d = confront::load_dataset(info, std::string(QEKIT_NEUTRINO_DIR) + "/anl1982");
    d.flux = smooth_histogram(static_cast<int>(state.range(0)));
    const Elastic base("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, muon, 1.0);
    long evaluations = 0;
    for (auto _ : state) {
        fit::Fitter fitter({{&d, confront::free_nucleon_at(base, -1, 0)}}, {{"m_A", 1.05, 0.05, 0.2, 5.0}});
        const fit::FitResult r = fitter.fit();
        evaluations = r.evaluations;
        benchmark::DoNotOptimize(r.parameters[0].value);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(FitFluxBins)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return qekit_bench::run_with_ratios(
        argc, argv,
        {{"fit, 1e5 flux bins / 100 flux bins", "FitFluxBins/100000/iterations:3", "FitFluxBins/100/iterations:3"},
         {"fit, 1e4 flux bins / 100 flux bins", "FitFluxBins/10000/iterations:3", "FitFluxBins/100/iterations:3"},
         {"fit, 1e3 flux bins / 100 flux bins", "FitFluxBins/1000/iterations:3", "FitFluxBins/100/iterations:3"}});
}
