// MuonTables.cpp: the muon-kinematics cross-sections of a configuration on
// grids, point by point on the thread pool.
#include "qekit/compute/MuonTables.h"

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "qekit/compute/Parallel.h"
#include "qekit/compute/Tables.h"
#include "qekit/numerics/Gsl.h"

namespace compute {

namespace {

// One copy of the nucleon and its gas per worker thread.
struct Worker {
    explicit Worker(const ModelConfig& config) : nucleon(config.make_elastic()), gas(nucleon, config.gas) {}
    Elastic nucleon;
    rfg::FermiGas gas;
};

// Where the neutrinos of a point come from, for a failure's message.
std::string source_text(const MuonSource& source) {
    return source.flux_averaged() ? "flux-averaged up to E = " + format_number(source.e_max) + " GeV"
                                  : "E = " + format_number(source.e_nu) + " GeV";
}

// Runs value(worker, k) for k in [0, count).  A point whose integral misses
// rtol is nan, with one line naming it (`what` at where(k), the source) and
// the failure.
MuonValues run_points(const ModelConfig& config, long count, int threads,
                      const std::function<rfg::Integral(Worker&, long)>& value,
                      const std::function<std::string(long)>& where, const std::string& what, const MuonSource& source,
                      double rtol, Progress* progress) {
    const int n = std::max(1, std::min<int>(threads > 0 ? threads : default_threads(), static_cast<int>(count)));
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < n; ++i) workers.push_back(std::make_unique<Worker>(config));
    MuonValues out;
    out.values.assign(count, 0.0);
    std::vector<rfg::Integral> result(count);
    if (count > 0)
        parallel_for(
            count, n, [&](int w, long k) { result[k] = value(*workers[w], k); }, progress);
    for (long k = 0; k < count; ++k) {
        const rfg::Integral& r = result[k];
        out.values[k] = r.value;
        if (r.status == 0) continue;
        out.values[k] = std::nan("");
        std::ostringstream line;
        line << what << " at " << where(k) << ", " << source_text(source) << " did not reach rtol "
             << format_number(rtol) << " (GSL: " << qekit::numerics::describe(r.status) << ", estimated relative error "
             << format_number(r.value != 0.0 ? r.abserr / std::abs(r.value) : r.abserr, 2) << "): written as nan";
        out.failures.push_back(line.str());
    }
    return out;
}

std::string at(const char* name, double x) { return std::string(name) + " = " + format_number(x); }

}  // namespace

MuonValues d2sigma_dtdcos_grid(const ModelConfig& config, const std::vector<double>& T,
                               const std::vector<double>& cos_theta, const MuonSource& source, double rtol, int threads,
                               Progress* progress) {
    if (!config.fermi_gas())
        throw std::invalid_argument(
            "the free nucleon's d2sigma/dT dcos is a delta function in T (two-body kinematics): use --nuclear rfg "
            "or a projection");
    const long nc = static_cast<long>(cos_theta.size());
    const int isign = config.isign;
    return run_points(
        config, static_cast<long>(T.size()) * nc, threads,
        [&](Worker& w, long k) -> rfg::Integral {
            const double t = T[k / nc], c = cos_theta[k % nc];
            if (source.flux_averaged())
                return qekit::flux_averaged_d2sigma_dTdcos(w.gas, source.flux, source.e_max, t, c, isign, rtol);
            return {qekit::d2sigma_dTdcos(w.gas, t, c, isign, source.e_nu), 0.0, 0};
        },
        [&](long k) { return at("T", T[k / nc]) + " GeV, " + at("cos", cos_theta[k % nc]); }, "d2sigma/dT dcos", source,
        rtol, progress);
}

MuonValues dsigma_dt_values(const ModelConfig& config, const std::vector<double>& T, const MuonSource& source,
                            double rtol, int threads, Progress* progress) {
    const int isign = config.isign;
    const bool gas = config.fermi_gas();
    return run_points(
        config, static_cast<long>(T.size()), threads,
        [&](Worker& w, long k) -> rfg::Integral {
            const double t = T[k];
            const double m = w.nucleon.ret_m_l();
            if (!source.flux_averaged())
                return gas ? qekit::dsigma_dT(w.gas, t, isign, source.e_nu, rtol)
                           : rfg::Integral{qekit::free_dsigma_dT(w.nucleon, t, isign, source.e_nu), 0.0, 0};
            if (gas) {
                // Below e_nu = T + m the muon cannot have T; above, the
                // integrand grows from zero with the allowed angles.
                auto f = [&](double E) { return qekit::dsigma_dT(w.gas, t, isign, E, 0.1 * rtol).value; };
                return qekit::flux_average(source.flux, source.e_max, f, {t + m}, rtol);
            }
            const rfg::Interval r = qekit::free_e_nu_range(w.nucleon, t, source.e_max);
            auto f = [&](double E) {
                return (E >= r.lo && E <= r.hi) ? qekit::free_dsigma_dT(w.nucleon, t, isign, E) : 0.0;
            };
            return qekit::flux_average(source.flux, source.e_max, f, {r.lo, r.hi}, rtol);
        },
        [&](long k) { return at("T", T[k]) + " GeV"; }, "dsigma/dT", source, rtol, progress);
}

MuonValues dsigma_dcos_values(const ModelConfig& config, const std::vector<double>& cos_theta, const MuonSource& source,
                              double rtol, int threads, Progress* progress) {
    const int isign = config.isign;
    const bool gas = config.fermi_gas();
    return run_points(
        config, static_cast<long>(cos_theta.size()), threads,
        [&](Worker& w, long k) -> rfg::Integral {
            const double c = cos_theta[k];
            if (!source.flux_averaged())
                return gas ? qekit::dsigma_dcos(w.gas, c, isign, source.e_nu, rtol)
                           : rfg::Integral{qekit::free_dsigma_dcos(w.nucleon, c, isign, source.e_nu), 0.0, 0};
            if (gas) {
                auto f = [&](double E) { return qekit::dsigma_dcos(w.gas, c, isign, E, 0.1 * rtol).value; };
                return qekit::flux_average(source.flux, source.e_max, f, {w.nucleon.e_min()}, rtol);
            }
            return qekit::free_flux_averaged_dsigma_dcos(w.nucleon, source.flux, source.e_max, c, isign, rtol);
        },
        [&](long k) { return at("cos", cos_theta[k]); }, "dsigma/dcos", source, rtol, progress);
}

}  // namespace compute
