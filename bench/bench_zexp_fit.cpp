// The joint fit of the four free z-expansion coefficients a_1..a_4 of F_A
// (k_max 8, t_cut 0.1764 GeV^2, t0 -0.28 GeV^2, the sum rules, g_A
// -1.2723, the prior of width 5) to the ANL, BNL and FNAL deuterium events
// below Q2 = 1 GeV^2, as
//   qe_tables --axial zexp --tcut 0.1764 --ga -1.2723 fit anl1982 bnl1981 fnal1983
//             --free a1,a2,a3,a4 --q2max 1 [--errors hessian]
// runs it (the derived quantities included): with the Hessian's errors
// alone, and with the Delta chi^2 = 1 profile errors as well.  The run
// prints the ratio of each one's CPU time to its budget, 2 s and 20 s (below
// 1: within it), and the same fits with every prediction computed (no
// quadratic forms) against the fast ones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Ratios.h"
#include "qekit/compute/Config.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Setup.h"

namespace {

std::vector<double> best_values(const fit::FitResult& r) {
    std::vector<double> best;
    for (const fit::ParameterResult& p : r.parameters) best.push_back(p.value);
    return best;
}

struct JointFit {
    std::vector<confront::Dataset> datasets;
    compute::ModelConfig model;
    fit::ParameterSet parameters;
    confront::Places a_places;
    std::vector<fit::DatasetTerm> terms;

    JointFit() {
        model.axial = "zexp";
        model.g_A = compute::zexp_fit_g_A;
        model.zexp.kmax = 8;
        model.zexp.t_cut = 0.1764;  // GeV^2
        model.zexp.t0 = -0.28;      // GeV^2
        model.zexp.sum_rules = true;
        model.zexp_a = confront::zexp_default_start(model.zexp);
        parameters = fit::zexp_fit_parameters({"a1", "a2", "a3", "a4"}, model.zexp_a);
        a_places = fit::zexp_places(parameters, 4);
        datasets.reserve(3);
        for (const char* name : {"anl1982", "bnl1981", "fnal1983"}) {
            const confront::DatasetInfo& info = *confront::find_dataset(name);
            confront::Dataset d = confront::load_dataset(info, std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
            datasets.push_back(confront::restrict_q2(d, 0.0, 1.0));
            const compute::ModelConfig config =
                confront::fit_config(model, confront::dataset_model(info, confront::ModelChoice{}));
            terms.push_back(fit::zexp_fit_term(&datasets.back(), config.make_elastic(), config.isign, a_places));
        }
    }

    fit::FitResult run(bool profile, bool quadratic) const {
        fit::Fitter fitter(terms, parameters);
        fitter.use_quadratic_forms(quadratic);
        fitter.set_prior(confront::zexp_fit_prior(model, a_places, 5.0).penalty, 5.0);
        fit::FitResult r = fitter.fit(profile);
        const confront::ZexpDerived d = confront::zexp_fit_derived(model, a_places, best_values(r), r.covariance);
        benchmark::DoNotOptimize(d.quantities.data());
        return r;
    }
};

const JointFit& joint() {
    static const JointFit fit;
    return fit;
}

// Argument 0: Hessian errors alone; 1: profile errors too.  Each fit is
// made from scratch (the quadratic forms included).
void ZexpJointFit(benchmark::State& state) {
    const bool profile = state.range(0) != 0;
    fit::FitResult r;
    for (auto _ : state) r = joint().run(profile, true);
    state.counters["a1"] = r.parameters[0].value;
    state.counters["chi2"] = r.chi2;
    state.counters["predictions"] = static_cast<double>(r.predictions);
    state.counters["evaluations"] = static_cast<double>(r.evaluations);
}
BENCHMARK(ZexpJointFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with every prediction computed: the time the forms save.
void ZexpJointFitDirect(benchmark::State& state) {
    const bool profile = state.range(0) != 0;
    fit::FitResult r;
    for (auto _ : state) r = joint().run(profile, false);
    state.counters["a1"] = r.parameters[0].value;
    state.counters["chi2"] = r.chi2;
    state.counters["predictions"] = static_cast<double>(r.predictions);
}
BENCHMARK(ZexpJointFitDirect)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return qekit_bench::run_with_ratios(
        argc, argv,
        {{"joint z-expansion fit, Hessian errors / 2 s budget", "ZexpJointFit/0/iterations:3", "", 2.0},
         {"joint z-expansion fit, profile errors / 20 s budget", "ZexpJointFit/1/iterations:3", "", 20.0},
         {"Hessian fit, every prediction computed / through the forms", "ZexpJointFitDirect/0/iterations:1",
          "ZexpJointFit/0/iterations:3"}});
}
