// Rfg.cpp: the relativistic Fermi gas cross-sections.  Equation numbers in the
// comments refer to Smith and Moniz, Nucl. Phys. B43 (1972) 605, where the
// same integrals appear; the formulas are written in the variables
// (Q2, omega, E) of the header.
#include "Rfg.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

#include "Quadrature.h"
#include "Solve.h"

namespace rfg {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Nucleon mass inside the nucleon tensor (GeV): the free-nucleon model's, the
// mass of its tau, xi F_2 and pion-pole F_P.
constexpr double M_tensor = qekit::m_P;

// Points per sample scan when locating where the lower limit of the E integral
// switches between the kinematic and the Pauli bound, or where a fixed-Q2_QE
// line enters and leaves the allowed region.
constexpr int kink_scan_points = 48;
constexpr int edge_scan_points = 160;
constexpr int support_scan_points = 240;

// Nodes per smooth piece of the omega interval in dsigma/dQ2.
constexpr int omega_nodes_point = 24;

// Largest number of subintervals of an adaptive integration.
constexpr int gas_subintervals = 500;

// Gauss-Legendre nodes and weights on [-1, 1] (GSL's tables).
struct Rule {
    std::vector<double> x, w;
};

Rule gauss_legendre(int n) {
    const qekit::numerics::GaussLegendre& table = qekit::numerics::gauss_legendre(n);
    Rule r;
    r.x.resize(n);
    r.w.resize(n);
    for (int i = 0; i < n; ++i) {
        const auto node = table.node(-1.0, 1.0, i);
        r.x[i] = node.x;
        r.w[i] = node.w;
    }
    return r;
}

// Rules shared by every gas (built once, read-only afterwards).
const Rule& rule(int n) {
    static const Rule r2 = gauss_legendre(2);
    static const Rule r24 = gauss_legendre(omega_nodes_point);
    if (n == 2) return r2;
    if (n == omega_nodes_point) return r24;
    throw std::logic_error("no shared Gauss-Legendre rule of this order");
}

// A root of f in [a, b] (f(a), f(b) of opposite signs) by Brent's method, to
// 1e-15 absolute or 1e-13 relative; a solver failure is an error.
double find_root(const std::function<double(double)>& f, double a, double b) {
    const qekit::numerics::Root r = qekit::numerics::brent_root(f, a, b, {1e-15, 1e-13, 100});
    if (r.status != GSL_SUCCESS)
        throw std::runtime_error("Fermi gas: root of a kinematic boundary in [" + std::to_string(a) + ", " +
                                 std::to_string(b) + "] GeV not found: " + qekit::numerics::describe(r.status));
    return r.root;
}

// Points in (a, b) where any of the functions changes sign, from a scan of
// n + 1 equidistant samples refined by Brent; sorted.
std::vector<double> sign_changes(const std::vector<std::function<double(double)>>& fs, double a, double b, int n) {
    std::vector<double> roots;
    const double h = (b - a) / n;
    for (const auto& f : fs) {
        double x0 = a, f0 = f(a);
        for (int i = 1; i <= n; ++i) {
            const double x1 = (i == n) ? b : a + i * h;
            const double f1 = f(x1);
            if ((f0 < 0.0) != (f1 < 0.0)) roots.push_back(find_root(f, x0, x1));
            x0 = x1;
            f0 = f1;
        }
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

// Adaptive Gauss-Kronrod (21 points) integral of f over [a, b].
Integral adaptive(const std::function<double(double)>& f, double a, double b, double rtol) {
    Integral out;
    if (!(b > a)) return out;
    qekit::numerics::Workspace w(gas_subintervals);
    const qekit::numerics::Integral r =
        qekit::numerics::integrate(f, a, b, 0.0, rtol, qekit::numerics::KronrodRule::points21, w);
    out.value = r.value;
    out.abserr = r.abserr;
    out.status = r.status;
    return out;
}

double sum_w(const Responses& W, const std::array<double, 5>& c) {
    return W.W1 * c[0] + W.W2 * c[1] + W.W3 * c[2] + W.W4 * c[3] + W.W5 * c[4];
}

}  // namespace

// ---------------------------------------------------------------------------
// Nucleon tensor and its contraction with the lepton tensor.
// ---------------------------------------------------------------------------

Responses responses(double F1, double F2, double FA, double FP, double tau) {
    const double F12 = F1 + F2;
    Responses W;
    W.W1 = tau * F12 * F12 + (1.0 + tau) * FA * FA;
    W.W2 = F1 * F1 + tau * F2 * F2 + FA * FA;
    W.W3 = 2.0 * FA * F12;
    W.W4 = -0.5 * F1 * F2 - FA * FP + tau * FP * FP - 0.25 * (1.0 - tau) * F2 * F2;
    W.W5 = W.W2;
    return W;
}

Responses responses(const Elastic& model, double Q2) {
    const double q2 = -Q2;
    const double tau = Q2 / (4.0 * M_tensor * M_tensor);
    return responses(model.F_1_V(q2), model.cF_2_V(q2), -model.F_A(q2), -model.F_P(q2), tau);
}

double dot(const FourVector& a, const FourVector& b) { return a.t * b.t - a.x * b.x - a.y * b.y - a.z * b.z; }

double contraction(const FourVector& P, const FourVector& k, const FourVector& kp, const Responses& W, double M,
                   int eta) {
    const FourVector q{k.t - kp.t, k.x - kp.x, k.y - kp.y, k.z - kp.z};
    const double kkp = dot(k, kp);
    const double Pk = dot(P, k), Pkp = dot(P, kp), Pq = dot(P, q), PP = dot(P, P);
    const double qk = dot(q, k), qkp = dot(q, kp), qq = dot(q, q);
    const double M2t = M * M;
    return 2.0 * kkp * W.W1 + (2.0 * Pk * Pkp - PP * kkp) * W.W2 / M2t + eta * (Pk * qkp - qk * Pkp) * W.W3 / M2t +
           (2.0 * qk * qkp - qq * kkp) * W.W4 / M2t + (Pk * qkp + qk * Pkp - Pq * kkp) * W.W5 / M2t;
}

// ---------------------------------------------------------------------------
// The gas.
// ---------------------------------------------------------------------------

// The reaction's struck (initial) and outgoing (final) nucleon masses, the
// sign of the W3 term, the lepton mass and the two Fermi energies (GeV).
struct FermiGas::Reaction {
    double M_i, M_f;
    int eta;
    double m;
    double E_F;   // sqrt(p_F^2 + M_i^2), top of the initial Fermi sea
    double E_Ff;  // sqrt(p_F^2 + M_f^2), Fermi energy of the final-nucleon sea
};

FermiGas::FermiGas(const Elastic& nucleon, const Parameters& p) : model(&nucleon), par(p) {
    auto finite = [](double x) { return std::isfinite(x); };
    static_assert(smallest_p_F == 0.001, "the message below states the smallest p_F");
    if (!finite(p.p_F) || !(p.p_F >= smallest_p_F))
        throw std::invalid_argument(
            "Fermi momentum p_F must be at least 0.001 GeV (below it rounding spoils the gas; "
            "its limit p_F -> 0 is the free nucleon)");
    if (!finite(p.E_B) || !(p.E_B >= 0.0)) throw std::invalid_argument("binding energy E_B must not be negative");
    if (!finite(p.kappa) || !(p.kappa > 0.0))
        throw std::invalid_argument("Pauli-blocking scale kappa must be positive");
    if (!finite(p.M_n) || !finite(p.M_p) || !(p.M_n > 0.0) || !(p.M_p > 0.0))
        throw std::invalid_argument("nucleon masses must be positive");
}

// Neutrino: n -> p, the V-A interference with eta = +1; antineutrino: p -> n, eta = -1.
FermiGas::Reaction FermiGas::reaction(int isign) const {
    Reaction r;
    const bool neutrino = isign < 0;
    r.M_i = neutrino ? par.M_n : par.M_p;
    r.M_f = neutrino ? par.M_p : par.M_n;
    r.eta = neutrino ? 1 : -1;
    r.m = model->ret_m_l();
    r.E_F = std::sqrt(par.p_F * par.p_F + r.M_i * r.M_i);
    r.E_Ff = std::sqrt(par.p_F * par.p_F + r.M_f * r.M_f);
    return r;
}

double FermiGas::e_fermi(int isign) const { return reaction(isign).E_F; }

// Energy conservation E - E_B + omega = sqrt(|p + q|^2 + M_f^2) fixes
// p_par = p cos theta_pq = (2 E eps + D) / (2|q|), eps = omega - E_B,
// D = eps^2 + M_i^2 - M_f^2 - |q|^2.  |p_par| <= p holds for E at or above the
// larger root of (2 E eps + D)^2 = 4 |q|^2 (E^2 - M_i^2), a quadratic with
// leading coefficient -4 Qt2, Qt2 = |q|^2 - eps^2:
//   E = [eps D + sqrt(eps^2 D^2 + Qt2 (D^2 + 4 M_i^2 |q|^2))] / (2 Qt2).
// For Qt2 <= 0 (only below the Pauli region) the gas cannot absorb q: infinity.
double FermiGas::e_kinematic(const Reaction& r, double Q2, double omega) const {
    const double q2v = Q2 + omega * omega;
    const double eps = omega - par.E_B;
    const double Qt2 = q2v - eps * eps;
    if (!(Qt2 > 0.0)) return infinity;
    const double D = eps * eps + r.M_i * r.M_i - r.M_f * r.M_f - q2v;
    const double disc = eps * eps * D * D + Qt2 * (D * D + 4.0 * r.M_i * r.M_i * q2v);
    const double root = (eps * D + std::sqrt(std::max(disc, 0.0))) / (2.0 * Qt2);
    return std::max(root, r.M_i);
}

double FermiGas::e_kinematic(double Q2, double omega, int isign) const {
    return e_kinematic(reaction(isign), Q2, omega);
}

// The final nucleon must leave the Fermi sea, E - E_B + omega >= E'_F, scaled
// by MiniBooNE's kappa (PRL 100 (2008) 032301).
double FermiGas::e_pauli(const Reaction& r, double omega) const { return par.kappa * (r.E_Ff - omega + par.E_B); }

double FermiGas::e_pauli(double omega, int isign) const { return e_pauli(reaction(isign), omega); }

double FermiGas::e_low(double Q2, double omega, int isign) const {
    const Reaction r = reaction(isign);
    return std::max(e_kinematic(r, Q2, omega), e_pauli(r, omega));
}

// A nucleon on the Fermi surface (energy E~_F = E_F - E_B in the current,
// b = E~_F^2 - p_F^2) absorbs (omega, q) when
// (E~_F + omega)^2 - |p + q|^2 = M_f^2 can hold for some direction of p:
//   omega_+- = [a E~_F +- p_F sqrt(a^2 + b Q2)] / b,  a = (Q2 + M_f^2 - b)/2.
Interval FermiGas::band(const Reaction& r, double Q2) const {
    const double Et = r.E_F - par.E_B;
    const double b = Et * Et - par.p_F * par.p_F;
    const double a = 0.5 * (Q2 + r.M_f * r.M_f - b);
    const double s = par.p_F * std::sqrt(a * a + b * Q2);
    return {(a * Et - s) / b, (a * Et + s) / b};
}

Interval FermiGas::omega_band(double Q2, int isign) const { return band(reaction(isign), Q2); }

// Largest omega allowed by the muon kinematics, e_nu - E_mu,min: the ends
// -1 <= cos theta_mu <= 1 bound E_mu + |k'| from below by max(X, Y),
// X = 2 e_nu m^2/(Q2 + m^2), Y = (Q2 + m^2)/(2 e_nu), and E_mu = (Z^2 + m^2)/(2Z)
// for E_mu + |k'| = Z > m.
double FermiGas::omega_lepton(const Reaction& r, double Q2, double e_nu) const {
    const double m2 = r.m * r.m;
    const double Y = (Q2 + m2) / (2.0 * e_nu);
    const double Z = (m2 > 0.0) ? std::max(2.0 * e_nu * m2 / (Q2 + m2), Y) : Y;
    const double E_mu_min = (Z > r.m) ? (Z * Z + m2) / (2.0 * Z) : r.m;
    return e_nu - E_mu_min;
}

// Below omega_P = E'_F + E_B - E_F/kappa the Pauli bound exceeds E_F.
double FermiGas::omega_pauli(const Reaction& r) const { return r.E_Ff + par.E_B - r.E_F / par.kappa; }

// omega in [max(omega_-, omega_P, 0), min(omega_+, omega_lepton)].
Interval FermiGas::omega_range(const Reaction& r, double Q2, double e_nu) const {
    const Interval b = band(r, Q2);
    return {std::max({b.lo, omega_pauli(r), 0.0}), std::min(b.hi, omega_lepton(r, Q2, e_nu))};
}

Interval FermiGas::omega_range(double Q2, int isign, double e_nu) const {
    return omega_range(reaction(isign), Q2, e_nu);
}

// The support in Q2 from a scan of the width of omega_range over
// [0, 2 e_nu (E_F + p_F)] (beyond it no nucleon of the sea can absorb the
// transfer), its two edges refined by Brent on the width.
Interval FermiGas::q2_range(int isign, double e_nu) const {
    const Reaction r = reaction(isign);
    if (!(e_nu > r.m)) return {0.0, 0.0};
    auto width = [&](double Q2) {
        const Interval w = omega_range(r, Q2, e_nu);
        return w.hi - w.lo;
    };
    const double top = 2.0 * e_nu * (r.E_F + par.p_F);
    const int n = support_scan_points;
    int first = -1, last = -1;
    for (int i = 0; i <= n; ++i) {
        if (width(top * i / n) > 0.0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return {0.0, 0.0};
    const std::function<double(double)> f = width;
    const double lo = (first == 0) ? 0.0 : find_root(f, top * (first - 1) / n, top * first / n);
    const double hi = (last == n) ? top : find_root(f, top * last / n, top * (last + 1) / n);
    return {lo, hi};
}

// Coefficients of <S>_phi = sum_i c_i W_i for a struck nucleon of on-shell
// energy E.  Frame: q along z, k in the x-z plane,
//   k_z = [e_nu omega + (Q2 + m^2)/2] / |q|,  k_x^2 = e_nu^2 - k_z^2,  k' = k - q.
// With P = (E - E_B, p), p_par fixed by energy conservation and
// p_perp^2 = p^2 - p_par^2, the azimuthal averages are
//   <P.k> = (E - E_B) e_nu - p_par k_z,  <P.k'> = (E - E_B) E_mu - p_par (k_z - |q|),
//   <(P.k)(P.k')> = <P.k><P.k'> + p_perp^2 k_x^2 / 2,
// and k.k' = (Q2 + m^2)/2, q.k = -(Q2 + m^2)/2, q.k' = (Q2 - m^2)/2.
std::array<double, 5> FermiGas::coefficients(const Reaction& r, double E, double Q2, double omega, double e_nu) const {
    const double m2 = r.m * r.m;
    const double qv = std::sqrt(Q2 + omega * omega);
    const double E_mu = e_nu - omega;
    const double kkp = 0.5 * (Q2 + m2);
    const double qk = -0.5 * (Q2 + m2);
    const double qkp = 0.5 * (Q2 - m2);
    const double kz = (e_nu * omega + 0.5 * (Q2 + m2)) / qv;
    const double kx2 = e_nu * e_nu - kz * kz;
    const double eps = omega - par.E_B;
    const double D = eps * eps + r.M_i * r.M_i - r.M_f * r.M_f - qv * qv;
    const double p_par = (2.0 * E * eps + D) / (2.0 * qv);
    const double p2 = E * E - r.M_i * r.M_i;
    const double p_perp2 = p2 - p_par * p_par;
    const double Et = E - par.E_B;
    const double Pk = Et * e_nu - p_par * kz;
    const double Pkp = Et * E_mu - p_par * (kz - qv);
    const double PkPkp = Pk * Pkp + 0.5 * p_perp2 * kx2;
    const double PP = Et * Et - p2;
    const double Pq = Et * omega - p_par * qv;
    const double M2t = M_tensor * M_tensor;
    return {2.0 * kkp, (2.0 * PkPkp - PP * kkp) / M2t, r.eta * (Pk * qkp - qk * Pkp) / M2t,
            (2.0 * qk * qkp + Q2 * kkp) / M2t, (Pk * qkp + qk * Pkp - Pq * kkp) / M2t};
}

double FermiGas::contraction_averaged(double E, double Q2, double omega, const Responses& W, int isign,
                                      double e_nu) const {
    return sum_w(W, coefficients(reaction(isign), E, Q2, omega, e_nu));
}

// d2sigma/dQ2 domega per target nucleon (the Fermi-sphere average of the
// lab-frame rate; Smith-Moniz eq. (19) in these variables):
//   d2sigma/dQ2 domega = 3 G_F^2 cos^2 M^2 / (8 pi e_nu^2 |q| p_F^3) int_{E_lo}^{E_F} <S>_phi dE,
// from dsigma = (1/V_F) int d3p |M|^2/(4 e_nu E) dPhi_2 with |M|^2 = 16 G_F^2 cos^2 M^2 S:
// the energy delta removes cos theta_pq (Jacobian E'/(p |q|)), p dp = E dE
// cancels 1/E, d3k'/(2 E_mu) = pi dQ2 domega/(2 e_nu), V_F = 4 pi p_F^3/3.
// <S>_phi is a polynomial of degree 2 in E, so two Gauss-Legendre points
// integrate it exactly.  Returned per unit W_i, in 1e-38 cm^2/GeV^3.
std::array<double, 5> FermiGas::d2sigma_coefficients(const Reaction& r, double Q2, double omega, double e_nu) const {
    std::array<double, 5> out{0.0, 0.0, 0.0, 0.0, 0.0};
    const double E_lo = std::max(e_kinematic(r, Q2, omega), e_pauli(r, omega));
    const double E_hi = r.E_F;
    if (!(E_lo < E_hi)) return out;
    const Rule& g = rule(2);
    const double half = 0.5 * (E_hi - E_lo);
    const double mid = 0.5 * (E_hi + E_lo);
    for (size_t j = 0; j < g.x.size(); ++j) {
        const std::array<double, 5> c = coefficients(r, mid + half * g.x[j], Q2, omega, e_nu);
        for (int i = 0; i < 5; ++i) out[i] += g.w[j] * half * c[i];
    }
    const double qv = std::sqrt(Q2 + omega * omega);
    const double pF3 = par.p_F * par.p_F * par.p_F;
    // G_F^2 |V_ud|^2 (hbar c)^2 in 1e-38 cm^2 GeV^2: the free-nucleon model's
    // coupling (its factor on G_F^2) and unit conversion (KitConstants.h).
    const double coupling = qekit::Gfermi * qekit::Gfermi * model->ret_coupling() * qekit::hbarc2;
    const double pref = 3.0 * coupling * M_tensor * M_tensor / (8.0 * qekit::pi * e_nu * e_nu * qv * pF3);
    for (double& x : out) x *= pref;
    return out;
}

double FermiGas::d2sigma_dQ2domega(double Q2, double omega, int isign, double e_nu) const {
    const Reaction r = reaction(isign);
    const Interval w = omega_range(r, Q2, e_nu);
    if (!(omega >= w.lo && omega <= w.hi) || w.empty()) return 0.0;
    return sum_w(responses(*model, Q2), d2sigma_coefficients(r, Q2, omega, e_nu));
}

// Inside the allowed omega interval the integrand is smooth except where the
// lower E limit switches between the kinematic and the Pauli bound (a kink):
// at most two such points, where e_kinematic = e_pauli.  The Pauli bound
// falls with omega and e_kinematic >= M_i, so none exist when the bound is
// below M_i at the lower end.
std::vector<double> FermiGas::omega_breaks(const Reaction& r, double Q2, Interval range) const {
    if (range.empty() || e_pauli(r, range.lo) <= r.M_i) return {};
    std::function<double(double)> g = [&](double w) { return e_kinematic(r, Q2, w) - e_pauli(r, w); };
    return sign_changes({g}, range.lo, range.hi, kink_scan_points);
}

// int_a^b dw d2sigma/dQ2domega per unit W_i over [a, b] within the allowed
// interval, Gauss-Legendre on each smooth piece.
std::array<double, 5> FermiGas::omega_integral(const Reaction& r, double Q2, double a, double b, double e_nu,
                                               int nodes) const {
    std::array<double, 5> out{0.0, 0.0, 0.0, 0.0, 0.0};
    const Interval full = omega_range(r, Q2, e_nu);
    const Interval w{std::max(full.lo, a), std::min(full.hi, b)};
    if (w.empty()) return out;
    std::vector<double> cuts{w.lo};
    for (double x : omega_breaks(r, Q2, full))
        if (x > w.lo && x < w.hi) cuts.push_back(x);
    cuts.push_back(w.hi);
    const Rule& g = rule(nodes);
    for (size_t s = 0; s + 1 < cuts.size(); ++s) {
        const double half = 0.5 * (cuts[s + 1] - cuts[s]);
        const double mid = 0.5 * (cuts[s + 1] + cuts[s]);
        for (size_t j = 0; j < g.x.size(); ++j) {
            const std::array<double, 5> c = d2sigma_coefficients(r, Q2, mid + half * g.x[j], e_nu);
            for (int i = 0; i < 5; ++i) out[i] += g.w[j] * half * c[i];
        }
    }
    return out;
}

double FermiGas::dsigma_dQ2(double Q2, int isign, double e_nu) const {
    const Reaction r = reaction(isign);
    if (!(e_nu > r.m) || !(Q2 >= 0.0)) return 0.0;
    const std::array<double, 5> c = omega_integral(r, Q2, -infinity, infinity, e_nu, omega_nodes_point);
    if (c[0] == 0.0 && c[1] == 0.0) return 0.0;
    return sum_w(responses(*model, Q2), c);
}

// dsigma/dQ2 has kinks where an end of the omega interval changes branch
// (nuclear band, Pauli bound, the two lepton bounds) and where a kink of the
// E limit enters the interval at one of its ends; these Q2 are located by a
// scan and Brent, and each smooth piece is integrated adaptively.
std::vector<double> FermiGas::q2_breaks(const Reaction& r, double e_nu, Interval support) const {
    auto lower = [&](double Q2) { return band(r, Q2).lo - omega_pauli(r); };
    auto upper = [&](double Q2) { return band(r, Q2).hi - omega_lepton(r, Q2, e_nu); };
    auto lepton = [&](double Q2) { return Q2 + r.m * r.m - 2.0 * e_nu * r.m; };  // X = Y
    auto kink_lo = [&](double Q2) {
        const double w = omega_range(r, Q2, e_nu).lo;
        return e_kinematic(r, Q2, w) - e_pauli(r, w);
    };
    auto kink_hi = [&](double Q2) {
        const double w = omega_range(r, Q2, e_nu).hi;
        return e_kinematic(r, Q2, w) - e_pauli(r, w);
    };
    std::vector<double> out;
    for (double x : sign_changes({lower, upper, lepton, kink_lo, kink_hi}, support.lo, support.hi, support_scan_points))
        if (x > support.lo && x < support.hi) out.push_back(x);
    return out;
}

Integral FermiGas::sigma(int isign, double e_nu, double rtol) const {
    const Interval s = q2_range(isign, e_nu);
    if (s.empty()) return {};
    const Reaction r = reaction(isign);
    std::vector<double> cuts{s.lo};
    for (double x : q2_breaks(r, e_nu, s)) cuts.push_back(x);
    cuts.push_back(s.hi);
    Integral total;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Integral piece =
            adaptive([&](double Q2) { return dsigma_dQ2(Q2, isign, e_nu); }, cuts[i], cuts[i + 1], rtol);
        total.value += piece.value;
        total.abserr += piece.abserr;
        if (piece.status != 0) total.status = piece.status;
    }
    return total;
}

// ---------------------------------------------------------------------------
// Reconstructed Q2_QE (MiniBooNE, PRD 81 (2010) 092005, eqs. (2) and (3)).
// ---------------------------------------------------------------------------

double FermiGas::q2_qe(double Q2, double omega, int isign, double e_nu, double E_B_reco) const {
    const Reaction r = reaction(isign);
    const double m2 = r.m * r.m;
    const double Mt = r.M_i - E_B_reco;
    const double E_mu = e_nu - omega;
    const double pcos = E_mu - (Q2 + m2) / (2.0 * e_nu);
    const double den = 2.0 * (Mt - E_mu + pcos);
    if (den == 0.0) return infinity;
    const double E_qe = (2.0 * Mt * E_mu - (Mt * Mt + m2 - r.M_f * r.M_f)) / den;
    return 2.0 * E_qe * (E_mu - pcos) - m2;
}

// At fixed true Q2 (u = Q2 + m^2 < 2 M~ e_nu) the reconstruction is linear in
// omega: Q2_QE + m^2 = N u / (2 M~ e_nu - u), N = 2 M~ (e_nu - omega) - c,
// c = M~^2 + m^2 - M_f^2 (N > 0: M~ < M_f).  Hence, with x = Q2_QE,
//   at fixed Q2:    omega(x) = e_nu - (N + c)/(2 M~),  N = (x + m^2)(2 M~ e_nu - u)/u;
//   at fixed omega: u(x) = 2 M~ e_nu (x + m^2) / (N + x + m^2),
//                   du/dx = 2 M~ e_nu N / (N + x + m^2)^2.
namespace {
struct QeLine {
    double Mt, c, e_nu, m2;
    double omega(double x, double Q2) const {
        const double u = Q2 + m2;
        const double N = (x + m2) * (2.0 * Mt * e_nu - u) / u;
        return e_nu - (N + c) / (2.0 * Mt);
    }
    double N(double omega) const { return 2.0 * Mt * (e_nu - omega) - c; }
    double Q2(double x, double omega) const { return 2.0 * Mt * e_nu * (x + m2) / (N(omega) + x + m2) - m2; }
    double jacobian(double x, double omega) const {
        const double d = N(omega) + x + m2;
        return 2.0 * Mt * e_nu * N(omega) / (d * d);
    }
    double q2_top() const { return 2.0 * Mt * e_nu - m2; }  // u = 2 M~ e_nu: Q2_QE infinite
};
}  // namespace

// dsigma/dQ2_QE = int domega d2sigma/dQ2domega(Q2(x, omega), omega) dQ2/dx: the
// omega range where the line Q2(x, omega) crosses the allowed region is found
// by a scan of its distance to the region's edges (and of the kinks of the E
// limit) over 0 <= omega <= e_nu - m, each piece integrated adaptively.
double FermiGas::dsigma_dQ2QE(double Q2QE, int isign, double e_nu, double E_B_reco, double rtol) const {
    const Reaction r = reaction(isign);
    if (!(e_nu > r.m) || !(Q2QE + r.m * r.m > 0.0)) return 0.0;
    const QeLine line{r.M_i - E_B_reco, (r.M_i - E_B_reco) * (r.M_i - E_B_reco) + r.m * r.m - r.M_f * r.M_f, e_nu,
                      r.m * r.m};
    auto inside = [&](double om) {
        const double Q2 = line.Q2(Q2QE, om);
        if (!(Q2 > 0.0)) return Q2;
        const Interval w = omega_range(r, Q2, e_nu);
        return std::min(om - w.lo, w.hi - om);
    };
    auto kink = [&](double om) {
        const double Q2 = line.Q2(Q2QE, om);
        if (!(Q2 > 0.0)) return 1.0;
        return e_kinematic(r, Q2, om) - e_pauli(r, om);
    };
    const double lo = 0.0, hi = e_nu - r.m;
    std::vector<double> cuts{lo};
    for (double x : sign_changes({inside, kink}, lo, hi, edge_scan_points)) cuts.push_back(x);
    cuts.push_back(hi);
    double total = 0.0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double a = cuts[i], b = cuts[i + 1];
        if (!(b > a) || inside(0.5 * (a + b)) <= 0.0) continue;
        const Integral piece = adaptive(
            [&](double om) {
                const double Q2 = line.Q2(Q2QE, om);
                return sum_w(responses(*model, Q2), d2sigma_coefficients(r, Q2, om, e_nu)) * line.jacobian(Q2QE, om);
            },
            a, b, rtol);
        if (piece.status != GSL_SUCCESS)
            throw std::runtime_error("Fermi gas: dsigma/dQ2_QE at Q2_QE " + std::to_string(Q2QE) + " GeV^2, E " +
                                     std::to_string(e_nu) + " GeV: omega integral over [" + std::to_string(a) + ", " +
                                     std::to_string(b) + "] GeV failed: " + qekit::numerics::describe(piece.status));
        total += piece.value;
    }
    return total;
}

// Fixed grid: Gauss-Legendre panels on the Q2 support (in sqrt(Q2)); at each Q2 node the
// omega interval is cut at the kinks of the E limit and at the omega of every
// bin edge, so each piece lies in one bin and is smooth.
std::vector<FermiGas::BinnedNode> FermiGas::binned_nodes(const std::vector<double>& edges, int isign, double e_nu,
                                                         double E_B_reco) const {
    std::vector<BinnedNode> out;
    const Reaction r = reaction(isign);
    const Interval s = q2_range(isign, e_nu);
    if (s.empty()) return out;
    const QeLine line{r.M_i - E_B_reco, (r.M_i - E_B_reco) * (r.M_i - E_B_reco) + r.m * r.m - r.M_f * r.M_f, e_nu,
                      r.m * r.m};
    const Rule gq = gauss_legendre(grid.q2_nodes);
    const Rule gw = gauss_legendre(grid.omega_nodes);
    const int nbins = static_cast<int>(edges.size()) - 1;
    // Panels equidistant in Q = sqrt(Q2), dQ2 = 2 Q dQ: near Q2 = 0 the
    // reconstruction hardly smears (Q2_QE ~ Q2), so the bins' edges are sharp
    // in Q2 there and need the finer panels.
    const double t_lo = std::sqrt(s.lo), t_hi = std::sqrt(s.hi);
    const double panel = (t_hi - t_lo) / grid.q2_panels;
    for (int p = 0; p < grid.q2_panels; ++p) {
        const double mid_p = t_lo + (p + 0.5) * panel;
        for (size_t jq = 0; jq < gq.x.size(); ++jq) {
            const double t = mid_p + 0.5 * panel * gq.x[jq];
            const double Q2 = t * t;
            const double wq = 0.5 * panel * gq.w[jq] * 2.0 * t;
            const Interval w = omega_range(r, Q2, e_nu);
            if (w.empty()) continue;
            std::vector<double> cuts{w.lo};
            for (double x : omega_breaks(r, Q2, w)) cuts.push_back(x);
            if (Q2 < line.q2_top())
                for (double x : edges) {
                    const double om = line.omega(x, Q2);
                    if (om > w.lo && om < w.hi) cuts.push_back(om);
                }
            cuts.push_back(w.hi);
            std::sort(cuts.begin(), cuts.end());
            for (size_t k = 0; k + 1 < cuts.size(); ++k) {
                const double a = cuts[k], b = cuts[k + 1];
                if (!(b > a)) continue;
                const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
                const double x = q2_qe(Q2, mid, isign, e_nu, E_B_reco);
                int bin;
                if (!(x >= edges.front()))
                    bin = -1;
                else if (!(x < edges.back()))
                    bin = nbins;
                else
                    bin = static_cast<int>(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin()) - 1;
                BinnedNode node{Q2, bin, {0.0, 0.0, 0.0, 0.0, 0.0}};
                for (size_t j = 0; j < gw.x.size(); ++j) {
                    const std::array<double, 5> c = d2sigma_coefficients(r, Q2, mid + half * gw.x[j], e_nu);
                    for (int i = 0; i < 5; ++i) node.c[i] += wq * half * gw.w[j] * c[i];
                }
                if (!out.empty() && out.back().Q2 == Q2 && out.back().bin == bin) {
                    for (int i = 0; i < 5; ++i) out.back().c[i] += node.c[i];
                } else {
                    out.push_back(node);
                }
            }
        }
    }
    return out;
}

std::vector<double> FermiGas::sigma_in_q2qe_bins(const std::vector<double>& edges, int isign, double e_nu,
                                                 double E_B_reco) const {
    if (edges.size() < 2) throw std::invalid_argument("Q2_QE bins need at least two edges");
    const int nbins = static_cast<int>(edges.size()) - 1;
    std::vector<double> out(nbins, 0.0);
    double last_Q2 = -1.0;
    Responses W{};
    for (const BinnedNode& n : binned_nodes(edges, isign, e_nu, E_B_reco)) {
        if (n.bin < 0 || n.bin >= nbins) continue;
        if (n.Q2 != last_Q2) {
            W = responses(*model, n.Q2);
            last_Q2 = n.Q2;
        }
        out[n.bin] += sum_w(W, n.c);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Flux folding.
// ---------------------------------------------------------------------------

FoldedQ2QE::FoldedQ2QE(const FermiGas& g, const std::vector<FluxBin>& flux, const std::vector<double>& e, int isign,
                       double E_B_reco, int energy_points)
    : gas(&g), edges(e) {
    if (edges.size() < 2) throw std::invalid_argument("Q2_QE bins need at least two edges");
    for (size_t i = 0; i + 1 < edges.size(); ++i)
        if (!(edges[i + 1] > edges[i])) throw std::invalid_argument("Q2_QE bin edges must ascend");
    if (energy_points < 1) throw std::invalid_argument("at least one energy point per flux bin");
    const Rule ge = gauss_legendre(energy_points);
    for (const FluxBin& f : flux) {
        if (!std::isfinite(f.phi) || f.phi < 0.0 || !(f.e_hi > f.e_lo))
            throw std::invalid_argument("flux bins need e_lo < e_hi and a finite flux >= 0");
        phi_total += f.phi;
        if (f.phi == 0.0) continue;
        for (size_t j = 0; j < ge.x.size(); ++j) {
            const double E = 0.5 * (f.e_lo + f.e_hi) + 0.5 * (f.e_hi - f.e_lo) * ge.x[j];
            const double weight = 0.5 * ge.w[j] * f.phi;
            for (FermiGas::BinnedNode n : g.binned_nodes(edges, isign, E, E_B_reco)) {
                for (double& c : n.c) c *= weight;
                nodes.push_back(n);
            }
        }
    }
    if (!(phi_total > 0.0)) throw std::invalid_argument("the flux is zero");
}

std::vector<double> FoldedQ2QE::evaluate() const {
    const int nbins = static_cast<int>(edges.size()) - 1;
    std::vector<double> out(nbins, 0.0);
    double last_Q2 = -1.0;
    Responses W{};
    for (const FermiGas::BinnedNode& n : nodes) {
        if (n.bin < 0 || n.bin >= nbins) continue;
        if (n.Q2 != last_Q2) {
            W = responses(gas->nucleon(), n.Q2);
            last_Q2 = n.Q2;
        }
        out[n.bin] += sum_w(W, n.c);
    }
    for (int b = 0; b < nbins; ++b) out[b] /= phi_total * (edges[b + 1] - edges[b]);
    return out;
}

double FoldedQ2QE::evaluate_total() const {
    double total = 0.0;
    double last_Q2 = -1.0;
    Responses W{};
    for (const FermiGas::BinnedNode& n : nodes) {
        if (n.Q2 != last_Q2) {
            W = responses(gas->nucleon(), n.Q2);
            last_Q2 = n.Q2;
        }
        total += sum_w(W, n.c);
    }
    return total / phi_total;
}

}  // namespace rfg
