// The nuclear targets, their densities and the local Fermi sea, against
// closed forms and the published numbers (the masses from AME2020's mass
// excesses, the Fermi momenta of the global-gas table, the densities'
// normalisations and radii).
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/model/Nucleus.h"
#include "qekit/model/Rfg.h"

namespace {

using nucleus::Density;
using nucleus::DensityForm;

constexpr double pi = 3.14159265358979323846;
// hbar c (GeV fm), CODATA 2018.
constexpr double hbarc = 0.1973269804;

// --- Closed forms of the Fermi form's moments ---------------------------
// F(r) = 1/(1 + exp((r - c)/z)).  For integer n >= 1 (x = c/z)
//   int_0^inf r^n F dr = -n! z^(n+1) Li_(n+1)(-e^x)
// and the inversion of the polylogarithm turns it into the finite Sommerfeld
// series plus terms of order e^(-x):
//   c^(n+1)/(n+1) + sum_(k>=1, 2k<=n+1) 2 (1 - 2^(1-2k)) zeta(2k) z^(2k) n!/(n+1-2k)! c^(n+1-2k)
//   + (-1)^n n! z^(n+1) sum_(j>=1) (-1)^(j+1) e^(-j x)/j^(n+1).
double factorial(int n) { return std::tgamma(n + 1.0); }

double fermi_moment(int n, double c, double z) {
    const double zeta[] = {0.0, pi * pi / 6.0, std::pow(pi, 4) / 90.0, std::pow(pi, 6) / 945.0};
    double sum = std::pow(c, n + 1) / (n + 1);
    for (int k = 1; 2 * k <= n + 1; ++k)
        sum += 2.0 * (1.0 - std::pow(2.0, 1 - 2 * k)) * zeta[k] * std::pow(z, 2 * k) * factorial(n) /
               factorial(n + 1 - 2 * k) * std::pow(c, n + 1 - 2 * k);
    double series = 0.0;
    for (int j = 1; j <= 60; ++j) series += (j % 2 ? 1.0 : -1.0) * std::exp(-j * c / z) / std::pow(j, n + 1);
    return sum + (n % 2 ? -1.0 : 1.0) * factorial(n) * std::pow(z, n + 1) * series;
}

// int_R^inf r^n F dr for R > c: F = sum_j (-1)^(j+1) e^(-j (r-c)/z) and
// int_R^inf r^n e^(-j r/z) dr = e^(-j R/z) sum_k n!/(n-k)! R^(n-k) (z/j)^(k+1).
double fermi_tail(int n, double R, double c, double z) {
    double sum = 0.0;
    for (int j = 1; j <= 40; ++j) {
        double inner = 0.0;
        for (int k = 0; k <= n; ++k)
            inner += factorial(n) / factorial(n - k) * std::pow(R, n - k) * std::pow(z / j, k + 1);
        sum += (j % 2 ? 1.0 : -1.0) * std::exp(-j * (R - c) / z) * inner;
    }
    return sum;
}

// 4 pi int r^(2+n) rho/rho0 dr of the Fermi form from R to infinity (the
// published form, negative beyond the zero of a negative w), n = 0 or 2.
double fermi_form_tail(const Density& d, int n, double R) {
    return 4.0 * pi * (fermi_tail(2 + n, R, d.a, d.b) + d.w / (d.a * d.a) * fermi_tail(4 + n, R, d.a, d.b));
}

// 4 pi int r^(2+n) rho/rho0 dr over the density as the code defines it: the
// published form integrated to infinity, less its part beyond the zero of a
// negative polynomial factor (where the density is zero).
double exact_moment(const Density& d, int n) {
    if (d.form == DensityForm::harmonic_oscillator) {
        // int_0^inf x^(2m) e^(-x^2) dx = Gamma(m + 1/2)/2
        auto g = [](int m) { return 0.5 * std::tgamma(m + 0.5); };
        const int m = 1 + n / 2;
        return 4.0 * pi * std::pow(d.a, 3 + n) * (g(m) + d.b * g(m + 1));
    }
    const double c = d.a, z = d.b;
    double whole = 4.0 * pi * (fermi_moment(2 + n, c, z) + d.w / (c * c) * fermi_moment(4 + n, c, z));
    if (d.w < 0.0) whole -= fermi_form_tail(d, n, c / std::sqrt(-d.w));
    return whole;
}

const Density C12_mho{DensityForm::harmonic_oscillator, 1.649, 1.247, 0.0, "1974 MHO fit"};
const Density Pb208_other{DensityForm::fermi, 6.62, 0.546, 0.0, "the other 2pF fit"};
const Density fermi_w_positive{DensityForm::fermi, 3.0, 0.5, 0.3, "fixture: 3pF with w > 0"};

const Density& density_of(const std::string& name) { return nucleus::find_target(name)->density; }

TEST(NuclearDensity, IntegralAndRadiusAgainstClosedForms) {
    const std::vector<Density> cases{
        density_of("C12"),   C12_mho,     density_of("O16"), density_of("Ar40"), density_of("Ca40"), density_of("Fe56"),
        density_of("Pb208"), Pb208_other, fermi_w_positive};
    for (const Density& d : cases) {
        SCOPED_TRACE(d.source);
        double I = 0.0, rms = 0.0;
        if (d.form == DensityForm::harmonic_oscillator) {  // targets.md 3.1
            const double alpha = d.b;
            I = std::pow(pi, 1.5) * std::pow(d.a, 3) * (1.0 + 1.5 * alpha);
            rms = d.a * std::sqrt((6.0 + 15.0 * alpha) / (4.0 + 6.0 * alpha));
        } else {
            I = exact_moment(d, 0);
            rms = std::sqrt(exact_moment(d, 2) / I);
        }
        EXPECT_NEAR(density_integral(d), I, 1e-10 * I);
        EXPECT_NEAR(rms_radius(d), rms, 1e-10 * rms);
        if (d.form == DensityForm::fermi && d.w == 0.0) {  // the 2pF formula: error below 8 pi z^3 e^(-c/z)
            const double c = d.a, z = d.b;
            const double approximate = 4.0 * pi / 3.0 * c * c * c * (1.0 + (pi * z / c) * (pi * z / c));
            EXPECT_LE(std::abs(density_integral(d) - approximate), 8.0 * pi * z * z * z * std::exp(-c / z));
        }
    }
}

// rho0 normalised to Z and the rms radius of targets.md 3.2 (computed there
TEST(NuclearDensity, Rho0AndRmsOfTheTable) {
    struct Row {
        const char* name;
        Density d;
        int Z;
        double rho0, rms;
    };
    const std::vector<Row> rows{
        {"C12", density_of("C12"), 6, 0.084806, 2.4629},      {"C12 MHO", C12_mho, 6, 0.083716, 2.4188},
        {"O16", density_of("O16"), 8, 0.070350, 2.7178},      {"Ar40", density_of("Ar40"), 18, 0.079250, 3.3964},
        {"Ca40", density_of("Ca40"), 20, 0.084927, 3.4812},   {"Fe56", density_of("Fe56"), 26, 0.075593, 3.8003},
        {"Pb208", density_of("Pb208"), 82, 0.063078, 5.5219}, {"Pb208 other", Pb208_other, 82, 0.063231, 5.5149},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double I = density_integral(row.d), r2 = rms_radius(row.d) * rms_radius(row.d) * I;
        if (row.d.form == DensityForm::fermi && row.d.w < 0.0) {
            const double zero = row.d.a / std::sqrt(-row.d.w);
            I += fermi_form_tail(row.d, 0, zero);
            r2 += fermi_form_tail(row.d, 2, zero);
        }
        EXPECT_NEAR(row.Z / I, row.rho0, 5e-7);
        EXPECT_NEAR(std::sqrt(r2 / I), row.rms, 5e-5);
    }
}

// Beyond outer_radius less than 1e-12 of the nucleons, and 0.02 fm inside it
// more (so the radius is not a loose bound).  The share beyond R in closed
// form: HO through erfc, the Fermi form through fermi_tail (zero beyond the
// zero of a negative w).
double share_beyond(const Density& d, double R) {
    if (d.form == DensityForm::harmonic_oscillator) {
        const double X = R / d.a, g = std::exp(-X * X), e = std::sqrt(pi) * std::erfc(X);
        const double x2 = 0.5 * X * g + 0.25 * e, x4 = (0.5 * X * X * X + 0.75 * X) * g + 0.375 * e;
        return 4.0 * pi * std::pow(d.a, 3) * (x2 + d.b * x4) / exact_moment(d, 0);
    }
    double tail = fermi_form_tail(d, 0, R);
    if (d.w < 0.0) {
        const double zero = d.a / std::sqrt(-d.w);
        tail = R < zero ? tail - fermi_form_tail(d, 0, zero) : 0.0;
    }
    return tail / exact_moment(d, 0);
}

TEST(NuclearDensity, OuterRadiusLeavesOutLessThan1e12) {
    for (const nucleus::Target& t : nucleus::targets()) {
        SCOPED_TRACE(t.name);
        const double R = outer_radius(t.density);
        EXPECT_LE(share_beyond(t.density, R), 1e-12);
        EXPECT_GT(share_beyond(t.density, R - 0.02), 1e-12);
    }
    // 40Ca's density ends at the zero of its polynomial factor, c/sqrt(-w).
    const Density& ca = density_of("Ca40");
    EXPECT_NEAR(outer_radius(ca), ca.a / std::sqrt(-ca.w), 1e-12);
    EXPECT_EQ(density_shape(ca, 9.5), 0.0);
    EXPECT_GT(density_shape(ca, 9.3), 0.0);
}

// k_F^3 = 3 pi^2 hbarc^3 rho, so the shares' mean of k_F^3 is
//   3 pi^2 hbarc^3 int rho^2 d3r / count = 3 pi^2 hbarc^3 count int shape^2 d3r / I^2,
// with int shape^2 d3r in closed form: HO
//   4 pi a^3 sqrt(pi/2) [1/8 + 2 alpha 3/32 + alpha^2 15/128]
// (int_0^inf x^(2m) e^(-2x^2) dx = (2m-1)!! sqrt(pi/2)/2^(2m+1)); 2pF, from
// F^2 = F + z dF/dr and a partial integration,
//   4 pi [int r^2 F dr - 2 z int r F dr].
double shape_squared_integral(const Density& d) {
    if (d.form == DensityForm::harmonic_oscillator) {
        const double alpha = d.b;
        return 4.0 * pi * std::pow(d.a, 3) * std::sqrt(pi / 2.0) *
               (1.0 / 8.0 + 2.0 * alpha * 3.0 / 32.0 + alpha * alpha * 15.0 / 128.0);
    }
    return 4.0 * pi * (fermi_moment(2, d.a, d.b) - 2.0 * d.b * fermi_moment(1, d.a, d.b));
}

TEST(LocalFermiSea, SharesAndMeanCubeAgainstClosedForms) {
    const double hbarc3 = hbarc * hbarc * hbarc;
    struct Case {
        const char* name;
        int count;
    };
    for (const Case& c : std::vector<Case>{{"C12", 6}, {"O16", 8}, {"Ar40", 18}, {"Ar40", 22}, {"Pb208", 126}}) {
        SCOPED_TRACE(std::string(c.name) + " count " + std::to_string(c.count));
        const Density& d = density_of(c.name);
        const std::vector<nucleus::Shell> shells = nucleus::local_fermi_shells(d, c.count);
        double shares = 0.0, cube = 0.0;
        for (std::size_t j = 0; j < shells.size(); ++j) {
            shares += shells[j].share;
            cube += shells[j].share * std::pow(shells[j].k_F, 3);
            if (j > 0) {
                EXPECT_LE(shells[j - 1].k_F, shells[j].k_F);
            }
        }
        const double I = exact_moment(d, 0);
        const double expected = 3.0 * pi * pi * hbarc3 * c.count * shape_squared_integral(d) / (I * I);
        EXPECT_NEAR(shares, 1.0, 1e-14);
        EXPECT_NEAR(cube, expected, 1e-9 * expected);
    }
}

// targets.md 3.3, 12C (1.692 fm, 1.082), Z = 6: k_F(0) = 0.268 GeV,
// density-weighted <k_F> = 0.200 GeV, <k_F^3>^(1/3) = 0.213 GeV (printed
// digits); k_F(0) also from the closed-form integral to 1e-10.
TEST(LocalFermiSea, CarbonNumbersOfTheTable) {
    const Density& d = density_of("C12");
    const double central = nucleus::local_fermi_momentum(d, 6, 0.0);
    EXPECT_NEAR(central, 0.268, 5e-4);
    EXPECT_NEAR(central, hbarc * std::cbrt(3.0 * pi * pi * 6.0 / exact_moment(d, 0)), 1e-10 * central);
    double mean = 0.0, cube = 0.0;
    for (const nucleus::Shell& s : nucleus::local_fermi_shells(d, 6)) {
        mean += s.share * s.k_F;
        cube += s.share * s.k_F * s.k_F * s.k_F;
    }
    EXPECT_NEAR(mean, 0.200, 5e-4);
    EXPECT_NEAR(std::cbrt(cube), 0.213, 5e-4);
}

// One shape for both species: argon's neutrons (22) and protons (18) share
// the radial nodes and shares, their k_F in the ratio (N/Z)^(1/3).
TEST(LocalFermiSea, ArgonSpeciesInTheRatioOfTheirNumbers) {
    const Density& d = density_of("Ar40");
    const std::vector<nucleus::Shell> p = nucleus::local_fermi_shells(d, 18), n = nucleus::local_fermi_shells(d, 22);
    ASSERT_EQ(p.size(), n.size());
    const double ratio = std::cbrt(22.0 / 18.0);
    for (std::size_t j = 0; j < p.size(); ++j) {
        EXPECT_NEAR(n[j].k_F, ratio * p[j].k_F, 1e-14);
        EXPECT_NEAR(n[j].share, p[j].share, 1e-16);
    }
}

TEST(LocalFermiSea, BadInputIsRefused) {
    const Density& c12 = density_of("C12");
    EXPECT_THROW(nucleus::local_fermi_shells(c12, 0), std::invalid_argument);
    EXPECT_THROW(nucleus::local_fermi_shells(c12, 6, 0), std::invalid_argument);
    EXPECT_THROW(nucleus::local_fermi_shells(c12, 6, 400, 0), std::invalid_argument);
    const std::vector<Density> bad{
        {DensityForm::fermi, 3.0, 0.0, 0.0, "z = 0"},
        {DensityForm::fermi, -3.0, 0.5, 0.0, "c < 0"},
        {DensityForm::harmonic_oscillator, 1.7, 1.0, 0.1, "HO with a w"},
        {DensityForm::harmonic_oscillator, std::nan(""), 1.0, 0.0, "a not a number"},
    };
    for (const Density& d : bad) {
        SCOPED_TRACE(d.source);
        EXPECT_THROW(density_integral(d), std::invalid_argument);
        EXPECT_THROW(nucleus::local_fermi_shells(d, 6), std::invalid_argument);
    }
}

// The targets against the published numbers: the nuclear mass from the
// AME2020 mass excess (M = A u + Delta - Z m_e + B_el, u = 0.93149410242 GeV,
// m_e = 0.51099895 MeV, B_el of Lunney et al. 2003), the species' Fermi
// momenta and the binding energy of the global-gas table (targets.md 2.2,
// printed to 1 MeV and 0.1 MeV); carbon is MiniBooNE's gas, the Fermi gas's
// default.
TEST(Targets, AgainstThePublishedNumbers) {
    struct Row {
        const char* name;
        int Z, N;
        double excess_keV;
        double p_F_p, p_F_n, E_B;  // GeV, the table's digits (carbon: none)
    };
    const std::vector<Row> rows{
        {"C12", 6, 6, 0.0, 0.0, 0.0, 0.0},
        {"O16", 8, 8, -4737.0021, 0.225, 0.225, 0.0270},
        {"Ar40", 18, 22, -35039.9000, 0.242, 0.259, 0.0295},
        {"Ca40", 20, 20, -34846.402, 0.251, 0.251, 0.0280},
        {"Fe56", 26, 30, -60607.16, 0.251, 0.263, 0.0360},
        {"Pb208", 82, 126, -21748.5, 0.245, 0.283, 0.0440},
    };
    ASSERT_EQ(nucleus::targets().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const nucleus::Target* t = nucleus::find_target(row.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t, &nucleus::targets()[i]);
        EXPECT_EQ(t->Z, row.Z);
        EXPECT_EQ(t->N, row.N);
        const double A = row.Z + row.N;
        const double B_el = (14.4381 * std::pow(row.Z, 2.39) + 1.55468e-6 * std::pow(row.Z, 5.35)) * 1e-9;
        EXPECT_NEAR(t->mass, A * 0.93149410242 + row.excess_keV * 1e-6 - row.Z * 0.51099895e-3 + B_el, 1e-9);
        if (row.Z == row.N) {
            EXPECT_EQ(t->p_F_proton(), t->p_F);
            EXPECT_EQ(t->p_F_neutron(), t->p_F);
        }
        if (row.p_F_p == 0.0) continue;
        EXPECT_NEAR(t->p_F_proton(), row.p_F_p, 5e-4);
        EXPECT_NEAR(t->p_F_neutron(), row.p_F_n, 5e-4);
        EXPECT_NEAR(t->E_B, row.E_B, 5e-5);
    }
    const nucleus::Target* c12 = nucleus::find_target("C12");
    EXPECT_EQ(c12->p_F, rfg::Parameters{}.p_F);
    EXPECT_EQ(c12->E_B, rfg::Parameters{}.E_B);
}

// The compounds' nucleons per molecule (targets.md 0): CH2 6 n and 8 p (6
// bound, 2 free), CH 6 n and 7 p, H2O 8 n and 10 p; unknown names.
TEST(Targets, CompoundsAndUnknownNames) {
    struct Row {
        const char* name;
        int neutrons, protons, free_protons;
    };
    for (const Row& row : std::vector<Row>{{"CH2", 6, 8, 2}, {"CH", 6, 7, 1}, {"H2O", 8, 10, 2}}) {
        SCOPED_TRACE(row.name);
        const nucleus::Compound* c = nucleus::find_compound(row.name);
        ASSERT_NE(c, nullptr);
        const nucleus::Target* t = nucleus::find_target(c->nucleus);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->N, row.neutrons);
        EXPECT_EQ(t->Z + c->hydrogen, row.protons);
        EXPECT_EQ(c->hydrogen, row.free_protons);
    }
    for (const char* name : {"", "c12", "C13", "C12 ", "Ar"}) {
        EXPECT_EQ(nucleus::find_target(name), nullptr) << name;
    }
    for (const char* name : {"", "ch2", "CH4", "H2O2"}) {
        EXPECT_EQ(nucleus::find_compound(name), nullptr) << name;
    }
}

}  // namespace
