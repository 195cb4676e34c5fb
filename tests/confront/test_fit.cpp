// Fits recover the parameters of pseudo-data made by the model itself; the
// errors scale as 1/sqrt(N) with the counts; the profile and Hessian errors
// agree where the chi^2 is parabolic.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Fit.h"
#include "FreeNucleon.h"

namespace {

using namespace confront;

constexpr double muon = 0.1056583755;  // GeV, PDG 2024

Dataset shipped(const char* name) {
    return load_dataset(*find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

ModelAt axial_mass_model(const DatasetInfo& info) {
    const Elastic base(info.default_nuclear.c_str(), "Olsson", "zero", "Olsson", "Olsson", 1.0, -1.23, muon, 1.0);
    const int isign = info.isign;
    return [base, isign](const std::vector<double>& v) {
        Elastic m = base;
        m.set_m_A(v[0]);
        return free_nucleon(m, isign);
    };
}

// ANL bins with counts replaced by the model's expectation at m_A = 1.10
// GeV, normalised to `total` events (an Asimov data set).
Dataset asimov_anl(double total) {
    Dataset d = shipped("anl1982");
    const std::vector<double> p = predict(d, axial_mass_model(*d.info)({1.10}));
    double sum = 0.0;
    for (double x : p) sum += x;
    for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = total * p[i] / sum;
    return d;
}

FitResult fit_m_A(const Dataset& d) {
    Fitter f({{&d, axial_mass_model(*d.info)}}, {{"m_A", 1.0, 0.05, 0.3, 3.0}});
    return f.fit();
}

TEST(Fit, RecoversAxialMassOfAsimovDataAndErrorScalesAsInverseRootN) {
    const Dataset small = asimov_anl(2000.0), large = asimov_anl(8000.0);
    const FitResult a = fit_m_A(small), b = fit_m_A(large);
    EXPECT_NEAR(a.parameters[0].value, 1.10, 1e-4);
    EXPECT_NEAR(b.parameters[0].value, 1.10, 1e-4);
    EXPECT_NEAR(a.chi2, 0.0, 1e-6);
    EXPECT_EQ(a.ndf, 48 - 1 - 1);
    // chi2 grows linearly with the counts, so the errors halve for 4 N.
    EXPECT_NEAR(b.parameters[0].error / a.parameters[0].error, 0.5, 0.005);
    EXPECT_NEAR(b.parameters[0].error_hessian / a.parameters[0].error_hessian, 0.5, 0.005);
    // About 0.06 GeV for 2000 events (the published ANL error for 1737 is 0.05).
    EXPECT_GT(a.parameters[0].error, 0.03);
    EXPECT_LT(a.parameters[0].error, 0.10);
}

// Poisson samples of the expectation: the fitted m_A lies within 3 sigma of
// the true value for each sample.
TEST(Fit, RecoversAxialMassOfPoissonSamples) {
    const Dataset mean = asimov_anl(2000.0);
    gsl_rng* rng = gsl_rng_alloc(gsl_rng_mt19937);
    for (unsigned long seed : {1ul, 2ul, 3ul}) {
        gsl_rng_set(rng, seed);
        Dataset sample = mean;
        for (double& n : sample.data.value) n = gsl_ran_poisson(rng, n);
        const FitResult r = fit_m_A(sample);
        EXPECT_LT(std::fabs(r.parameters[0].value - 1.10), 3.0 * r.parameters[0].error) << seed;
    }
    gsl_rng_free(rng);
}

// Hydrogen data replaced by the model at m_A = 1.2 GeV times 0.9: a fit of
// m_A and norm with the full covariance finds both; the chi^2 is nearly
// parabolic there, so the profile and Hessian errors agree.
TEST(Fit, TwoParametersWithCovariance) {
    Dataset d = shipped("minerva2023");
    const ModelAt model = axial_mass_model(*d.info);
    const std::vector<double> p = predict(d, model({1.2}));
    for (std::size_t i = 0; i < p.size(); ++i) d.data.value[i] = 0.9 * p[i];
    Fitter f({{&d, model}}, {{"m_A", 1.0, 0.05, 0.3, 3.0}, {"norm", 1.0, 0.02, 0.2, 5.0}});
    const FitResult r = f.fit();
    EXPECT_NEAR(r.parameters[0].value, 1.2, 2e-3);
    EXPECT_NEAR(r.parameters[1].value, 0.9, 2e-3);
    EXPECT_NEAR(r.chi2, 0.0, 1e-4);
    EXPECT_EQ(r.ndf, 15 - 2);
    for (const ParameterResult& pr : r.parameters) EXPECT_NEAR(pr.error / pr.error_hessian, 1.0, 0.1) << pr.name;
}

TEST(Fit, NormOfShapeOnlyDataIsRefused) {
    const Dataset d = shipped("anl1982");
    EXPECT_THROW(Fitter({{&d, axial_mass_model(*d.info)}}, {{"m_A", 1.0, 0.05, 0.3, 3.0}, {"norm", 1, 0.02, 0.2, 5}}),
                 std::invalid_argument);
}

}  // namespace
