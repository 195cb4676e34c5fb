// Ratios.h: a Google Benchmark main that prints, after the usual table, the
// ratios of chosen benchmarks' times measured in the same run, so that no
// figure has to be divided by hand (and both sides see the same machine
// load).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qekit_bench {

struct Ratio {
    std::string label;        // what the ratio means, e.g. "dsigma_dq2 / floor at E = 1 GeV"
    std::string numerator;    // full benchmark names, e.g. "DsigmaDq2/1"
    std::string denominator;  // a benchmark name, or empty with `fixed` for a fixed floor
    double fixed = 0.0;       // seconds, when denominator is empty
    bool wall = false;        // wall-clock times (threads) instead of CPU times
    // The denominator times *count when given (a count the benchmarks find
    // as they run, e.g. the set-ups a fit needed).
    const double* count = nullptr;
};

// Records the CPU and wall time per iteration (seconds) of every benchmark
// run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.iterations > 0) {
                seconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
                wall_seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds, wall_seconds;
};

// Runs the benchmarks selected on the command line, then prints each ratio
// whose benchmarks ran.
inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool header = false;
    for (const Ratio& r : ratios) {
        const std::map<std::string, double>& times = r.wall ? reporter.wall_seconds : reporter.seconds;
        const auto top = times.find(r.numerator);
        const auto bottom = times.find(r.denominator);
        if (top == times.end()) continue;
        double denominator = r.fixed;
        if (!r.denominator.empty()) {
            if (bottom == times.end()) continue;
            denominator = bottom->second;
        }
        if (r.count) denominator *= *r.count;
        if (!header) std::printf("\nRatios (CPU time unless marked wall, this run):\n");
        header = true;
        std::printf("  %-60s %8.3g\n", r.label.c_str(), top->second / denominator);
    }
    return 0;
}

}  // namespace qekit_bench
