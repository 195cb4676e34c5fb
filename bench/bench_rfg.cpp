// Speed of the relativistic Fermi gas, with the ratios printed at the end:
//   - sigma(E) per neutron on carbon for 100 energies at relative accuracy
//     1e-5 (with the accuracy reached against a 1e-10 evaluation), against the
//     1 s budget and against the free-nucleon sigma of the same energies
//     (GSL's adaptive rule at the same tolerance);
//   - the MiniBooNE 2010 m_A fit in Q2_QE as qe_tables fit makes it (flux
//     folding set up once, chi^2 with the 10.7 % normalisation pulled,
//     confront's Fitter), against the 5 s budget; its result is printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Ratios.h"
#include "qekit/compute/Config.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Setup.h"
#include "qekit/model/Rfg.h"
#include "qekit/numerics/Quadrature.h"

namespace {

constexpr double m_mu = 0.1056583755;  // GeV, PDG 2024
constexpr double g_A = -1.2723;        // F_A(0), model sign convention (V-A negative)
constexpr double rtol = 1e-5;

Elastic dipole_nucleon(double m_A) { return Elastic("one", "dipole", "zero", "dipole", "dipole", m_A, g_A, m_mu, 1.0); }

// 100 energies on a logarithmic grid from 0.2 to 20 GeV.
std::vector<double> energies() {
    std::vector<double> e(100);
    for (int i = 0; i < 100; ++i) e[i] = 0.2 * std::pow(100.0, i / 99.0);
    return e;
}

void BM_RfgSigma100Energies(benchmark::State& state) {
    const Elastic model = dipole_nucleon(1.35);
    rfg::Parameters carbon;
    carbon.kappa = 1.007;
    const rfg::FermiGas gas(model, carbon);
    const std::vector<double> e = energies();
    std::vector<double> sigma(e.size());
    for (auto _ : state) {
        for (size_t i = 0; i < e.size(); ++i) sigma[i] = gas.sigma(-1, e[i], rtol).value;
        benchmark::DoNotOptimize(sigma.data());
    }
    double worst = 0.0;
    for (size_t i = 0; i < e.size(); ++i)
        worst = std::max(worst, std::abs(sigma[i] / gas.sigma(-1, e[i], 1e-10).value - 1.0));
    state.counters["max_rel_error"] = worst;
}
BENCHMARK(BM_RfgSigma100Energies)->Unit(benchmark::kMillisecond);

void BM_FreeSigma100Energies(benchmark::State& state) {
    const Elastic model = dipole_nucleon(1.35);
    const std::vector<double> e = energies();
    qekit::numerics::Workspace w(1000);
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : e) {
            sum += qekit::numerics::integrate([&](double q2) { return model.dsigma_dq2(q2, -1, x); }, model.q2_max(x),
                                              model.q2_min(x), 0.0, rtol, qekit::numerics::KronrodRule::points21, w)
                       .value;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FreeSigma100Energies)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The MiniBooNE fit, as qe_tables fit makes it: confront's Fitter (GSL
// minimisation, Delta chi^2 = 1 crossings, Hessian) over the folded gas.
// ---------------------------------------------------------------------------

void BM_MiniBooNEFit(benchmark::State& state) {
    const confront::DatasetInfo& info = *confront::find_dataset("miniboone2010");
    const confront::Dataset dataset = confront::load_dataset(info, QEKIT_DATA_DIR "/neutrino/miniboone2010");
    compute::ModelConfig config;
    config.nuclear = "rfg";
    config.gep = config.gmp = config.gmn = "dipole";
    config.gen = "zero";
    config.g_A = g_A;
    config.m_l = m_mu;
    config.m_A = 1.2;
    config.gas.kappa = 1.007;
    fit::FitResult result;
    confront::ModelAt model;
    for (auto _ : state) {
        model = confront::fermi_gas_model(config, dataset, 0);
        fit::Fitter fitter({{&dataset, model}}, {{"m_A", config.m_A, 0.05, 0.2, 5.0}});
        result = fitter.fit();
    }
    // The normalisation's error with m_A free: the Hessian of
    // chi^2(m_A, lambda) = sum ((d - lambda T(m_A))/sigma)^2 + ((lambda - 1)/0.107)^2
    // by central differences, covariance = 2 H^-1.
    const double m_A = result.parameters.at(0).value, lam = result.terms.at(0).norm;
    auto T = [&](double x) { return model({x}).binned(dataset); };
    auto chi2 = [&](const std::vector<double>& t, double l) {
        double c = std::pow((l - 1.0) / info.normalisation_error, 2);
        for (size_t b = 0; b < t.size(); ++b)
            c += std::pow((dataset.data.value[b] - l * t[b]) / dataset.data.error[b], 2);
        return c;
    };
    const double h = 0.01, k = 0.005;
    const std::vector<double> Tm = T(m_A - h), T0 = T(m_A), Tp = T(m_A + h);
    const double c0 = chi2(T0, lam);
    const double Haa = (chi2(Tp, lam) - 2.0 * c0 + chi2(Tm, lam)) / (h * h);
    const double Hll = (chi2(T0, lam + k) - 2.0 * c0 + chi2(T0, lam - k)) / (k * k);
    const double Hal = (chi2(Tp, lam + k) - chi2(Tp, lam - k) - chi2(Tm, lam + k) + chi2(Tm, lam - k)) / (4.0 * h * k);
    const double lam_err = std::sqrt(2.0 * Haa / (Haa * Hll - Hal * Hal));
    state.counters["m_A"] = m_A;
    state.counters["predictions"] = static_cast<double>(result.predictions);
    std::printf(
        "MiniBooNE 2010, RFG p_F 0.220 GeV, E_B 0.034 GeV, kappa 1.007, dipole vector form factors, g_A 1.2723:\n"
        "  m_A = %.3f -%.3f +%.3f GeV, normalisation lambda = %.3f +- %.3f, chi2/ndf = %.2f/%d\n",
        m_A, result.parameters[0].error_minus, result.parameters[0].error_plus, lam, lam_err, result.chi2, result.ndf);
}
BENCHMARK(BM_MiniBooNEFit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return qekit_bench::run_with_ratios(
        argc, argv,
        {{"RFG sigma, 100 energies at rtol 1e-5 / 1 s budget", "BM_RfgSigma100Energies", "", 1.0},
         {"RFG sigma table / free-nucleon table", "BM_RfgSigma100Energies", "BM_FreeSigma100Energies"},
         {"MiniBooNE m_A fit (folding set-up included) / 5 s budget", "BM_MiniBooNEFit/iterations:1", "", 5.0}});
}
