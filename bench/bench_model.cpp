// Cost of the cross-section against the floor that bounds one integrand
// point: the four Sachs form factors, F_A, F_P and the nuclear correction,
// each evaluated once at the same q2.
#include <benchmark/benchmark.h>

#include "Ratios.h"
#include "qekit/model/Kit.h"

namespace {

Elastic driver_model() { return Elastic("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0); }

// (q2 GeV^2, E GeV) points inside the allowed range.
constexpr double points[][2] = {{-0.010034, 0.111602416}, {-0.3, 1.0}, {-1.5, 3.0}, {-5.0, 10.0}};

void Floor(benchmark::State& state) {
    const Elastic elas = driver_model();
    const double q2 = points[state.range(0)][0];
    for (auto _ : state) {
        benchmark::DoNotOptimize(elas.G_E_p(q2));
        benchmark::DoNotOptimize(elas.G_E_n(q2));
        benchmark::DoNotOptimize(elas.G_M_p(q2));
        benchmark::DoNotOptimize(elas.G_M_n(q2));
        benchmark::DoNotOptimize(elas.F_A(q2));
        benchmark::DoNotOptimize(elas.F_P(q2));
        benchmark::DoNotOptimize(elas.Nuke(q2));
    }
}
BENCHMARK(Floor)->DenseRange(0, 3);

void DsigmaDq2(benchmark::State& state) {
    const Elastic elas = driver_model();
    const double q2 = points[state.range(0)][0], e_nu = points[state.range(0)][1];
    for (auto _ : state) benchmark::DoNotOptimize(elas.dsigma_dq2(q2, -1, e_nu));
}
BENCHMARK(DsigmaDq2)->DenseRange(0, 3);

// Energies in MeV as benchmark arguments.
void Sigma(benchmark::State& state) {
    Elastic elas = driver_model();
    const double e_nu = state.range(0) / 1000.0;
    for (auto _ : state) benchmark::DoNotOptimize(elas.sigma(-1, e_nu));
}
BENCHMARK(Sigma)->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void SigmaOld(benchmark::State& state) {
    Elastic elas = driver_model();
    const double e_nu = state.range(0) / 1000.0;
    for (auto _ : state) benchmark::DoNotOptimize(elas.sigma_old(-1, e_nu));
}
BENCHMARK(SigmaOld)->Arg(300)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<qekit_bench::Ratio> ratios;
    const char* where[] = {"(-0.010034, 0.1116)", "(-0.3, 1)", "(-1.5, 3)", "(-5, 10)"};
    for (int i = 0; i < 4; ++i)
        ratios.push_back({std::string("dsigma_dq2 / floor at (q2, E) = ") + where[i], "DsigmaDq2/" + std::to_string(i),
                          "Floor/" + std::to_string(i)});
    return qekit_bench::run_with_ratios(argc, argv, ratios);
}
