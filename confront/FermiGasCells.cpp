#include "qekit/confront/FermiGasCells.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "qekit/compute/Parallel.h"
#include "qekit/model/KitConstants.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/numerics/Quadrature.h"

namespace confront {

namespace {

// Samples across a cell's cos range between which a crossing of T_lo or
// T_hi by the largest reachable T is bracketed, and the bisection steps
// that then place it (the bracket shrinks by 2^-60, below double precision).
constexpr int cos_samples = 8;
constexpr int bisection_steps = 60;

// The T a neutrino of e_max gives a muon at cos theta (GeV): from the
// lowest (`upper` false) to the highest (`upper` true); -1 where it gives
// none.  Above the highest no neutrino below e_max reaches the muon; above
// the lowest the energies that do are cut at e_max.  Either is a kink of the
// flux-averaged d2sigma/dT dcos.
double t_at_e_max(const rfg::FermiGas& gas, double cos, int isign, double e_max, bool upper) {
    const std::vector<rfg::Interval> t = qekit::allowed_T(gas, cos, isign, e_max);
    // With T never negative, -1 lies below any cell edge, so crossings() treats an angle without
    // muons as below the level and also finds the angle where the allowed region begins.
    if (t.empty()) return -1.0;
    // Takes the intervals to be in ascending order of T: the first holds the lowest T and the last
    // the highest.
    return upper ? t.back().hi : t.front().lo;
}

// The angles in (lo, hi) at which t_at_e_max(cos) - level changes sign.
void crossings(const rfg::FermiGas& gas, int isign, double e_max, bool upper, double level, double lo, double hi,
               std::vector<double>& out) {
    auto f = [&](double c) { return t_at_e_max(gas, c, isign, e_max, upper) - level; };
    double a = lo, fa = f(lo);
    for (int k = 1; k <= cos_samples; ++k) {
        const double b = lo + (hi - lo) * k / cos_samples, fb = f(b);
        // An exact zero counts as positive, so a curve passing through zero right at a sample is
        // bracketed on one side of that sample and not on both.
        if ((fa < 0.0) != (fb < 0.0)) {
            double x0 = a, x1 = b;
            const bool rising = fa < 0.0;
            for (int s = 0; s < bisection_steps; ++s) {
                const double m = 0.5 * (x0 + x1);
                // x0 keeps the sign found at a and x1 the sign found at b, for rising and falling
                // curves alike, so the crossing stays between them.
                if ((f(m) < 0.0) == rising)
                    x0 = m;
                else
                    x1 = m;
            }
            out.push_back(0.5 * (x0 + x1));
        }
        a = b;
        fa = fb;
    }
}

// The energies in (lo, hi) at which the lower end of the struck nucleon's
// energies switches between the kinematic limit and the Pauli bound
// (rfg::FermiGas::e_low = max(e_kinematic, e_pauli)): d2sigma/dT dcos has a
// kink there, at fixed (T, cos), which a Gauss-Legendre rule must not
// straddle.
void pauli_kinks(const rfg::FermiGas& gas, int isign, double t, double cos, double lo, double hi,
                 std::vector<double>& out) {
    const double m = gas.nucleon().ret_m_l();  // GeV, the charged lepton of d2sigma_dTdcos
    // Positive where the kinematic limit is the larger of the two bounds, negative where the Pauli
    // bound takes over; a zero is the kink looked for.
    auto f = [&](double e) {
        const qekit::MuonKinematics k = qekit::muon_kinematics(e, t, cos, m);
        return gas.e_kinematic(k.Q2, k.omega, isign) - gas.e_pauli(k.omega, isign);
    };
    double a = lo, fa = f(lo);
    for (int s = 1; s <= cos_samples; ++s) {
        const double b = lo + (hi - lo) * s / cos_samples, fb = f(b);
        // The same bracketing and bisection as in crossings(), here in neutrino energy at fixed T
        // and angle.
        if ((fa < 0.0) != (fb < 0.0)) {
            double x0 = a, x1 = b;
            const bool rising = fa < 0.0;
            for (int k = 0; k < bisection_steps; ++k) {
                const double x = 0.5 * (x0 + x1);
                if ((f(x) < 0.0) == rising)
                    x0 = x;
                else
                    x1 = x;
            }
            out.push_back(0.5 * (x0 + x1));
        }
        a = b;
        fa = fb;
    }
}

// The flux below e_max, linear on each segment (cut at e_max), and its integral.
std::vector<FluxSegment> flux_below(const Flux& flux, double e_max, double& total) {
    std::vector<FluxSegment> pieces;
    total = 0.0;
    for (const FluxSegment& s : flux.segments) {
        // A segment starting at or above e_max contributes nothing, neither to the pieces nor to
        // the total.
        if (!(s.e_lo < e_max)) continue;
        FluxSegment p = s;
        if (s.e_hi > e_max) {
            p.e_hi = e_max;
            // The density at the cut, by linear interpolation. A segment from 1 to 2 GeV falling
            // from 4 to 2 and cut at 1.5 GeV ends at 4 - 2 * 0.5 = 3, and adds 0.5 * (4 + 3) * 0.5
            // = 1.75 to the total.
            p.phi_hi = s.phi_lo + (s.phi_hi - s.phi_lo) * (e_max - s.e_lo) / (s.e_hi - s.e_lo);
        }
        // Drops segments of zero width, since the constructors divide by e_hi - e_lo when they
        // interpolate the flux at a node.
        if (!(p.e_lo < p.e_hi)) continue;
        total += 0.5 * (p.phi_lo + p.phi_hi) * (p.e_hi - p.e_lo);  // exact for linear phi
        pieces.push_back(p);
    }
    // The total becomes a divisor in the weight of each node. The negated comparison rejects a NaN
    // as well as zero.
    if (!(total > 0.0)) throw std::invalid_argument("the flux below the cells' E_max integrates to zero");
    return pieces;
}

// The quadratic a + b F + c F^2 (times the node's weight w) through the
// values f0, fp, fm at F = 0, F0, -F0.
void quadratic_through(double w, double F0, double f0, double fp, double fm, double& a, double& b, double& c) {
    // With F0 = 2 and values 1, 11 and 3 at 0, F0 and -F0: a = 1, b = 0.5 * 8 / 2 = 2 and c = (7 -
    // 1) / 4 = 1.5, and indeed 1 + 2 * 2 + 1.5 * 4 = 11. F0 must not be zero.
    a = w * f0;
    b = w * 0.5 * (fp - fm) / F0;
    c = w * (0.5 * (fp + fm) - f0) / (F0 * F0);
}

// sum over the nodes of each cell of a + b F_A(q2) + c F_A(q2)^2.
template <class FA>
std::vector<double> sum_quadratics(const std::vector<std::size_t>& end, const std::vector<double>& q2,
                                   const std::vector<double>& a, const std::vector<double>& b,
                                   const std::vector<double>& c, FA&& F_A) {
    std::vector<double> out(end.size(), 0.0);
    // n runs on from cell to cell and is not reset, because the nodes of all cells lie one after
    // the other. A cell without nodes has the same end as the one before it and gives 0.
    std::size_t n = 0;
    for (std::size_t i = 0; i < end.size(); ++i) {
        double sum = 0.0;
        for (; n < end[i]; ++n) {
            const double F = F_A(q2[n]);
            sum += a[n] + F * (b[n] + F * c[n]);
        }
        out[i] = sum;
    }
    return out;
}

}  // namespace

// Solves two-body scattering on a nucleon at rest for the neutrino energy, by equating Q2 = 2 M (E
// - E_mu) with Q2 = 2 E (E_mu - p_mu cos) - m^2, where the nucleon has the same mass M before and
// after.
double two_body_e_nu(double T, double cos_theta, double m, double M) {
    const double E_mu = T + m, p_mu = std::sqrt(T * (T + 2.0 * m));
    const double d = M - E_mu + p_mu * cos_theta;
    // No finite energy gives this muon. Infinity suits the caller: as a lower limit it leaves an
    // empty range, and as an upper limit it is cut to e_max.
    if (!(d > 0.0)) return std::numeric_limits<double>::infinity();
    return (M * E_mu - 0.5 * m * m) / d;
}

FreeNucleonCells::FreeNucleonCells(const Elastic& nucleon, int isign, const CellTable& cells, const Flux& flux,
                                   double e_max, int n_cos, int n_e)
    : nucleon_(&nucleon), isign_(isign) {
    double total = 0.0;
    const std::vector<FluxSegment> pieces = flux_below(flux, e_max, total);
    const double M = qekit::m_P, m = nucleon.ret_m_l();
    const auto& gl_cos = qekit::numerics::gauss_legendre(n_cos);
    const auto& gl_e = qekit::numerics::gauss_legendre(n_e);
    std::vector<double> edges{e_max};
    for (const FluxSegment& p : pieces) edges.insert(edges.end(), {p.e_lo, p.e_hi});
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double c_lo = cells.cos_lo[i], c_hi = cells.cos_hi[i];
        const double t_lo = cells.t_lo[i], t_hi = cells.t_hi[i];
        const double factor = 1.0 / (total * (t_hi - t_lo) * (c_hi - c_lo));
        // The angles at which E(T, cos) = e, for T = T_lo, T_hi and every edge e:
        // cos = ((M E_mu - m^2/2)/e - M + E_mu) / p_mu; where the cone's edge
        // of an edge energy lies; and where the cone's edge carries T_lo or T_hi.
        std::vector<double> cuts{c_lo, c_hi}, cone_cuts;
        for (double t : {t_lo, t_hi}) {
            const double E_mu = t + m, p_mu = std::sqrt(t * (t + 2.0 * m));
            for (double e : edges) {
                if (!(e > 0.0) || !(p_mu > 0.0)) continue;
                const double c = ((M * E_mu - 0.5 * m * m) / e - M + E_mu) / p_mu;
                if (c > c_lo && c < c_hi) cuts.push_back(c);
            }
            const qekit::FreeConeEdge at_t = qekit::free_cone_edge_at_T(nucleon, t);
            if (at_t.e_nu < e_max && at_t.cos > c_lo && at_t.cos < c_hi) cone_cuts.push_back(at_t.cos);
        }
        for (double e : edges)
            if (e > nucleon.e_min()) {
                const double c = qekit::free_cone_cos(nucleon, e);
                if (c > c_lo && c < c_hi) cone_cuts.push_back(c);
            }
        cuts.insert(cuts.end(), cone_cuts.begin(), cone_cuts.end());
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            const double ca = cuts[k], cb = cuts[k + 1];
            if (!(ca < cb)) continue;
            for (int ic = 0; ic < n_cos; ++ic) {
                const auto nc = gl_cos.node(ca, cb, ic);
                // E(T, cos) falls to its least, the cone's edge at this angle,
                // at T_edge and rises beyond: T above T_edge is the faster
                // muon, below it the slower, each one-to-one with E.
                const qekit::FreeConeEdge edge = qekit::free_cone_edge(nucleon, nc.x);
                std::vector<double> t_ends{t_lo, t_hi};
                if (edge.e_nu < e_max && edge.T > t_lo && edge.T < t_hi) t_ends.insert(t_ends.begin() + 1, edge.T);
                for (std::size_t jt = 0; jt + 1 < t_ends.size(); ++jt) {
                    const double ta = t_ends[jt], tb = t_ends[jt + 1];
                    const int muon = (edge.e_nu < e_max && tb <= edge.T) ? 1 : 0;
                    const double e_ta = two_body_e_nu(ta, nc.x, m, M), e_tb = two_body_e_nu(tb, nc.x, m, M);
                    const double e_a = std::min(e_ta, e_tb), e_b = std::min(std::max(e_ta, e_tb), e_max);
                    // The density goes as (E - E_edge)^(-1/2) from the edge's
                    // energy (both muons' T as sqrt(E - E_edge)): in E = E_edge + u^2,
                    // dE = 2u du, it is smooth, on energies that start at the edge
                    // or nearer to it than their own length.
                    const bool singular = edge.e_nu < e_max && e_a - edge.e_nu < e_b - e_a;
                    for (const FluxSegment& p : pieces) {
                        const double a = std::max(e_a, p.e_lo), b = std::min(e_b, p.e_hi);
                        if (!(a < b)) continue;
                        const double u_a = singular ? std::sqrt(std::max(a - edge.e_nu, 0.0)) : a;
                        const double u_b = singular ? std::sqrt(std::max(b - edge.e_nu, 0.0)) : b;
                        for (int ie = 0; ie < n_e; ++ie) {
                            const auto nu = gl_e.node(u_a, u_b, ie);
                            const double e = singular ? edge.e_nu + nu.x * nu.x : nu.x;
                            const double w = singular ? nu.w * 2.0 * nu.x : nu.w;
                            const double phi = p.phi_lo + (p.phi_hi - p.phi_lo) * (e - p.e_lo) / (p.e_hi - p.e_lo);
                            e_.push_back(e);
                            c_.push_back(nc.x);
                            muon_.push_back(muon);
                            w_.push_back(factor * nc.w * w * phi);
                        }
                    }
                }
            }
        }
        end_.push_back(e_.size());
    }
}

void FreeNucleonCells::prepare_axial() {
    Elastic n = *nucleon_;
    const double g_A = n.ret_g_A_con();
    const std::size_t count = e_.size();
    q2_.resize(count);
    std::vector<double> f[3];
    const double scale[3] = {0.0, 1.0, -1.0};
    for (int k = 0; k < 3; ++k) {
        n.set_g_A_con(scale[k] * g_A);
        f[k].resize(count);
        for (std::size_t j = 0; j < count; ++j) f[k][j] = qekit::free_dsigma_dcos_of(n, c_[j], isign_, e_[j], muon_[j]);
    }
    a_.resize(count);
    b_.resize(count);
    c2_.resize(count);
    const double M = qekit::m_P, m = nucleon_->ret_m_l();
    for (std::size_t j = 0; j < count; ++j) {
        // Two-body: Q2 = 2 M (E - E_mu) with the node's muon.
        const qekit::FreeMuons muons = qekit::free_muons(*nucleon_, c_[j], e_[j]);
        const double T = muon_[j] < muons.count ? muons.T[muon_[j]] : 0.0;
        q2_[j] = -2.0 * M * (e_[j] - T - m);
        quadratic_through(w_[j], nucleon_->F_A(q2_[j]), f[0][j], f[1][j], f[2][j], a_[j], b_[j], c2_[j]);
    }
}

std::vector<double> FreeNucleonCells::evaluate() const {
    if (!a_.empty()) return sum_quadratics(end_, q2_, a_, b_, c2_, [this](double q2) { return nucleon_->F_A(q2); });
    std::vector<double> out(end_.size(), 0.0);
    std::size_t n = 0;
    for (std::size_t i = 0; i < end_.size(); ++i) {
        double sum = 0.0;
        for (; n < end_[i]; ++n) sum += w_[n] * qekit::free_dsigma_dcos_of(*nucleon_, c_[n], isign_, e_[n], muon_[n]);
        out[i] = sum;
    }
    return out;
}

namespace {

// The nodes of one cell (E, T, cos, weight), in the order of the rules.
struct CellNodes {
    std::vector<double> e, t, c, w;
    void clear() {
        e.clear();
        t.clear();
        c.clear();
        w.clear();
    }
};

// What every cell's nodes are built from.
struct CellSetup {
    const rfg::FermiGas* gas;
    int isign;
    double e_max;
    CellRule rule;
    std::vector<FluxSegment> pieces;  // the flux below e_max
    double total;                     // its integral
};

CellSetup cell_setup(const rfg::FermiGas& gas, int isign, const Flux& flux, double e_max, CellRule rule) {
    CellSetup s{&gas, isign, e_max, rule, {}, 0.0};
    s.pieces = flux_below(flux, e_max, s.total);
    return s;
}

// The nodes and weights of cell i (appended to `out`), as described in
// FermiGasCells.h.
void build_cell(const CellSetup& s, const CellTable& cells, std::size_t i, CellNodes& out) {
    const rfg::FermiGas& gas = *s.gas;
    const int isign = s.isign;
    const double e_max = s.e_max;
    const auto& gl_cos = qekit::numerics::gauss_legendre(s.rule.n_cos);
    const auto& gl_t = qekit::numerics::gauss_legendre(s.rule.n_t);
    const auto& gl_e = qekit::numerics::gauss_legendre(s.rule.n_e);
    const double c_lo = cells.cos_lo[i], c_hi = cells.cos_hi[i];
    const double t_lo = cells.t_lo[i], t_hi = cells.t_hi[i];
    const double factor = 1.0 / (s.total * (t_hi - t_lo) * (c_hi - c_lo));
    std::vector<double> cuts{c_lo, c_hi};
    for (bool upper : {false, true})
        for (double level : {t_lo, t_hi}) crossings(gas, isign, e_max, upper, level, c_lo, c_hi, cuts);
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> ends;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        if (!(cuts[k] < cuts[k + 1])) continue;
        for (int ic = 0; ic < s.rule.n_cos; ++ic) {
            const auto nc = gl_cos.node(cuts[k], cuts[k + 1], ic);
            const double top = std::min(t_hi, t_at_e_max(gas, nc.x, isign, e_max, true));
            if (!(top > t_lo)) continue;
            const double cut = t_at_e_max(gas, nc.x, isign, e_max, false);
            std::vector<double> t_ends{t_lo, top};
            if (cut > t_lo && cut < top) t_ends.insert(t_ends.begin() + 1, cut);
            for (std::size_t jt = 0; jt + 1 < t_ends.size(); ++jt)
                for (int it = 0; it < s.rule.n_t; ++it) {
                    const auto nt = gl_t.node(t_ends[jt], t_ends[jt + 1], it);
                    for (const rfg::Interval& r : qekit::allowed_e_nu(gas, nt.x, nc.x, isign, e_max)) {
                        ends.assign({r.lo, r.hi});
                        pauli_kinks(gas, isign, nt.x, nc.x, r.lo, r.hi, ends);
                        std::sort(ends.begin(), ends.end());
                        for (std::size_t j = 0; j + 1 < ends.size(); ++j)
                            for (const FluxSegment& p : s.pieces) {
                                const double a = std::max(ends[j], p.e_lo), b = std::min(ends[j + 1], p.e_hi);
                                if (!(a < b)) continue;
                                for (int ie = 0; ie < s.rule.n_e; ++ie) {
                                    const auto ne = gl_e.node(a, b, ie);
                                    const double phi =
                                        p.phi_lo + (p.phi_hi - p.phi_lo) * (ne.x - p.e_lo) / (p.e_hi - p.e_lo);
                                    out.e.push_back(ne.x);
                                    out.t.push_back(nt.x);
                                    out.c.push_back(nc.x);
                                    out.w.push_back(factor * nc.w * nt.w * ne.w * phi);
                                }
                            }
                    }
                }
        }
    }
}

// job(worker, i) for every cell i on `threads` threads (an exception of a
// job is thrown again by parallel_for, that of the lowest cell).
void for_each_cell(std::size_t count, int threads, const std::function<void(int, std::size_t)>& job,
                   compute::Progress* progress = nullptr, const std::string& stage = "cells") {
    compute::parallel_for(
        static_cast<long>(count), std::max(1, threads),
        [&](int worker, long i) { job(worker, static_cast<std::size_t>(i)); }, progress, stage);
}

}  // namespace

FermiGasCells::FermiGasCells(const rfg::FermiGas& gas, int isign, const CellTable& cells, const Flux& flux,
                             double e_max, CellRule rule, compute::Progress* progress, int threads)
    : gas_(&gas), isign_(isign), threads_(std::max(1, threads)), cells_(cells.size()) {
    const CellSetup setup = cell_setup(gas, isign, flux, e_max, rule);
    for_each_cell(
        cells.size(), threads_,
        [&](int, std::size_t i) {
            CellNodes n;
            build_cell(setup, cells, i, n);
            Cell& c = cells_[i];
            c.e = std::move(n.e);
            c.t = std::move(n.t);
            c.c = std::move(n.c);
            c.w = std::move(n.w);
        },
        progress, "cell nodes");
}

std::size_t FermiGasCells::nodes() const {
    std::size_t n = 0;
    for (const Cell& c : cells_) n += c.e.size();
    return n;
}

void FermiGasCells::prepare_axial() {
    for_each_cell(cells_.size(), threads_, [&](int, std::size_t i) {
        Cell& c = cells_[i];
        const std::size_t count = c.e.size();
        c.q2.resize(count);
        c.a.resize(count);
        c.b.resize(count);
        c.c2.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            const rfg::AxialQuadratic q = gas_->d2sigma_dTdcos_in_F_A(c.t[j], c.c[j], isign_, c.e[j]);
            c.q2[j] = -q.Q2;
            c.a[j] = c.w[j] * q.a;
            c.b[j] = c.w[j] * q.b;
            c.c2[j] = c.w[j] * q.c;
        }
    });
    prepared_ = true;
}

std::vector<double> FermiGasCells::evaluate() const {
    std::vector<double> out(cells_.size(), 0.0);
    const Elastic& nucleon = gas_->nucleon();
    const bool dipole = nucleon.axial_is_dipole();
    const double m_A = nucleon.ret_m_A(), g_A = nucleon.ret_g_A_con();
    for_each_cell(cells_.size(), threads_, [&](int, std::size_t i) {
        const Cell& c = cells_[i];
        double sum = 0.0;
        if (prepared_ && dipole) {
            // The dipole written out: the same doubles as through F_A.
            for (std::size_t n = 0; n < c.e.size(); ++n) {
                const double F = Elastic::dipole_axial(c.q2[n], m_A, g_A);
                sum += c.a[n] + F * (c.b[n] + F * c.c2[n]);
            }
        } else if (prepared_) {
            for (std::size_t n = 0; n < c.e.size(); ++n) {
                const double F = nucleon.F_A(c.q2[n]);
                sum += c.a[n] + F * (c.b[n] + F * c.c2[n]);
            }
        } else {
            for (std::size_t n = 0; n < c.e.size(); ++n)
                sum += c.w[n] * qekit::d2sigma_dTdcos(*gas_, c.t[n], c.c[n], isign_, c.e[n]);
        }
        out[i] = sum;
    });
    return out;
}

std::vector<std::vector<double>> fermi_gas_cells_axial(const rfg::FermiGas& gas, int isign, const CellTable& cells,
                                                       const Flux& flux, double e_max,
                                                       const std::vector<Elastic>& axial, CellRule rule, int threads) {
    const CellSetup setup = cell_setup(gas, isign, flux, e_max, rule);
    const int n_threads = std::max(1, threads);
    std::vector<std::vector<double>> out(axial.size(), std::vector<double>(cells.size(), 0.0));
    // Per worker: the cell's nodes and their quadratics, reused cell after cell.
    struct Buffer {
        CellNodes nodes;
        std::vector<rfg::AxialQuadratic> q;
        std::vector<double> sums;
    };
    bool dipoles = true;
    std::vector<double> m_A, g_A;
    for (const Elastic& a : axial) {
        dipoles &= a.axial_is_dipole();
        m_A.push_back(a.ret_m_A());
        g_A.push_back(a.ret_g_A_con());
    }
    std::vector<Buffer> buffers(static_cast<std::size_t>(n_threads));
    for_each_cell(cells.size(), n_threads, [&](int worker, std::size_t i) {
        Buffer& buf = buffers[static_cast<std::size_t>(worker)];
        buf.nodes.clear();
        build_cell(setup, cells, i, buf.nodes);
        const std::size_t count = buf.nodes.e.size();
        buf.q.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            rfg::AxialQuadratic q = gas.d2sigma_dTdcos_in_F_A(buf.nodes.t[j], buf.nodes.c[j], isign, buf.nodes.e[j]);
            const double w = buf.nodes.w[j];
            q.a *= w;
            q.b *= w;
            q.c *= w;
            buf.q[j] = q;
        }
        if (dipoles) {
            // Every node once, each mass's dipole written out (the same
            // doubles as through Elastic::F_A, summed node by node as below).
            std::vector<double>& sums = buf.sums;
            sums.assign(axial.size(), 0.0);
            for (std::size_t j = 0; j < count; ++j) {
                const rfg::AxialQuadratic& q = buf.q[j];
                for (std::size_t k = 0; k < axial.size(); ++k)
                    sums[k] += q.at(Elastic::dipole_axial(-q.Q2, m_A[k], g_A[k]));
            }
            for (std::size_t k = 0; k < axial.size(); ++k) out[k][i] = sums[k];
            return;
        }
        for (std::size_t k = 0; k < axial.size(); ++k) {
            double sum = 0.0;
            for (std::size_t j = 0; j < count; ++j) sum += buf.q[j].at(axial[k].F_A(-buf.q[j].Q2));
            out[k][i] = sum;
        }
    });
    return out;
}

}  // namespace confront
