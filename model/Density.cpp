// Density.cpp: the charge densities of de Vries, de Jager, de Vries, At. Data
// Nucl. Data Tables 36 (1987) 495, their moments and outer radius, and the
// local Fermi sea of one species (Nucleus.h).
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/model/Nucleus.h"
#include "qekit/numerics/Quadrature.h"

namespace nucleus {

namespace {

constexpr double pi = 3.14159265358979323846;

// The share of the nucleons that outer_radius leaves outside.
constexpr double outer_fraction = 1e-12;
// Where the integrals stop: 9 a for HO (the tail beyond is below
// x^5 exp(-x^2) ~ 4e-31 of the whole at x = 9), c + 60 z for the Fermi form
// (exp(-60) ~ 1e-26 times a polynomial of order 1e3).  Both far below the
// integrals' tolerance.
constexpr double ho_cut = 9.0;
constexpr double fermi_cut = 60.0;
// Tolerance of the adaptive integrals (relative); they then hold to 1e-10.
constexpr double moment_rtol = 1e-12;

void check(const Density& d) {
    const char* form = d.form == DensityForm::harmonic_oscillator ? "harmonic-oscillator" : "Fermi";
    auto fail = [&](const std::string& what) {
        throw std::invalid_argument(std::string("nuclear density (") + form + "): " + what);
    };
    if (!std::isfinite(d.a) || !std::isfinite(d.b) || !std::isfinite(d.w)) fail("parameters must be finite");
    if (!(d.a > 0.0)) fail(std::string(d.form == DensityForm::fermi ? "c" : "a") + " must be positive");
    if (d.form == DensityForm::fermi && !(d.b > 0.0)) fail("z must be positive");
    if (d.form == DensityForm::harmonic_oscillator && d.w != 0.0) fail("w belongs to the Fermi form; it must be 0");
}

// The polynomial factor 1 + p (r/s)^2 of either form: p = alpha, s = a (HO)
// or p = w, s = c (Fermi).
double polynomial_coefficient(const Density& d) { return d.form == DensityForm::fermi ? d.w : d.b; }

// The zero of a negative polynomial factor, r = s/sqrt(-p) (fm); infinity when p >= 0.
double polynomial_zero(const Density& d) {
    const double p = polynomial_coefficient(d);
    return p < 0.0 ? d.a / std::sqrt(-p) : std::numeric_limits<double>::infinity();
}

// Where the integrals stop (fm).
double cut_radius(const Density& d) {
    const double far = d.form == DensityForm::fermi ? d.a + fermi_cut * d.b : ho_cut * d.a;
    return std::min(far, polynomial_zero(d));
}

// 4 pi int_a^b r^(2+n) shape(r) dr (fm^(3+n)).
double moment_piece(const Density& d, int n, double a, double b) {
    if (!(b > a)) return 0.0;
    auto f = [&](double r) { return 4.0 * pi * std::pow(r, 2 + n) * density_shape(d, r); };
    qekit::numerics::Workspace w(200);
    const qekit::numerics::Integral i =
        qekit::numerics::integrate(f, a, b, 0.0, moment_rtol, qekit::numerics::KronrodRule::points61, w);
    if (i.status != GSL_SUCCESS)
        throw std::runtime_error("nuclear density: integral of r^" + std::to_string(2 + n) +
                                 " rho not converged: " + qekit::numerics::describe(i.status));
    return i.value;
}

// 4 pi int r^(2+n) shape d r over the whole density (fm^(3+n)); the Fermi
// form in two pieces at c, where its surface begins.
double moment(const Density& d, int n) {
    check(d);
    const double end = cut_radius(d);
    if (d.form == DensityForm::harmonic_oscillator) return moment_piece(d, n, 0.0, end);
    const double knee = std::min(d.a, end);
    return moment_piece(d, n, 0.0, knee) + moment_piece(d, n, knee, end);
}

// An upper bound of 4 pi int_R^inf r^2 shape dr (fm^3), in closed form, with
// the polynomial factor's coefficient p taken as max(p, 0) (so the bound
// holds for a clipped density too).
// HO, x = r/a, X = R/a, for any R >= 0 (exact when alpha >= 0):
//   int_X^inf x^2 e^(-x^2) dx = X e^(-X^2)/2 + (sqrt(pi)/4) erfc(X),
//   int_X^inf x^4 e^(-x^2) dx = (X^3/2 + 3X/4) e^(-X^2) + (3 sqrt(pi)/8) erfc(X).
// Fermi, for R >= c: 1/(1 + e^t) < e^(-t), and
//   int_R^inf r^n e^(-(r-c)/z) dr = e^(-(R-c)/z) sum_k n!/(n-k)! R^(n-k) z^(k+1).
double tail_bound(const Density& d, double R) {
    const double p = std::max(polynomial_coefficient(d), 0.0);
    if (d.form == DensityForm::harmonic_oscillator) {
        const double X = R / d.a, g = std::exp(-X * X), e = std::sqrt(pi) * std::erfc(X);
        const double x2 = 0.5 * X * g + 0.25 * e;
        const double x4 = (0.5 * X * X * X + 0.75 * X) * g + 0.375 * e;
        return 4.0 * pi * d.a * d.a * d.a * (x2 + p * x4);
    }
    const double z = d.b, c = d.a;
    auto power_tail = [&](int n) {  // sum_k n!/(n-k)! R^(n-k) z^(k+1)
        double sum = 0.0, falling = 1.0;
        for (int k = 0; k <= n; ++k) {
            sum += falling * std::pow(R, n - k) * std::pow(z, k + 1);
            falling *= n - k;
        }
        return sum;
    };
    return 4.0 * pi * std::exp(-(R - c) / z) * (power_tail(2) + p / (c * c) * power_tail(4));
}

}  // namespace

double density_shape(const Density& d, double r) {
    if (r >= polynomial_zero(d)) return 0.0;
    if (d.form == DensityForm::harmonic_oscillator) {
        const double x2 = (r / d.a) * (r / d.a);
        return (1.0 + d.b * x2) * std::exp(-x2);
    }
    // 1/(1 + e^t) written as e^(-t)/(1 + e^(-t)) for t > 0 (no overflow).
    const double t = (r - d.a) / d.b;
    const double fermi = t > 0.0 ? std::exp(-t) / (1.0 + std::exp(-t)) : 1.0 / (1.0 + std::exp(t));
    return (1.0 + d.w * r * r / (d.a * d.a)) * fermi;
}

double density_integral(const Density& d) { return moment(d, 0); }

double rms_radius(const Density& d) { return std::sqrt(moment(d, 2) / moment(d, 0)); }

// The smallest R (bisection to 1e-9 fm) with tail_bound(R) <= 1e-12 of the
// integral, searched from 0 (HO) or c (Fermi, where the bound begins to hold).
double outer_radius(const Density& d) {
    const double limit = outer_fraction * density_integral(d);
    const double zero = polynomial_zero(d);
    double lo = d.form == DensityForm::fermi ? d.a : 0.0;
    double hi = d.form == DensityForm::fermi ? d.a + fermi_cut * d.b : ho_cut * d.a;
    for (int k = 0; !(tail_bound(d, hi) <= limit); ++k) {
        if (k == 64) throw std::runtime_error("nuclear density: no radius holds all but 1e-12 of the nucleons");
        hi += hi - lo;
    }
    if (tail_bound(d, lo) <= limit) hi = lo;
    while (hi - lo > 1e-9) {
        const double mid = 0.5 * (lo + hi);
        (tail_bound(d, mid) <= limit ? hi : lo) = mid;
    }
    return std::min(hi, zero);
}

namespace {
// k_F = hbarc (3 pi^2 rho)^(1/3) (GeV) of a species' density rho (fm^-3).
double fermi_momentum(double rho) { return hbarc * std::cbrt(3.0 * pi * pi * rho); }
}  // namespace

double local_fermi_momentum(const Density& d, int count, double r) {
    return fermi_momentum(count * density_shape(d, r) / density_integral(d));
}

std::vector<Shell> local_fermi_shells(const Density& d, int count, int panels, int nodes) {
    if (count <= 0)
        throw std::invalid_argument("local Fermi sea: count must be positive, got " + std::to_string(count));
    if (panels <= 0)
        throw std::invalid_argument("local Fermi sea: panels must be positive, got " + std::to_string(panels));
    if (nodes <= 0)
        throw std::invalid_argument("local Fermi sea: nodes must be positive, got " + std::to_string(nodes));
    const double norm = count / density_integral(d);  // rho = norm shape, fm^-3
    const double R = outer_radius(d), h = R / panels;
    const qekit::numerics::GaussLegendre& rule = qekit::numerics::gauss_legendre(nodes);
    std::vector<Shell> shells;
    shells.reserve(static_cast<std::size_t>(panels) * nodes);
    double total = 0.0;
    for (int p = 0; p < panels; ++p) {
        const double a = p * h, b = (p + 1 == panels) ? R : (p + 1) * h;
        for (int i = 0; i < nodes; ++i) {
            const qekit::numerics::GaussLegendre::Node node = rule.node(a, b, i);
            const double rho = norm * density_shape(d, node.x);
            const double share = rho * 4.0 * pi * node.x * node.x * node.w / count;
            shells.push_back({fermi_momentum(rho), share});
            total += share;
        }
    }
    for (Shell& s : shells) s.share /= total;
    std::stable_sort(shells.begin(), shells.end(), [](const Shell& x, const Shell& y) { return x.k_F < y.k_F; });
    return shells;
}

}  // namespace nucleus
