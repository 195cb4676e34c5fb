// The Fermi gas's flux-averaged projections <dsigma/dT> and <dsigma/dcos>
// (fixed Gauss-Legendre rules, MuonGasProjections.cpp) against an independent
// nested adaptive integral: GSL QAG (61 points) over each flux segment of E,
// and at each energy QAG over the allowed intervals of the other variable,
// cut at the kinks of the struck nucleon's lower energy bound (where
// e_kinematic = e_pauli), located here by a dense scan and bisection.
// MiniBooNE's flux (content per 50 MeV bin: a jump at every edge) and a
// synthetic linear flux with jumps; neutrino and antineutrino; the requested
// rtol met, and a point that cannot meet it reported.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Qag61.h"
#include "qekit/model/MuonKinematics.h"

namespace {

constexpr double m_mu = 0.1056583755;  // GeV, PDG 2024

Elastic dipole_nucleon() { return Elastic("one", "dipole", "zero", "dipole", "dipole", 1.05, -1.2723, m_mu, 1.0); }

// The reference integral (Qag61.h); roundoff on a sliver of a piece (a
// tiny value) is harmless, anything else is a reference that did not
// converge.
double integrate(const std::function<double(double)>& f, double a, double b, double rtol) {
    return qekit_test::qag61(f, a, b, rtol, 4000, true);
}

// int dx d2sigma/dT dcos at fixed E over the allowed x (cos theta at fixed T
// when over_cos, else T at fixed cos theta), each interval cut at the sign
// changes of e_kinematic - e_pauli found on 400 samples and bisected.
double reference_inner(const rfg::FermiGas& gas, bool over_cos, double fixed, int isign, double E) {
    auto T_of = [&](double x) { return over_cos ? fixed : x; };
    auto cos_of = [&](double x) { return over_cos ? x : fixed; };
    auto gap = [&](double x) {
        const qekit::MuonKinematics k = qekit::muon_kinematics(E, T_of(x), cos_of(x), m_mu);
        return gas.e_kinematic(k.Q2, k.omega, isign) - gas.e_pauli(k.omega, isign);
    };
    const std::vector<rfg::Interval> allowed =
        over_cos ? qekit::allowed_cos(gas, fixed, isign, E) : qekit::allowed_T(gas, fixed, isign, E);
    double sum = 0.0;
    for (const rfg::Interval& a : allowed) {
        std::vector<double> cuts{a.lo};
        constexpr int samples = 400;
        double x0 = a.lo, g0 = gap(x0);
        for (int i = 1; i <= samples; ++i) {
            const double x1 = a.lo + (a.hi - a.lo) * i / samples, g1 = gap(x1);
            if ((g0 < 0.0) != (g1 < 0.0)) {
                double l = x0, h = x1;
                for (int k = 0; k < 80; ++k) {
                    const double mid = 0.5 * (l + h);
                    ((gap(mid) < 0.0) == (g0 < 0.0) ? l : h) = mid;
                }
                cuts.push_back(0.5 * (l + h));
            }
            x0 = x1;
            g0 = g1;
        }
        cuts.push_back(a.hi);
        for (size_t j = 0; j + 1 < cuts.size(); ++j)
            sum += integrate([&](double x) { return qekit::d2sigma_dTdcos(gas, T_of(x), cos_of(x), isign, E); },
                             cuts[j], cuts[j + 1], 1e-12);
    }
    return sum;
}

// The flux average of reference_inner up to e_max, segment by segment.
double reference_average(const rfg::FermiGas& gas, const std::vector<qekit::FluxPiece>& flux, double e_max,
                         bool over_cos, double fixed, int isign) {
    double num = 0.0, den = 0.0;
    for (const qekit::FluxPiece& s : flux) {
        const double hi = std::min(s.e_hi, e_max);
        if (!(hi > s.e_lo)) continue;
        const double slope = (s.phi_hi - s.phi_lo) / (s.e_hi - s.e_lo);
        auto phi = [&](double E) { return s.phi_lo + slope * (E - s.e_lo); };
        den += 0.5 * (s.phi_lo + phi(hi)) * (hi - s.e_lo);
        num += integrate([&](double E) { return phi(E) * reference_inner(gas, over_cos, fixed, isign, E); }, s.e_lo, hi,
                         1e-10);
    }
    return num / den;
}

// MiniBooNE's nu_mu flux (PRD 81 (2010) 092005), content per bin read as a
// density content/width, constant on each bin.
std::vector<qekit::FluxPiece> miniboone_flux() {
    std::ifstream in(std::string(QEKIT_DATA_DIR) + "/neutrino/miniboone2010/miniboone_numu_flux.txt");
    if (!in) throw std::runtime_error("MiniBooNE's flux file not found");
    std::vector<qekit::FluxPiece> flux;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double lo = 0.0, hi = 0.0, content = 0.0;
        if (s >> lo >> hi >> content) flux.push_back({lo, hi, content / (hi - lo), content / (hi - lo)});
    }
    return flux;
}

// Linear pieces with jumps at 0.8 (2 -> 4) and 1.6 GeV (0.5 -> 0.2), cut by
// e_max = 2 GeV inside its last piece.
const std::vector<qekit::FluxPiece> synthetic_flux{{0.3, 0.8, 1.0, 2.0}, {0.8, 1.6, 4.0, 0.5}, {1.6, 2.5, 0.2, 0.1}};

struct ProjectionCase {
    bool over_cos;  // dsigma/dT at T = value; else dsigma/dcos at cos theta = value
    double value;
    int isign;
    bool miniboone;  // else the synthetic flux
    double rtol;
};

void PrintTo(const ProjectionCase& k, std::ostream* os) {
    *os << (k.over_cos ? "dsigma/dT at T " : "dsigma/dcos at cos ") << k.value << (k.isign < 0 ? " nu" : " nubar")
        << (k.miniboone ? " MiniBooNE" : " synthetic") << " rtol " << k.rtol;
}

class FluxAveragedProjection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(FluxAveragedProjection, MeetsItsTolerance) {
    const ProjectionCase k = GetParam();
    const Elastic nucleon = dipole_nucleon();
    const rfg::FermiGas gas(nucleon);
    const std::vector<qekit::FluxPiece> flux = k.miniboone ? miniboone_flux() : synthetic_flux;
    const double e_max = k.miniboone ? 3.0 : 2.0;
    const rfg::Integral got = k.over_cos ? qekit::flux_averaged_dsigma_dT(gas, flux, e_max, k.value, k.isign, k.rtol)
                                         : qekit::flux_averaged_dsigma_dcos(gas, flux, e_max, k.value, k.isign, k.rtol);
    const double expected = reference_average(gas, flux, e_max, k.over_cos, k.value, k.isign);
    ASSERT_GT(expected, 0.0);
    EXPECT_EQ(got.status, 0);
    EXPECT_LE(got.abserr, k.rtol * got.value);
    EXPECT_NEAR(got.value, expected, k.rtol * expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FluxAveragedProjection,
                         ::testing::Values(
                             // MiniBooNE: T near the flux's peak, in its tail, antineutrino; cos
                             // backward, forward (where an energy's T interval ends in a kink
                             // right at its top), antineutrino; two at the tightest tolerance the
                             // tools accept, one at a loose one.
                             ProjectionCase{true, 0.3, -1, true, 1e-8}, ProjectionCase{true, 1.2, -1, true, 1e-6},
                             ProjectionCase{true, 0.6, +1, true, 1e-6}, ProjectionCase{true, 1.8, -1, true, 1e-3},
                             ProjectionCase{false, -0.8, -1, true, 1e-6}, ProjectionCase{false, 0.95, -1, true, 1e-8},
                             ProjectionCase{false, 0.4, +1, true, 1e-6},
                             // The synthetic flux, its jumps and its cut at e_max.
                             ProjectionCase{true, 0.6, -1, false, 1e-6}, ProjectionCase{true, 1.0, +1, false, 1e-6},
                             ProjectionCase{false, 0.9, +1, false, 1e-6},
                             ProjectionCase{false, -0.5, -1, false, 1e-6}));

// A tolerance no rule can meet (0) stops at the last doubling: the point
// fails (GSL_ETOL) with its best value and a positive error estimate that
// bounds the value's distance from the reference.
TEST(FluxAveragedProjectionFailure, ReportsAPointShortOfItsTolerance) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::FermiGas gas(nucleon);
    const double expected = reference_average(gas, synthetic_flux, 2.0, true, 0.6, -1);
    const rfg::Integral got = qekit::flux_averaged_dsigma_dT(gas, synthetic_flux, 2.0, 0.6, -1, 0.0);
    EXPECT_EQ(got.status, GSL_ETOL);
    EXPECT_GT(got.abserr, 0.0);
    EXPECT_NEAR(got.value, expected, 1e-8 * expected);
}

// Outside the muon's range the projections are 0 (T < 0, |cos| > 1, a T no
// neutrino below e_max reaches); a flux without weight below e_max is refused.
TEST(FluxAveragedProjectionEdges, OutOfReachIsZeroAndAnEmptyFluxIsRefused) {
    const Elastic nucleon = dipole_nucleon();
    const rfg::FermiGas gas(nucleon);
    for (double T : {-0.1, 2.5}) {
        const rfg::Integral r = qekit::flux_averaged_dsigma_dT(gas, synthetic_flux, 2.0, T, -1, 1e-6);
        EXPECT_EQ(r.value, 0.0) << T;
        EXPECT_EQ(r.status, 0) << T;
    }
    EXPECT_EQ(qekit::flux_averaged_dsigma_dcos(gas, synthetic_flux, 2.0, 1.5, -1, 1e-6).value, 0.0);
    EXPECT_THROW(qekit::flux_averaged_dsigma_dT(gas, synthetic_flux, 0.2, 0.5, -1, 1e-6), std::invalid_argument);
    EXPECT_THROW(qekit::flux_averaged_dsigma_dcos(gas, synthetic_flux, 0.2, 0.5, -1, 1e-6), std::invalid_argument);
}

}  // namespace
