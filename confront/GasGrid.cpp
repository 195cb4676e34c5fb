#include "qekit/confront/GasGrid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "qekit/compute/Parallel.h"
#include "qekit/confront/CellPredict.h"
#include "qekit/confront/FermiGasCells.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/model/Rfg.h"
#include "qekit/numerics/Chebyshev.h"
#include "qekit/numerics/Solve.h"

namespace confront {

namespace {

using compute::ModelConfig;
using qekit::numerics::ChebyshevAxis;
using qekit::numerics::PiecewiseChebyshev;

// The widest piece and the points per piece of each gas parameter, and of
// m_A.  Where the predictions are smooth, 7 points on pieces of kappa 0.025
// and p_F 0.05 GeV, 9 on pieces of E_B 0.025 GeV, interpolate MiniBooNE's
// cells and Q2_QE bins within ~1e-4 relative, ~1e-4 of a bin's error: the
// rules' own noise, as the nodes move with the parameters (measured against
// predictions computed at kappa 0.99-1.19).  A piece whose check misses by
// more than check_tolerance of a bin's error (each cell's own onset of
// blocking, at kappa between 0.966 and 1, is a kink inside a piece) is
// halved, down to a sixteenth.  m_A spans 0.2-5 GeV in one piece of 21
// points in ln m_A: the dipole's poles at m_A^2 = -Q2 lie pi/2 off the real
// axis of ln m_A, and the cells' interpolation error measured at 13 masses
// is 1e-5 relative, 7e-6 of a cell's error (5e-3 with 13 points, 3e-7 with
// 25).
struct AxisRule {
    const char* name;
    double widest;
    int nodes;
};
// The transverse enhancement is smooth in its A (linear in G_M^2) and B.
constexpr AxisRule gas_axes[] = {
    {"p_F", 0.05, 7}, {"E_B", 0.025, 9}, {"kappa", 0.025, 7}, {"tem_A", 5.0, 7}, {"tem_B", 0.5, 7}};
constexpr double halvings = 16.0;  // the narrowest piece: widest / halvings
constexpr int m_A_nodes = 21;
constexpr double check_tolerance = 2e-3;  // of a bin's error

// A gas parameter of the fit: its name, place and axis.
struct FreeGas {
    const char* name;
    std::size_t place;
    double configured;  // held at this where the fit passes no value
    ChebyshevAxis axis;
};

double& member(rfg::Parameters& p, const std::string& name) {
    return name == "p_F"     ? p.p_F
           : name == "E_B"   ? p.E_B
           : name == "kappa" ? p.kappa
           : name == "tem_A" ? p.tem.A
                             : p.tem.B;
}

// Where the onset gap of the configured gas changes sign as one parameter
// moves over its range (the others held): bracketed on 64 samples, then
// Brent's root to 1e-13.
std::vector<double> onsets(const rfg::Parameters& configured, const std::string& name, double lo, double hi,
                           int isign) {
    auto gap = [&](double v) {
        rfg::Parameters p = configured;
        member(p, name) = v;
        return rfg::pauli_onset_gap(p, isign);
    };
    std::vector<double> out;
    constexpr int samples = 64;
    for (int k = 0; k < samples; ++k) {
        const double a = lo + (hi - lo) * k / samples, b = lo + (hi - lo) * (k + 1) / samples;
        if ((gap(a) < 0.0) == (gap(b) < 0.0)) continue;
        const qekit::numerics::Root r = qekit::numerics::brent_root(gap, a, b, {1e-13, 0.0, 200});
        out.push_back(r.status == 0 ? r.root : 0.5 * (a + b));
    }
    return out;
}

std::vector<FreeGas> free_gas(const ModelConfig& config, const GasIndex& index) {
    std::vector<FreeGas> out;
    for (const AxisRule& rule : gas_axes) {
        const std::string name = rule.name;
        const Place place = name == "p_F"     ? index.p_F
                            : name == "E_B"   ? index.E_B
                            : name == "kappa" ? index.kappa
                            : name == "tem_A" ? index.tem_A
                                              : index.tem_B;
        if (!place) continue;
        const FreeChoice* choice = find_free_choice(name);
        ChebyshevAxis axis;
        axis.lo = choice->lo;
        axis.hi = choice->hi;
        axis.kinks = onsets(config.gas, name, axis.lo, axis.hi, config.isign);
        axis.widest = rule.widest;
        axis.narrowest = rule.widest / halvings;
        axis.nodes = rule.nodes;
        rfg::Parameters p = config.gas;
        out.push_back({rule.name, *place, member(p, name), axis});
    }
    return out;
}

std::string number(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", x);
    return buffer;
}

std::string describe(const std::vector<FreeGas>& gas, const ChebyshevAxis* m_A) {
    std::string s = "predictions tabulated in ";
    for (std::size_t k = 0; k < gas.size(); ++k) {
        const FreeGas& g = gas[k];
        const FreeChoice* choice = find_free_choice(g.name);
        const std::string unit = *choice->unit ? std::string(" ") + choice->unit : "";
        s += (k ? ", " : "") + std::string(g.name) + " (" + number(g.axis.lo) + " to " + number(g.axis.hi) + unit +
             ": pieces of at most " + number(g.axis.widest) + unit;
        for (double kink : g.axis.kinks)
            if (kink > g.axis.lo && kink < g.axis.hi) s += ", cut at " + number(kink) + " where Pauli blocking sets in";
        s += "; " + std::to_string(g.axis.nodes) + " Chebyshev-Lobatto points each, halved down to " +
             number(g.axis.narrowest) + unit + " where a check finds more than " + number(check_tolerance) +
             " of a bin's error)";
    }
    if (m_A)
        s += " and m_A (" + number(m_A->lo) + " to " + number(m_A->hi) + " GeV: " + std::to_string(m_A->nodes) +
             " points in ln m_A)";
    return s + ", built where the fit goes and interpolated";
}

// The source's values at each gas point: one set-up per point, every m_A
// node swept; the points shared out over threads (an exception of a point
// is thrown again by parallel_for, that of the lowest).
template <class PerPoint>
std::vector<std::vector<std::vector<double>>> in_parallel(const std::vector<std::vector<double>>& points, int threads,
                                                          PerPoint&& per_point) {
    std::vector<std::vector<std::vector<double>>> out(points.size());
    compute::parallel_for(static_cast<long>(points.size()), std::max(1, threads), [&](int, long k) {
        out[static_cast<std::size_t>(k)] = per_point(points[static_cast<std::size_t>(k)]);
    });
    return out;
}

// A check of a box: accepted when the interpolant is within check_tolerance
// of every bin's error of the prediction computed at the check point (at
// every m_A node); then, or when the box cannot be split any more, its
// deviations go into the summary.
bool record_check(GasGridSummary& summary, const std::vector<double>& errors,
                  const std::vector<std::vector<double>>& interpolated,
                  const std::vector<std::vector<double>>& computed, bool last) {
    double relative = 0.0, in_errors = 0.0;
    for (std::size_t k = 0; k < computed.size(); ++k) {
        double largest = 0.0;
        for (double v : computed[k]) largest = std::max(largest, std::fabs(v));
        for (std::size_t i = 0; i < computed[k].size(); ++i) {
            const double d = std::fabs(interpolated[k][i] - computed[k][i]);
            if (std::fabs(computed[k][i]) > 1e-3 * largest)
                relative = std::max(relative, d / std::fabs(computed[k][i]));
            if (i < errors.size() && errors[i] > 0.0) in_errors = std::max(in_errors, d / errors[i]);
        }
    }
    const bool accepted = in_errors <= check_tolerance;
    if (!accepted && !last) {
        ++summary.refused;
        return false;
    }
    ++summary.checks;
    summary.worst_relative = std::max(summary.worst_relative, relative);
    summary.worst_in_errors = std::max(summary.worst_in_errors, in_errors);
    return true;
}

struct State {
    Elastic nucleon;
    std::unique_ptr<PiecewiseChebyshev> grid;
    std::unique_ptr<FreeNucleonCells> free;  // the free proton of a table per proton of CH2
    explicit State(const Elastic& e) : nucleon(e) {}
};

}  // namespace

ModelAt tabulated_gas_model(const ModelConfig& config, const Dataset& dataset, Place m_A_place,
                            const GasIndex& gas_index, const GasFitOptions& options) {
    const bool cells = dataset.info->variable == BinVariable::muon_cells;
    if (cells && dataset.cells.size() == 0) throw std::invalid_argument(dataset.info->name + ": no cells to fit");
    const std::vector<FreeGas> gas = free_gas(config, gas_index);
    if (gas.empty()) throw std::logic_error("tabulated_gas_model: no free parameter of the gas");
    std::unique_ptr<ChebyshevAxis> m_A_axis;
    if (m_A_place) {
        const FreeChoice* m_A = find_free_choice("m_A");
        m_A_axis = std::make_unique<ChebyshevAxis>();
        m_A_axis->lo = m_A->lo;
        m_A_axis->hi = m_A->hi;
        m_A_axis->widest = std::log(m_A->hi / m_A->lo);
        m_A_axis->nodes = m_A_nodes;
        m_A_axis->logarithmic = true;
    }
    auto summary = options.summary ? options.summary : std::make_shared<GasGridSummary>();
    summary->how = describe(gas, m_A_axis.get());

    // The Q2_QE folding's bins and flux (as fermi_gas_model).
    std::vector<double> edges;
    std::vector<rfg::FoldedQ2QE::FluxBin> flux;
    if (!cells) {
        const Binned& bins = dataset.data;
        if (bins.size() == 0) throw std::invalid_argument(dataset.info->name + ": no bins to fit");
        edges.push_back(bins.lo.front());
        for (std::size_t i = 0; i < bins.size(); ++i) {
            if (i > 0 && bins.lo[i] != bins.hi[i - 1])
                throw std::invalid_argument(dataset.info->name + ": the Fermi gas folding needs adjacent Q2_QE bins");
            edges.push_back(bins.hi[i]);
        }
        for (const FluxSegment& s : dataset.flux.segments)
            flux.push_back({s.e_lo, s.e_hi, 0.5 * (s.phi_lo + s.phi_hi) * (s.e_hi - s.e_lo)});
    }
    const ModelConfig c = config;
    const Dataset* d = &dataset;
    const int threads = options.threads;
    // One gas point: the gas there, its nodes, every m_A node (or the
    // configured m_A).
    auto at_point = [c, d, cells, edges, flux, gas](const std::vector<double>& y, const std::vector<double>& m_As) {
        rfg::Parameters p = c.gas;
        for (std::size_t k = 0; k < gas.size(); ++k) member(p, gas[k].name) = y[k];
        const Elastic nucleon = c.make_elastic();
        const rfg::FermiGas g(nucleon, p);
        std::vector<Elastic> axial;
        for (double m : m_As) {
            axial.push_back(nucleon);
            axial.back().set_m_A(m);
        }
        if (m_As.empty()) axial.push_back(nucleon);
        if (cells) return fermi_gas_cells_axial(g, c.isign, d->cells, d->flux, d->info->e_nu_max, axial);
        return rfg::FoldedQ2QE(g, flux, edges, c.isign).evaluate_axial(axial);
    };
    PiecewiseChebyshev::Source source = [at_point, threads, summary](const std::vector<std::vector<double>>& points,
                                                                     const std::vector<double>& m_As) {
        summary->points += points.size();
        return in_parallel(points, threads, [&](const std::vector<double>& y) { return at_point(y, m_As); });
    };
    std::vector<ChebyshevAxis> outer;
    for (const FreeGas& g : gas) outer.push_back(g.axis);
    auto state = std::make_shared<State>(config.make_elastic());
    state->grid = std::make_unique<PiecewiseChebyshev>(std::move(m_A_axis), outer, source);
    const std::vector<double> errors = cells ? dataset.cells.error : dataset.data.error;
    state->grid->set_check([summary, errors](const std::vector<std::vector<double>>& interpolated,
                                             const std::vector<std::vector<double>>& computed, bool last) {
        return record_check(*summary, errors, interpolated, computed, last);
    });
    // MiniBooNE's antineutrino table is per proton of CH2: the free proton
    // does not depend on the gas, and is computed at each m_A.
    if (cells && config.isign > 0) {
        state->free = std::make_unique<FreeNucleonCells>(state->nucleon, config.isign, dataset.cells, dataset.flux,
                                                         dataset.info->e_nu_max);
        state->free->prepare_axial();
    }
    const double m_A_configured = config.m_A;
    return [state, gas, m_A_place, m_A_configured](const std::vector<double>& values) {
        CrossSection xs;
        const double m_A = value_at(values, m_A_place, m_A_configured);
        std::vector<double> y;
        for (const FreeGas& g : gas) y.push_back(value_at(values, g.place, g.configured));
        xs.binned = [state, m_A, y](const Dataset&) {
            std::vector<double> bound = state->grid->at(m_A, y);
            if (!state->free) return bound;
            state->nucleon.set_m_A(m_A);
            return per_proton_of_ch2(bound, state->free->evaluate());
        };
        return xs;
    };
}

}  // namespace confront
