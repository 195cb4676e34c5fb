// Speed of qe_tables' sigma(E): dsigma_dq2 evaluations per integral at
// 10 GeV, and wall time of a 100-energy table from 0.1 to 100 GeV.
#include <benchmark/benchmark.h>

#include "Ratios.h"
#include "qekit/compute/Config.h"
#include "qekit/compute/Integrate.h"
#include "qekit/compute/Tables.h"

namespace {

using namespace compute;

constexpr double ten_GeV = 10.0;

// The model's sigma (trapezoid refinement), reproduced stage by stage so
// that its evaluations are counted.
void BM_Calls10GeV_Trapezoid(benchmark::State& state) {
    // The model is built before the timed loop, so the iterations measure the integration and not
    // the set-up of the form factors.
    Elastic model = ModelConfig{}.make_elastic();
    long calls = 0;
    bool converged = false;
    for (auto _ : state) benchmark::DoNotOptimize(sigma_trapezoid_counted(model, -1, ten_GeV, calls, converged));
    state.counters["dsigma_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_Calls10GeV_Trapezoid);

void BM_Calls10GeV_Midpoint(benchmark::State& state) {
    Elastic model = ModelConfig{}.make_elastic();
    for (auto _ : state) benchmark::DoNotOptimize(model.sigma_old(-1, ten_GeV));
    // sigma_old hands back only the integral, so the counter is taken from midpoint_calls instead
    // of a count made in the loop.
    state.counters["dsigma_calls"] = static_cast<double>(midpoint_calls);
}
BENCHMARK(BM_Calls10GeV_Midpoint);

void BM_Calls10GeV_Adaptive(benchmark::State& state) {
    const Elastic model = ModelConfig{}.make_elastic();
    AdaptiveResult r;
    for (auto _ : state) {
        r = sigma_adaptive(model, -1, ten_GeV, 1e-6);
        benchmark::DoNotOptimize(r.sigma);
    }
    // The trapezoid rule runs once more after the timed loop, only to get its count, so it adds
    // nothing to the adaptive timing. A ratio above 1 means the adaptive rule needs fewer
    // evaluations.
    long trapezoid_calls = 0;
    bool converged = false;
    // The model above is const, so the trapezoid count works on a mutable copy.
    Elastic copy = model;
    sigma_trapezoid_counted(copy, -1, ten_GeV, trapezoid_calls, converged);
    state.counters["dsigma_calls"] = static_cast<double>(r.calls);
    state.counters["trapezoid_over_adaptive"] = static_cast<double>(trapezoid_calls) / static_cast<double>(r.calls);
}
BENCHMARK(BM_Calls10GeV_Adaptive);

// 100 energies, log grid 0.1 to 100 GeV; argument: threads.
void table_100(benchmark::State& state, Method method) {
    SigmaRequest request;
    // One default model and one method per request keep the time of each rule separate from the
    // others.
    request.models = {ModelConfig{}};
    request.methods = {method};
    request.e_min = 0.1;
    request.e_max = 100.0;
    request.points = 100;
    request.threads = static_cast<int>(state.range(0));
    long calls = 0;
    for (auto _ : state) {
        SigmaOutcome outcome = build_sigma_table(request);
        calls = outcome.adaptive_calls;
        benchmark::DoNotOptimize(outcome.table.rows.data());
    }
    // The count comes from adaptive_calls, so it is reported for the adaptive method alone.
    if (method == Method::adaptive) state.counters["dsigma_calls"] = static_cast<double>(calls);
}

void BM_Table100_Adaptive(benchmark::State& state) { table_100(state, Method::adaptive); }
void BM_Table100_Trapezoid(benchmark::State& state) { table_100(state, Method::trapezoid); }
void BM_Table100_Midpoint(benchmark::State& state) { table_100(state, Method::midpoint); }
// Wall time is used because the work may run in threads whose CPU time the main thread's clock
// does not include. UseRealTime also appends "/real_time" to the benchmark's name, which the
// ratios in main rely on.
BENCHMARK(BM_Table100_Adaptive)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table100_Trapezoid)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table100_Midpoint)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The strings must equal the registered names with their argument and suffix: "Midpoint" gives
    // "BM_Table100_Midpoint/1/real_time". Renaming a benchmark or changing its Arg values means
    // changing them here too.
    std::vector<qekit_bench::Ratio> ratios;
    for (const char* method : {"Trapezoid", "Midpoint"})
        ratios.push_back({std::string("100-energy table, 1 thread: ") + method + " / adaptive",
                          std::string("BM_Table100_") + method + "/1/real_time", "BM_Table100_Adaptive/1/real_time"});
    // One thread's time over two threads' time is the speed-up: 40 ms against 25 ms would be 1.6,
    // and 2 is perfect scaling.
    ratios.push_back({"100-energy table, adaptive: 1 thread / 2 threads (wall)", "BM_Table100_Adaptive/1/real_time",
                      "BM_Table100_Adaptive/2/real_time", 0.0, true});
    ratios.push_back({"100-energy table, trapezoid: 1 thread / 2 threads (wall)", "BM_Table100_Trapezoid/1/real_time",
                      "BM_Table100_Trapezoid/2/real_time", 0.0, true});
    return qekit_bench::run_with_ratios(argc, argv, ratios);
}
