// sigma(E) of the relativistic Fermi gas over the fitted ranges of its
// parameters (kappa 0.9-1.2, E_B 0-0.1 GeV, p_F 0.15-0.30 GeV) and from
// threshold to 100 GeV, against an integral of the same gas's dsigma/dQ2 done
// here with GSL's adaptive 61-point rule on dyadic panels of
// [0, 4 E_nu^2] (Q2 <= 4 E_nu E_mu for any lepton direction), split at the
// lepton bound's switch Q2 = 2 E_nu m - m^2.  The dyadic panels resolve every
// scale of Q2 down to ~1e-11 E_nu^2 without knowing where the gas's support
// and kinks lie.
//
// The faults this table holds: for kappa > 1 the support opens where the top
// of the omega band meets the Pauli floor, and sigma was nan (GSL_ESING on a
// sliver at the support's end) at nearly every energy; coincident break
// points inside the support did the same; at 20-100 GeV the equidistant scan
// for break points missed pairs of kinks at small Q2 (1.3e-5 too low at
// kappa 0.975 while reporting success); at high energies with small E_B the
// kink search met the infinite kinematic bound of Q2 < E_B^2 and threw.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/model/Rfg.h"

namespace {

constexpr double m_mu = 0.1056583755;  // GeV, PDG 2024

struct GasCase {
    double kappa, E_B, p_F;  // -, GeV, GeV
};

// Corners and centre of the fitted ranges, the default gas, the band
// 1.012 <= kappa <= 1.1 where qe_tables wrote nan, kappa near 0.967 (where
// the Pauli floor omega_P crosses omega = 0 for the default E_B, p_F) and a
// few points from a random scan of the ranges that met the other faults.
// Under the sanitizers (~10x slower) a subset that still holds every fault.
#ifdef QEKIT_SANITIZED_BUILD
const std::vector<GasCase> gas_cases{
    {1.03, 0.034, 0.22}, {0.975, 0.034, 0.22}, {1.2, 0.1, 0.30}, {0.9, 0.0, 0.15}, {0.98, 0.002, 0.21},
};
const std::vector<double> energies{0.0, 1.0, 100.0};  // 0: near threshold
#else
const std::vector<GasCase> gas_cases{
    {0.9, 0.0, 0.15},     {0.9, 0.0, 0.30},     {0.9, 0.1, 0.15},
    {0.9, 0.1, 0.30},     {1.2, 0.0, 0.15},     {1.2, 0.0, 0.30},
    {1.2, 0.1, 0.15},     {1.2, 0.1, 0.30},     {1.05, 0.05, 0.225},
    {1.0, 0.034, 0.22},   {1.012, 0.034, 0.22}, {1.03, 0.034, 0.22},
    {1.06, 0.034, 0.22},  {1.1, 0.034, 0.22},   {0.967, 0.034, 0.22},
    {0.975, 0.034, 0.22}, {0.98, 0.002, 0.21},  {0.95671377852939443, 0.057070193895478342, 0.29250163515678906},
};
const std::vector<double> energies{0.0, 0.5, 1.0, 3.0, 20.0, 100.0};  // 0: near threshold
#endif

// 1.05 times the lowest energy at which the gas reacts (bisection on its
// Q2 support): only the choice of the test point.
double near_threshold(const rfg::FermiGas& gas, int isign) {
    double lo = m_mu, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (gas.q2_range(isign, mid).empty() ? lo : hi) = mid;
    }
    return 1.05 * hi;
}

struct Reference {
    double value = 0.0, abserr = 0.0;
};

Reference independent_sigma(const rfg::FermiGas& gas, int isign, double e_nu) {
    struct Args {
        const rfg::FermiGas* gas;
        int isign;
        double e_nu;
    } args{&gas, isign, e_nu};
    gsl_function f{[](double Q2, void* p) {
                       auto* a = static_cast<Args*>(p);
                       return a->gas->dsigma_dQ2(Q2, a->isign, a->e_nu);
                   },
                   &args};
    std::vector<double> ends;  // descending
    const double top = 4.0 * e_nu * e_nu;
    for (int k = 0; k < 50; ++k) ends.push_back(std::ldexp(top, -k));
    ends.push_back(0.0);
    const double lepton_switch = 2.0 * e_nu * m_mu - m_mu * m_mu;
    gsl_integration_workspace* w = gsl_integration_workspace_alloc(1000);
    gsl_error_handler_t* old = gsl_set_error_handler_off();
    Reference ref;
    for (size_t k = 0; k + 1 < ends.size(); ++k) {
        std::vector<double> cuts{ends[k + 1], ends[k]};
        if (lepton_switch > cuts[0] && lepton_switch < cuts[1]) cuts.insert(cuts.begin() + 1, lepton_switch);
        for (size_t j = 0; j + 1 < cuts.size(); ++j) {
            double value = 0.0, err = 0.0;
            gsl_integration_qag(&f, cuts[j], cuts[j + 1], 0.0, 1e-10, 1000, GSL_INTEG_GAUSS61, w, &value, &err);
            ref.value += value;
            ref.abserr += err;
        }
    }
    gsl_set_error_handler(old);
    gsl_integration_workspace_free(w);
    return ref;
}

}  // namespace

// sigma at the tables' default tolerance (1e-6) converges (status 0, the
// tables' nan otherwise) and agrees with the independent integral within
// 5e-6: a missed kink or a lost piece of the support shows as >= 1e-5, while
// GSL's own estimate (measured: <= 6e-7 on 8000 random points of the ranges)
// stays well inside.
// The nucleon is given in full (dipole form factors, m_A 1.05 GeV,
// g_A -1.23, the muon): with it the scan's missed kinks at 100 GeV cost
// 1.3e-5, beyond the tolerance.
TEST(RfgSigmaGrid, ConvergesAndMatchesAnIndependentIntegralOverTheFitRanges) {
    const Elastic nucleon("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.23, m_mu, 1.0);
    for (const GasCase& c : gas_cases) {
        rfg::Parameters p;
        p.kappa = c.kappa;
        p.E_B = c.E_B;
        p.p_F = c.p_F;
        const rfg::FermiGas gas(nucleon, p);
        for (int isign : {-1, 1}) {
            for (double e : energies) {
                const double e_nu = (e == 0.0) ? near_threshold(gas, isign) : e;
                const std::string where = "kappa " + std::to_string(c.kappa) + " E_B " + std::to_string(c.E_B) +
                                          " p_F " + std::to_string(c.p_F) + " isign " + std::to_string(isign) + " E " +
                                          std::to_string(e_nu);
                try {
                    const rfg::Integral s = gas.sigma(isign, e_nu, 1e-6);
                    EXPECT_EQ(s.status, 0) << where;
                    EXPECT_TRUE(std::isfinite(s.value) && s.value > 0.0) << where << ": " << s.value;
                    const Reference ref = independent_sigma(gas, isign, e_nu);
                    ASSERT_LT(ref.abserr, 1e-8 * ref.value) << where;
                    EXPECT_NEAR(s.value / ref.value, 1.0, 5e-6) << where << ": " << s.value << " vs " << ref.value;
                } catch (const std::exception& x) {
                    ADD_FAILURE() << where << ": " << x.what();
                }
            }
        }
    }
}
