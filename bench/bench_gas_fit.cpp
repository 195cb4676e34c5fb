// Fits that free a parameter of the Fermi gas (kappa beside m_A, as
// qe_tables --nuclear rfg --kappa 1.007 fit miniboone2010_2d --free
// m_A,kappa and qe_tables --nuclear rfg fit miniboone2010 --free m_A,kappa),
// through the tabulation of GasGrid.h, and one point of that tabulation (the
// gas set up at one kappa: the cells' nodes or the Q2_QE folding, each node's
// quadratic in F_A, the 21 axial masses swept).  Printed at the end: each
// fit's ratio to its budget (30 s CPU and 20 s wall on two threads for the
// cells, 15 s CPU for the Q2_QE bins) and to its physical limit, the points
// of the gas its tabulation set up times the cost of one point (what any
// method that sets the gas up at those values must spend).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Ratios.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FermiGasCells.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/fit/Request.h"
#include "qekit/model/Rfg.h"
#include "qekit/numerics/Chebyshev.h"

namespace {

// The default preset's nucleon in carbon's gas with MiniBooNE's kappa.
compute::ModelConfig carbon() {
    compute::ModelConfig c = fields::resolve(fields::ModelRequest{});
    c.nuclear = "rfg";
    c.gas.kappa = 1.007;
    return c;
}

// ... with the muon (a dataset's lepton), as a fit takes it.
compute::ModelConfig carbon_muon() {
    compute::ModelConfig c = carbon();
    c.lepton = "mu";
    c.m_l = confront::muon_mass;
    return c;
}

// The points of the gas the last fit of each dataset set up.
double cells_points = 0.0, q2qe_points = 0.0;

void fit_m_A_kappa(benchmark::State& state, const std::string& dataset, double& points) {
    fit::FitRequest request;
    request.datasets = {dataset};
    request.free = {"m_A", "kappa"};
    request.model = carbon();
    request.given.nuclear = true;
    request.threads = static_cast<int>(state.range(0));
    fit::FitReport report;
    for (auto _ : state) report = fit::run(request);
    points = static_cast<double>(report.datasets.at(0).gas_grid->points);
    state.counters["points"] = points;
    state.counters["m_A"] = report.best().at(0);
    state.counters["kappa"] = report.best().at(1);
}

void GasFitCells(benchmark::State& state) { fit_m_A_kappa(state, "miniboone2010_2d", cells_points); }
BENCHMARK(GasFitCells)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

void GasFitQ2QE(benchmark::State& state) { fit_m_A_kappa(state, "miniboone2010", q2qe_points); }
BENCHMARK(GasFitQ2QE)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

confront::Dataset shipped(const std::string& name) {
    return confront::load_dataset(*confront::find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

// The tabulation's 21 masses (ln m_A over 0.2-5 GeV).
std::vector<Elastic> swept(const Elastic& nucleon) {
    std::vector<Elastic> axial;
    for (double m : qekit::numerics::lobatto_points(0.2, 5.0, 21, true)) {
        axial.push_back(nucleon);
        axial.back().set_m_A(m);
    }
    return axial;
}

void GasPointCells(benchmark::State& state) {
    const confront::Dataset d = shipped("miniboone2010_2d");
    const compute::ModelConfig c = carbon_muon();
    const Elastic nucleon = c.make_elastic();
    const std::vector<Elastic> axial = swept(nucleon);
    for (auto _ : state) {
        const rfg::FermiGas gas(nucleon, c.gas);
        benchmark::DoNotOptimize(
            confront::fermi_gas_cells_axial(gas, -1, d.cells, d.flux, d.info->e_nu_max, axial, {}, 1));
    }
}
BENCHMARK(GasPointCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void GasPointQ2QE(benchmark::State& state) {
    const confront::Dataset d = shipped("miniboone2010");
    const compute::ModelConfig c = carbon_muon();
    const Elastic nucleon = c.make_elastic();
    const std::vector<Elastic> axial = swept(nucleon);
    std::vector<double> edges{d.data.lo.front()};
    for (double hi : d.data.hi) edges.push_back(hi);
    std::vector<rfg::FoldedQ2QE::FluxBin> flux;
    for (const confront::FluxSegment& s : d.flux.segments)
        flux.push_back({s.e_lo, s.e_hi, 0.5 * (s.phi_lo + s.phi_hi) * (s.e_hi - s.e_lo)});
    for (auto _ : state) {
        const rfg::FermiGas gas(nucleon, c.gas);
        benchmark::DoNotOptimize(rfg::FoldedQ2QE(gas, flux, edges, -1).evaluate_axial(axial));
    }
}
BENCHMARK(GasPointQ2QE)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qekit_bench::Ratio cells_limit{"m_A,kappa on 137 cells / its set-ups (points x one point)",
                                   "GasFitCells/1/iterations:1/process_time/real_time",
                                   "GasPointCells/iterations:3",
                                   0.0,
                                   false,
                                   &cells_points};
    qekit_bench::Ratio q2qe_limit{"m_A,kappa on Q2_QE bins / its set-ups (points x one point)",
                                  "GasFitQ2QE/1/iterations:1/process_time/real_time",
                                  "GasPointQ2QE/iterations:3",
                                  0.0,
                                  false,
                                  &q2qe_points};
    return qekit_bench::run_with_ratios(argc, argv,
                                        {{"m_A,kappa on 137 cells, one thread / 30 s budget",
                                          "GasFitCells/1/iterations:1/process_time/real_time", "", 30.0},
                                         {"m_A,kappa on 137 cells, two threads / 20 s budget (wall)",
                                          "GasFitCells/2/iterations:1/process_time/real_time", "", 20.0, true},
                                         cells_limit,
                                         {"m_A,kappa on Q2_QE bins, one thread / 15 s budget",
                                          "GasFitQ2QE/1/iterations:1/process_time/real_time", "", 15.0},
                                         q2qe_limit});
}
