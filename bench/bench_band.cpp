// Cost of the 1-sigma band of sigma(E): a 100-energy qe_tables sigma table
// (log grid 0.1 to 100 GeV, one thread) with --band against the same table
// without it, for the deuterium z expansion, and the ratio of the two
// printed at the end (goal: at most 5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/Tables.h"

namespace {

using namespace compute;

SigmaRequest request_for(Method method, bool band) {
    ModelConfig config;
    config.nuclear = "one";
    config.gep = config.gen = config.gmp = config.gmn = "BBBA05";
    config.g_A = -1.2723;
    config.V_ud = 0.97373;
    config.lepton = "mu";
    config.m_l = muon_mass;
    config.axial = "zexp_deuterium";
    SigmaRequest request;
    request.models = {config};
    request.methods = {method};
    request.points = 100;
    request.threads = 1;
    request.band = band;
    return request;
}

void table(benchmark::State& state, Method method, bool band) {
    const SigmaRequest request = request_for(method, band);
    for (auto _ : state) {
        SigmaOutcome outcome = build_sigma_table(request);
        benchmark::DoNotOptimize(outcome.table.rows.data());
    }
}

BENCHMARK_CAPTURE(table, adaptive, Method::adaptive, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(table, adaptive_band, Method::adaptive, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(table, trapezoid, Method::trapezoid, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(table, trapezoid_band, Method::trapezoid, true)->Unit(benchmark::kMillisecond);

// The console report, keeping the CPU time of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* method : {"adaptive", "trapezoid"}) {
        const std::string plain = std::string("table/") + method, band = plain + "_band";
        if (reporter.cpu.count(plain) && reporter.cpu.count(band))
            std::printf("100-energy sigma table, %s: with band / without = %.2f (goal <= 5)\n", method,
                        reporter.cpu[band] / reporter.cpu[plain]);
    }
    benchmark::Shutdown();
    return 0;
}
