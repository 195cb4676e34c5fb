// Speed of the relativistic Fermi gas: sigma(E) per neutron on carbon for 100
// energies at relative accuracy 1e-5, timed, with the accuracy reached
// (against a 1e-10 evaluation) and the time relative to the free-nucleon
// sigma of the same energies at the same tolerance (GSL's adaptive rule,
// the peer); and the set-up and one evaluation of the MiniBooNE flux folding.
#include <benchmark/benchmark.h>
#include <gsl/gsl_integration.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Rfg.h"

namespace {

constexpr double m_mu = 0.1056583755;  // GeV, PDG 2024
constexpr double rtol = 1e-5;

Elastic nucleon() { return Elastic("one", "dipole", "zero", "dipole", "dipole", 1.35, -1.2723, m_mu, 1.0); }

// 100 energies on a logarithmic grid from 0.2 to 20 GeV.
std::vector<double> energies() {
    std::vector<double> e(100);
    for (int i = 0; i < 100; ++i) e[i] = 0.2 * std::pow(100.0, i / 99.0);
    return e;
}

double free_sigma(const Elastic& model, double e_nu, double tol) {
    struct Args {
        const Elastic* m;
        double e;
    } args{&model, e_nu};
    gsl_function f{[](double q2, void* p) {
                       auto* a = static_cast<Args*>(p);
                       return a->m->dsigma_dq2(q2, -1, a->e);
                   },
                   &args};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(1000);
    double r = 0.0, err = 0.0;
    gsl_integration_qag(&f, model.q2_max(e_nu), model.q2_min(e_nu), 0.0, tol, 1000, GSL_INTEG_GAUSS21, w, &r, &err);
    gsl_integration_workspace_free(w);
    return r;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RfgSigma100Energies(benchmark::State& state) {
    const Elastic model = nucleon();
    rfg::Parameters carbon;
    carbon.kappa = 1.007;
    const rfg::FermiGas gas(model, carbon);
    const std::vector<double> e = energies();
    std::vector<double> sigma(e.size());
    double table_seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < e.size(); ++i) sigma[i] = gas.sigma(-1, e[i], rtol).value;
        table_seconds = seconds_since(t0);
        benchmark::DoNotOptimize(sigma.data());
    }
    double worst = 0.0;
    for (size_t i = 0; i < e.size(); ++i)
        worst = std::max(worst, std::abs(sigma[i] / gas.sigma(-1, e[i], 1e-10).value - 1.0));
    const auto t0 = std::chrono::steady_clock::now();
    double sum = 0.0;
    for (double x : e) sum += free_sigma(model, x, rtol);
    benchmark::DoNotOptimize(sum);
    const double free_seconds = seconds_since(t0);
    state.counters["table_s"] = table_seconds;
    state.counters["max_rel_error"] = worst;
    state.counters["rfg_over_free"] = table_seconds / free_seconds;
    std::printf(
        "RFG sigma, 100 energies 0.2-20 GeV, rtol %.0e: %.3f s (limit 1 s), max relative error %.1e, %.0f x the "
        "free-nucleon table\n",
        rtol, table_seconds, worst, table_seconds / free_seconds);
}
BENCHMARK(BM_RfgSigma100Energies)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
