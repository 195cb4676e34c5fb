// MuonTables.cpp: the muon-kinematics cross-sections of a configuration on
// grids, point by point on the thread pool.
#include "qekit/compute/MuonTables.h"

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Parallel.h"
#include "qekit/compute/Tables.h"
#include "qekit/numerics/Gsl.h"

namespace compute {

namespace {

// Where the neutrinos of a point come from, for a failure's message.
std::string source_text(const MuonSource& source) {
    return source.flux_averaged() ? "flux-averaged up to E = " + format_number(source.e_max) + " GeV"
                                  : "E = " + format_number(source.e_nu) + " GeV";
}

// Runs value(model, k) for k in [0, count), each thread on a copy of its own.  A point whose integral misses
// rtol is nan, with one line naming it (`what` at where(k), the source) and
// the failure.
MuonValues run_points(const CrossSectionModel& model, long count, int threads,
                      const std::function<rfg::Integral(const CrossSectionModel&, long)>& value,
                      const std::function<std::string(long)>& where, const std::string& what, const MuonSource& source,
                      double rtol, Progress* progress) {
    // At least one worker and no more than there are points; threads <= 0 means the default. With
    // threads = 0, 16 hardware threads and 5 points, n is 5. With no points n is 1 and the
    // parallel run is skipped.
    const int n = std::max(1, std::min<int>(threads > 0 ? threads : default_threads(), static_cast<int>(count)));
    std::vector<std::unique_ptr<CrossSectionModel>> workers;
    // parallel_for runs each worker number below n on one thread, so workers[w] is never used by
    // two threads at once, and a model may change its inner state while it computes.
    for (int i = 0; i < n; ++i) workers.push_back(model.copy());
    MuonValues out;
    out.values.assign(count, 0.0);
    // Each job writes its own slot, so no lock is needed. Failures are collected afterwards in
    // index order, which keeps their order the same on any number of threads.
    std::vector<rfg::Integral> result(count);
    if (count > 0)
        parallel_for(
            count, n, [&](int w, long k) { result[k] = value(*workers[w], k); }, progress);
    for (long k = 0; k < count; ++k) {
        const rfg::Integral& r = result[k];
        out.values[k] = r.value;
        if (r.status == 0) continue;
        // Only the output is replaced by nan; r keeps the estimate, from which the message below
        // works out the relative error.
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
    // Built and checked on the calling thread, so a configuration without a double-differential
    // value is refused before any worker starts.
    const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(config);
    const std::string problem = double_differential_problem(*model);
    if (!problem.empty())
        throw std::invalid_argument(problem + ": its projections dsigma/dT and dsigma/dcos are values");
    // The grid is flattened with cos theta running fastest: for nc = 3, k = 7 is T[2] and
    // cos_theta[1]. An empty cos_theta gives a count of 0, so no job runs and k / nc never divides
    // by zero.
    const long nc = static_cast<long>(cos_theta.size());
    return run_points(
        *model, static_cast<long>(T.size()) * nc, threads,
        [&](const CrossSectionModel& m, long k) {
            return m.d2sigma_dTdcos(T[k / nc], cos_theta[k % nc], source, rtol);
        },
        [&](long k) { return at("T", T[k / nc]) + " GeV, " + at("cos", cos_theta[k % nc]); }, "d2sigma/dT dcos", source,
        rtol, progress);
}

MuonValues dsigma_dt_values(const ModelConfig& config, const std::vector<double>& T, const MuonSource& source,
                            double rtol, int threads, Progress* progress) {
    // The temporary model lives until the end of this full expression, and so for the whole of
    // run_points.
    return run_points(
        *make_cross_section_model(config), static_cast<long>(T.size()), threads,
        [&](const CrossSectionModel& m, long k) { return m.dsigma_dT(T[k], source, rtol); },
        [&](long k) { return at("T", T[k]) + " GeV"; }, "dsigma/dT", source, rtol, progress);
}

MuonValues dsigma_dcos_values(const ModelConfig& config, const std::vector<double>& cos_theta, const MuonSource& source,
                              double rtol, int threads, Progress* progress) {
    // The job captures its arguments by reference, which holds because run_points has joined its
    // threads before it returns.
    return run_points(
        *make_cross_section_model(config), static_cast<long>(cos_theta.size()), threads,
        [&](const CrossSectionModel& m, long k) { return m.dsigma_dcos(cos_theta[k], source, rtol); },
        [&](long k) { return at("cos", cos_theta[k]); }, "dsigma/dcos", source, rtol, progress);
}

}  // namespace compute
