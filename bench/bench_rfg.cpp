// Speed of the relativistic Fermi gas, with the ratios printed at the end:
//   - sigma(E) per neutron on carbon for 100 energies at relative accuracy
//     1e-5 (with the accuracy reached against a 1e-10 evaluation), against the
//     1 s budget and against the free-nucleon sigma of the same energies
//     (GSL's adaptive rule at the same tolerance);
//   - the MiniBooNE 2010 m_A fit in Q2_QE (flux folding set up once, chi^2
//     with the 10.7 % normalisation pulled, GSL Brent minimisation, the
//     Delta chi^2 = 1 crossings), against the 5 s budget; its result is printed.
#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_min.h>
#include <gsl/gsl_roots.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Ratios.h"
#include "Rfg.h"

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
    struct Args {
        const Elastic* m;
        double e;
    } args{&model, 0.0};
    gsl_function f{[](double q2, void* p) {
                       auto* a = static_cast<Args*>(p);
                       return a->m->dsigma_dq2(q2, -1, a->e);
                   },
                   &args};
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(1000);
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : e) {
            args.e = x;
            double r = 0.0, err = 0.0;
            gsl_integration_qag(&f, model.q2_max(x), model.q2_min(x), 0.0, rtol, 1000, GSL_INTEG_GAUSS21, w, &r, &err);
            sum += r;
        }
        benchmark::DoNotOptimize(sum);
    }
    gsl_integration_workspace_free(w);
}
BENCHMARK(BM_FreeSigma100Energies)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The MiniBooNE fit.
// ---------------------------------------------------------------------------

std::vector<std::vector<double>> read_columns(const std::string& path, int n) {
    std::ifstream in(path);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        std::vector<double> row(n);
        bool ok = true;
        for (double& x : row) ok = ok && static_cast<bool>(is >> x);
        if (ok) rows.push_back(row);
    }
    return rows;
}

// The minimum of f on [lo, hi] by GSL's Brent minimiser from `guess`.
double minimum(const std::function<double(double)>& f, double lo, double guess, double hi) {
    gsl_function F{[](double x, void* p) { return (*static_cast<const std::function<double(double)>*>(p))(x); },
                   const_cast<std::function<double(double)>*>(&f)};
    gsl_min_fminimizer* s = gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent);
    gsl_min_fminimizer_set(s, &F, guess, lo, hi);
    for (int i = 0; i < 100; ++i) {
        gsl_min_fminimizer_iterate(s);
        if (gsl_min_test_interval(gsl_min_fminimizer_x_lower(s), gsl_min_fminimizer_x_upper(s), 1e-5, 0.0) ==
            GSL_SUCCESS)
            break;
    }
    const double x = gsl_min_fminimizer_x_minimum(s);
    gsl_min_fminimizer_free(s);
    return x;
}

double root(const std::function<double(double)>& f, double a, double b) {
    gsl_function F{[](double x, void* p) { return (*static_cast<const std::function<double(double)>*>(p))(x); },
                   const_cast<std::function<double(double)>*>(&f)};
    gsl_root_fsolver* s = gsl_root_fsolver_alloc(gsl_root_fsolver_brent);
    gsl_root_fsolver_set(s, &F, a, b);
    for (int i = 0; i < 100; ++i) {
        gsl_root_fsolver_iterate(s);
        if (gsl_root_test_interval(gsl_root_fsolver_x_lower(s), gsl_root_fsolver_x_upper(s), 1e-6, 0.0) == GSL_SUCCESS)
            break;
    }
    const double x = gsl_root_fsolver_root(s);
    gsl_root_fsolver_free(s);
    return x;
}

void BM_MiniBooNEFit(benchmark::State& state) {
    const std::string folder = QEKIT_DATA_DIR "/neutrino/miniboone2010/";
    std::vector<rfg::FoldedQ2QE::FluxBin> flux;
    for (const auto& r : read_columns(folder + "miniboone_numu_flux.txt", 3)) flux.push_back({r[0], r[1], r[2]});
    std::vector<double> edges, data, error;
    for (const auto& r : read_columns(folder + "miniboone2010_numu_ccqe_dsigma_dq2.txt", 4)) {
        if (edges.empty()) edges.push_back(r[0]);
        edges.push_back(r[1]);
        data.push_back(r[2] / 1e-38);  // cm^2/GeV^2 -> 1e-38 cm^2/GeV^2
        error.push_back(r[3] / 1e-38);
    }
    constexpr double sigma_norm = 0.107;  // MiniBooNE's normalisation uncertainty
    // chi^2 at (m_A, lambda) and with lambda profiled in closed form.
    Elastic nucleon = dipole_nucleon(1.35);
    rfg::Parameters carbon;
    carbon.kappa = 1.007;
    const rfg::FermiGas gas(nucleon, carbon);
    double m_A = 0.0, lam = 0.0, chi2 = 0.0, lo = 0.0, hi = 0.0, lam_err = 0.0;
    for (auto _ : state) {
        const rfg::FoldedQ2QE fold(gas, flux, edges, -1);
        auto prediction = [&](double mA) {
            nucleon.set_m_A(mA);
            return fold.evaluate();
        };
        auto chi2_at = [&](const std::vector<double>& T, double l) {
            double c = (l - 1.0) * (l - 1.0) / (sigma_norm * sigma_norm);
            for (size_t b = 0; b < T.size(); ++b) c += std::pow((data[b] - l * T[b]) / error[b], 2);
            return c;
        };
        auto profiled = [&](double mA, double* l_out = nullptr) {
            const std::vector<double> T = prediction(mA);
            double a = 1.0 / (sigma_norm * sigma_norm), b = a;
            for (size_t i = 0; i < T.size(); ++i) {
                a += T[i] * T[i] / (error[i] * error[i]);
                b += data[i] * T[i] / (error[i] * error[i]);
            }
            if (l_out) *l_out = b / a;
            return chi2_at(T, b / a);
        };
        m_A = minimum([&](double x) { return profiled(x); }, 0.8, 1.3, 2.2);
        chi2 = profiled(m_A, &lam);
        lo = root([&](double x) { return profiled(x) - chi2 - 1.0; }, m_A - 0.5, m_A);
        hi = root([&](double x) { return profiled(x) - chi2 - 1.0; }, m_A, m_A + 0.5);
        // lambda's error with m_A free: the Hessian of chi^2(m_A, lambda) by
        // central differences, covariance = 2 H^-1.
        const double h = 0.01, k = 0.005;
        const std::vector<double> Tm = prediction(m_A - h), T0 = prediction(m_A), Tp = prediction(m_A + h);
        const double c00 = chi2_at(T0, lam);
        const double Haa = (chi2_at(Tp, lam) - 2.0 * c00 + chi2_at(Tm, lam)) / (h * h);
        const double Hll = (chi2_at(T0, lam + k) - 2.0 * c00 + chi2_at(T0, lam - k)) / (k * k);
        const double Hal =
            (chi2_at(Tp, lam + k) - chi2_at(Tp, lam - k) - chi2_at(Tm, lam + k) + chi2_at(Tm, lam - k)) / (4.0 * h * k);
        lam_err = std::sqrt(2.0 * Haa / (Haa * Hll - Hal * Hal));
    }
    state.counters["m_A"] = m_A;
    std::printf(
        "MiniBooNE 2010, RFG p_F 0.220 GeV, E_B 0.034 GeV, kappa 1.007, dipole vector form factors, "
        "g_A 1.2723:\n  m_A = %.3f -%.3f +%.3f GeV, normalisation lambda = %.3f +- %.3f, chi2/ndf = %.2f/%zu\n",
        m_A, m_A - lo, hi - m_A, lam, lam_err, chi2, data.size() - 1);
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
