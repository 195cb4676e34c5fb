// Fits that free the Fermi gas's own parameters (kappa, E_B, p_F) beside
// m_A: pseudo-data made by a gas built directly at known parameters are
// fitted back to them, and the gas parameters are refused for the free
// nucleon.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/confront/GasGrid.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Setup.h"
#include "qekit/model/NucleonConstants.h"
#include "qekit/model/Rfg.h"

namespace {

using namespace confront;
using namespace fit;

compute::ModelConfig gas_config(double m_A, const rfg::Parameters& gas) {
    compute::ModelConfig c;
    c.nuclear = "rfg";
    c.gas = gas;
    c.lepton = "mu";
    c.m_l = qekit::muon_mass;
    c.m_A = m_A;
    return c;
}

// MiniBooNE 2010's Q2_QE bins below q2max (GeV^2) with the flux below e_max
// (GeV).
Dataset low_energy_miniboone(double q2max, double e_max) {
    Dataset d = restrict_q2(
        load_dataset(*find_dataset("miniboone2010"), std::string(QEKIT_NEUTRINO_DIR) + "/miniboone2010"), 0.0, q2max);
    std::vector<FluxSegment> low;
    for (const FluxSegment& s : d.flux.segments)
        if (s.e_hi <= e_max) low.push_back(s);
    d.flux.segments = low;
    return d;
}

// MiniBooNE 2010's Q2_QE bins below 0.4 GeV^2 (where Pauli blocking and the
// binding shape the spectrum) replaced by the gas at `truth` and m_A, folded
// over the dataset's flux below 1.5 GeV by a FoldedQ2QE built here (10%
// errors).  Truth and fit share the bins and the flux, so the cut keeps the
// test's meaning and makes it short enough to run under the sanitizers too.
Dataset pseudo_q2qe(double m_A, const rfg::Parameters& truth) {
    Dataset d = low_energy_miniboone(0.4, 1.5);
    std::vector<double> edges{d.data.lo.front()};
    for (double hi : d.data.hi) edges.push_back(hi);
    std::vector<rfg::FoldedQ2QE::FluxBin> flux;
    for (const FluxSegment& s : d.flux.segments)
        flux.push_back({s.e_lo, s.e_hi, 0.5 * (s.phi_lo + s.phi_hi) * (s.e_hi - s.e_lo)});
    const Elastic nucleon = gas_config(m_A, truth).make_elastic();
    const rfg::FermiGas gas(nucleon, truth);
    const std::vector<double> p = rfg::FoldedQ2QE(gas, flux, edges, -1).evaluate();
    for (std::size_t i = 0; i < p.size(); ++i) {
        d.data.value[i] = p[i];
        d.data.error[i] = 0.1 * p[i];
    }
    return d;
}

// The fit starts at the configured gas (kappa 1, E_B 34 MeV), m_A fixed at
// 1.05 GeV, and must land on the parameter the data were made with: chi2 =
// 0 there, every residual and the normalisation pull vanishing.  One
// parameter per fit keeps the test short (each step refolds the flux).
TEST(GasParameterFit, RecoversTheGasOfItsQ2QEPseudoData) {
    struct Case {
        std::string free;
        rfg::Parameters truth;
    };
    rfg::Parameters a;
    a.kappa = 1.04;
    rfg::Parameters b;
    b.E_B = 0.026;
    for (const Case& k : {Case{"kappa", a}, Case{"E_B", b}}) {
        Dataset d = pseudo_q2qe(1.05, k.truth);
        const compute::ModelConfig start = gas_config(1.05, rfg::Parameters{});
        const fit::ParameterSet parameters = fit_parameters({k.free}, start.m_A, start.gas);
        Fitter fitter({{&d, fermi_gas_model(start, d, parameters.place("m_A"), gas_indices(parameters))}}, parameters);
        const FitResult r = fitter.fit(false);
        const double want = k.free == "kappa" ? k.truth.kappa : k.truth.E_B;
        EXPECT_NEAR(r.parameters[0].value, want, 1e-3 * want) << k.free;
        EXPECT_LT(r.chi2, 1e-4);
    }
}

// The tabulated predictions (GasGrid.h) against the gas rebuilt at every
// step: MiniBooNE's own Q2_QE bins below 0.3 GeV^2 with the flux below 1
// GeV, kappa free, and p_F.  The fits must agree within a twentieth of each
// error, the tabulation's checks must find it within 3e-3 of a bin's error
// (the onsets of blocking below kappa = 1 are the largest), and it must say
// what it did.
TEST(GasParameterFit, TabulatedPredictionsFitAsTheGasRebuiltAtEveryStep) {
    const Dataset d = low_energy_miniboone(0.3, 1.0);
    rfg::Parameters start_gas;
    start_gas.kappa = 1.007;
    const compute::ModelConfig start = gas_config(1.2, start_gas);
    for (const std::vector<std::string>& free : {std::vector<std::string>{"kappa"}, std::vector<std::string>{"p_F"}}) {
        const fit::ParameterSet parameters = fit_parameters(free, start.m_A, start.gas);
        confront::GasFitOptions direct;
        direct.direct = true;
        confront::GasFitOptions tabulated;
        tabulated.summary = std::make_shared<confront::GasGridSummary>();
        tabulated.threads = 2;
        const FitResult a =
            Fitter({{&d, fermi_gas_model(start, d, parameters.place("m_A"), gas_indices(parameters), direct)}},
                   parameters)
                .fit(false);
        const FitResult b =
            Fitter({{&d, fermi_gas_model(start, d, parameters.place("m_A"), gas_indices(parameters), tabulated)}},
                   parameters)
                .fit(false);
        for (std::size_t i = 0; i < a.parameters.size(); ++i)
            EXPECT_NEAR(b.parameters[i].value, a.parameters[i].value, 0.05 * a.parameters[i].error_hessian)
                << free[0] << ": " << a.parameters[i].name;
        EXPECT_NEAR(b.chi2, a.chi2, 1e-3);
        const confront::GasGridSummary& g = *tabulated.summary;
        EXPECT_GT(g.points, 0u);
        EXPECT_GT(g.checks, 0u);
        EXPECT_LT(g.worst_in_errors, 3e-3) << free[0];
        EXPECT_NE(g.how.find("predictions tabulated in " + free[0]), std::string::npos) << g.how;
    }
}

TEST(GasParameterFit, GasParametersAreRefusedWithoutTheGas) {
    compute::ModelConfig free_nucleon = gas_config(1.05, {});
    free_nucleon.nuclear = "one";
    const fit::ParameterSet p = fit_parameters({"m_A", "p_F"}, 1.05);
    const std::optional<Problem> refused = gas_free_mismatch(free_nucleon, p, "miniboone2010");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->field, Field::free);
    EXPECT_EQ(refused->value, "p_F");
    EXPECT_EQ(refused->detail.rfind(": a parameter of the Fermi gas ({gas}); miniboone2010", 0), 0u);
    EXPECT_FALSE(gas_free_mismatch(gas_config(1.05, {}), p, "miniboone2010").has_value());
    EXPECT_FALSE(gas_free_mismatch(free_nucleon, fit_parameters({"m_A"}, 1.05), "miniboone2010").has_value());
    // The start is the configured gas; one outside the range names its option.
    rfg::Parameters g;
    g.kappa = 1.007;
    g.E_B = 0.025;
    g.p_F = 0.25;
    const fit::ParameterSet q = fit_parameters({"p_F", "E_B", "kappa"}, 1.05, g);
    EXPECT_EQ(q[0].start, 0.25);
    EXPECT_EQ(q[1].start, 0.025);
    EXPECT_EQ(q[2].start, 1.007);
    EXPECT_EQ(q[2].lo, 0.9);
    EXPECT_EQ(q[2].hi, 1.2);
    g.kappa = 0.85;
    EXPECT_THROW(fit_parameters({"kappa"}, 1.05, g), std::invalid_argument);
    // zexp fits know no gas parameter.
    EXPECT_THROW(zexp_fit_parameters({"kappa"}, {0.0, 0.0}), std::invalid_argument);
}

}  // namespace
