/*
 * Builds the prediction functions that a fit of one dataset calls with trial parameter values,
 * together with the model settings, prior and derived quantities that go with them. A nucleus gets
 * a Fermi gas model, folded in Q2_QE or evaluated on muon cells; otherwise the free-nucleon model
 * is used. A directly computed gas model is a closure over shared state: called with the values it
 * returns a CrossSection, whose binned function sets m_A on the shared nucleon, rebuilds the gas
 * if its parameters moved, and then evaluates. Predictions of one such model therefore have to run
 * one after another.
 */
#include "qekit/confront/FermiGasFit.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Parallel.h"
#include "qekit/confront/CellPredict.h"
#include "qekit/confront/FermiGasCells.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/model/Rfg.h"

namespace confront {

using compute::ModelConfig;

// The dataset decides the nucleus, lepton mass and isign, so whatever the options hold for these
// is overwritten; the rest of the options passes through unchanged.
ModelConfig fit_config(const ModelConfig& options, const DatasetModel& dataset) {
    ModelConfig config = options;
    config.nuclear = dataset.nuclear;
    config.lepton = "mu";
    config.m_l = dataset.m_l;
    config.isign = dataset.isign;
    return config;
}

bool binned_in_q2qe(const DatasetInfo& info) { return info.variable == BinVariable::Q2QE; }

bool in_muon_cells(const DatasetInfo& info) { return info.variable == BinVariable::muon_cells; }

// An empty string means there is no mismatch: either the model has no bound nucleus, or the
// dataset is in one of the two binnings the gas can predict. Otherwise the text returned is the
// message for the user.
std::string fermi_gas_mismatch(const ModelConfig& config, const DatasetInfo& info) {
    if (!compute::capabilities_of(config).bound_nucleus || binned_in_q2qe(info) || in_muon_cells(info)) return {};
    std::string in_q2qe;
    for (const DatasetInfo& d : datasets())
        if (binned_in_q2qe(d)) in_q2qe += (in_q2qe.empty() ? "" : ", ") + d.name;
    return "the Fermi gas is compared in MiniBooNE's reconstructed Q2_QE (" + in_q2qe + "); " + info.name +
           " is binned in true Q2";
}

namespace {

// The nucleon, the gas over it and the folding over the gas, kept together:
// each points at the one before.
struct FoldedGas {
    // The order of declaration matters: members are destroyed in reverse, so the folding goes
    // before the gas it points at, and the gas before the nucleon.
    Elastic nucleon;
    std::unique_ptr<rfg::FermiGas> gas;
    std::unique_ptr<rfg::FoldedQ2QE> fold;
    explicit FoldedGas(const Elastic& e) : nucleon(e) {}
};

// The gas over its nucleon and the cells' nodes over the gas; for a table
// per proton of CH2 also the free proton (hydrogen) of the same form factors.
struct CellGas {
    Elastic nucleon;
    std::unique_ptr<rfg::FermiGas> gas;
    std::unique_ptr<FermiGasCells> cells;
    // Stays null unless isign > 0; the bound cells' result is then returned as it is.
    std::unique_ptr<FreeNucleonCells> free;  // the free proton of a table per proton of CH2
    explicit CellGas(const Elastic& e) : nucleon(e) {}
};

}  // namespace

// The configured value is handed to value_at as the fallback for each of the five numbers a fit
// can free. The masses, neutron_share and sea are not fit parameters here and keep their
// configured values.
rfg::Parameters gas_at(const rfg::Parameters& configured, const GasIndex& index, const std::vector<double>& values) {
    rfg::Parameters p = configured;
    p.p_F = value_at(values, index.p_F, p.p_F);
    p.E_B = value_at(values, index.E_B, p.E_B);
    p.kappa = value_at(values, index.kappa, p.kappa);
    p.tem.A = value_at(values, index.tem_A, p.tem.A);
    p.tem.B = value_at(values, index.tem_B, p.tem.B);
    return p;
}

// Exact equality is wanted, since the answer decides whether a built gas can be reused: the
// smallest step of the minimiser in p_F must count as a change. A NaN compares unequal even to
// itself and so forces a rebuild.
bool same_numbers(const rfg::Parameters& a, const rfg::Parameters& b) {
    return a.p_F == b.p_F && a.E_B == b.E_B && a.kappa == b.kappa && a.tem.A == b.tem.A && a.tem.B == b.tem.B &&
           a.M_n == b.M_n && a.M_p == b.M_p && a.neutron_share == b.neutron_share && a.sea == b.sea;
}

namespace {

bool any_gas_free(const GasIndex& index) { return index.any(); }

// The folding's flux bins shared out over `threads` threads (none: in turn).
rfg::FoldedQ2QE::ParallelFor on_threads(int threads) {
    if (threads <= 1) return nullptr;
    return [threads](long count, const std::function<void(long)>& job) {
        // parallel_for also passes a first integer argument, which the folding's job does not
        // take; only the index k is handed on.
        compute::parallel_for(count, threads, [&](int, long k) { job(k); });
    };
}

// The cell model with a gas parameter free: the nodes are rebuilt at each
// new (p_F, E_B, kappa) and evaluated in full (no quadratics in F_A, which
// would have to be rebuilt with them).
ModelAt fermi_gas_cell_model_free_gas(const ModelConfig& config, const Dataset& dataset, Place m_A_place,
                                      GasIndex gas_index, int threads) {
    struct State {
        Elastic nucleon;
        rfg::Parameters built;
        std::unique_ptr<rfg::FermiGas> gas;
        std::unique_ptr<FermiGasCells> cells;
        std::unique_ptr<FreeNucleonCells> free;
        explicit State(const Elastic& e) : nucleon(e) {}
    };
    auto state = std::make_shared<State>(config.make_elastic());
    // The free proton depends on the nucleon and the flux but not on the gas, so it is built once
    // and survives the rebuilds below.
    if (config.isign > 0)
        state->free = std::make_unique<FreeNucleonCells>(state->nucleon, config.isign, dataset.cells, dataset.flux,
                                                         dataset.info->e_nu_max);
    const ModelConfig c = config;
    return [state, c, m_A_place, gas_index, threads](const std::vector<double>& values) {
        CrossSection xs;
        const double m_A = value_at(values, m_A_place, c.m_A);
        const rfg::Parameters p = gas_at(c.gas, gas_index, values);
        xs.binned = [state, c, m_A, p, threads](const Dataset& d) {
            state->nucleon.set_m_A(m_A);
            // On the first call there are no cells, and built is not yet meaningful, so the null
            // test has to come first. Later calls rebuild only for a changed gas: going from m_A =
            // 1.0 to 1.1 at the same p_F, E_B and kappa reuses the nodes.
            if (!state->cells || !same_numbers(p, state->built)) {
                // The cells point at the gas, so they are released before the gas under them is
                // replaced.
                state->cells.reset();
                state->gas = std::make_unique<rfg::FermiGas>(state->nucleon, p);
                state->cells = std::make_unique<FermiGasCells>(*state->gas, c.isign, d.cells, d.flux, d.info->e_nu_max,
                                                               CellRule{}, nullptr, threads);
                // Recorded only after both constructions succeed. If one throws, cells is still
                // null and the next call builds again, whatever built holds.
                state->built = p;
            }
            std::vector<double> bound = state->cells->evaluate();
            if (!state->free) return bound;
            return per_proton_of_ch2(bound, state->free->evaluate());
        };
        return xs;
    };
}

ModelAt fermi_gas_cell_model(const ModelConfig& config, const Dataset& dataset, Place m_A_place, GasIndex gas_index,
                             int threads) {
    if (dataset.cells.size() == 0) throw std::invalid_argument(dataset.info->name + ": no cells to fit");
    if (any_gas_free(gas_index)) return fermi_gas_cell_model_free_gas(config, dataset, m_A_place, gas_index, threads);
    auto state = std::make_shared<CellGas>(config.make_elastic());
    state->gas = std::make_unique<rfg::FermiGas>(state->nucleon, config.gas);
    state->cells = std::make_unique<FermiGasCells>(*state->gas, config.isign, dataset.cells, dataset.flux,
                                                   dataset.info->e_nu_max, CellRule{}, nullptr, threads);
    // MiniBooNE's antineutrino table is per proton of CH2 (6 bound in carbon,
    // 2 free): the free proton has the same form factors as the gas's.
    if (config.isign > 0)
        state->free = std::make_unique<FreeNucleonCells>(state->nucleon, config.isign, dataset.cells, dataset.flux,
                                                         dataset.info->e_nu_max);
    // The fit varies m_A alone: every prediction through the quadratics in F_A.
    state->cells->prepare_axial();
    if (state->free) state->free->prepare_axial();
    const double m_A_configured = config.m_A;
    return [state, m_A_place, m_A_configured](const std::vector<double>& values) {
        CrossSection xs;
        const double m_A = value_at(values, m_A_place, m_A_configured);
        xs.binned = [state, m_A](const Dataset&) {
            // m_A is set when the prediction is run, not when the model is called, because another
            // prediction may have moved the shared nucleon in between. It must precede both
            // evaluate calls, which use this same nucleon.
            state->nucleon.set_m_A(m_A);
            std::vector<double> bound = state->cells->evaluate();
            if (!state->free) return bound;
            return per_proton_of_ch2(bound, state->free->evaluate());
        };
        return xs;
    };
}

}  // namespace

ModelAt fermi_gas_model(const ModelConfig& config, const Dataset& dataset, Place m_A_place, GasIndex gas_index,
                        const GasFitOptions& options) {
    // Tested before the binning, so a free gas parameter leads to the tabulated model for muon
    // cells and Q2_QE bins alike, unless options.direct asks for the gas to be rebuilt at each new
    // value.
    if (any_gas_free(gas_index) && !options.direct)
        return tabulated_gas_model(config, dataset, m_A_place, gas_index, options);
    if (in_muon_cells(*dataset.info))
        return fermi_gas_cell_model(config, dataset, m_A_place, gas_index, options.threads);
    const Binned& bins = dataset.data;
    // Must come before the edges are started, since front() of an empty vector is undefined.
    if (bins.size() == 0) throw std::invalid_argument(dataset.info->name + ": no bins to fit");
    // N adjacent bins become N + 1 edges: bins 0 to 0.1, 0.1 to 0.2 and 0.2 to 0.4 give 0, 0.1,
    // 0.2, 0.4.
    std::vector<double> edges{bins.lo.front()};
    for (std::size_t i = 0; i < bins.size(); ++i) {
        // A single list of edges cannot express a gap or an overlap, so each bin must start
        // exactly where the previous one ends; the comparison has no tolerance.
        if (i > 0 && bins.lo[i] != bins.hi[i - 1])
            throw std::invalid_argument(dataset.info->name + ": the Fermi gas folding needs adjacent Q2_QE bins");
        edges.push_back(bins.hi[i]);
    }
    // The flux as the content of each segment: the integral of its linear density.
    std::vector<rfg::FoldedQ2QE::FluxBin> flux;
    // For example, a segment from 0.5 to 0.7 with densities 2 and 4 at its ends contributes 0.5 *
    // (2 + 4) * 0.2 = 0.6.
    for (const FluxSegment& s : dataset.flux.segments)
        flux.push_back({s.e_lo, s.e_hi, 0.5 * (s.phi_lo + s.phi_hi) * (s.e_hi - s.e_lo)});
    auto state = std::make_shared<FoldedGas>(config.make_elastic());
    state->gas = std::make_unique<rfg::FermiGas>(state->nucleon, config.gas);
    const rfg::FoldedQ2QE::ParallelFor parallel = on_threads(options.threads);
    // E_B_miniboone is passed here and at the rebuild below alike, so fitting E_B changes the gas
    // but leaves this argument of the folding fixed.
    state->fold =
        std::make_unique<rfg::FoldedQ2QE>(*state->gas, flux, edges, config.isign, rfg::E_B_miniboone, 2, parallel);
    const double m_A_configured = config.m_A;
    const int isign = config.isign;
    const rfg::Parameters configured = config.gas;
    // The flux, edges and configured gas are captured by value, because the model outlives this
    // call and needs them again whenever the gas is rebuilt.
    return [state, m_A_place, m_A_configured, gas_index, configured, flux, edges, isign,
            parallel](const std::vector<double>& values) {
        CrossSection xs;
        const double m_A = value_at(values, m_A_place, m_A_configured);
        const rfg::Parameters p = gas_at(configured, gas_index, values);
        xs.binned = [state, m_A, p, flux, edges, isign, parallel](const Dataset&) {
            state->nucleon.set_m_A(m_A);
            // This refers into the current gas and dangles once that gas is replaced, so it may be
            // read only in the comparison that follows; the rebuild uses p.
            const rfg::Parameters& now = state->gas->parameters();
            if (!same_numbers(p, now)) {
                // The folding points at the gas: both anew at the fit's values.
                state->fold.reset();
                state->gas = std::make_unique<rfg::FermiGas>(state->nucleon, p);
                state->fold =
                    std::make_unique<rfg::FoldedQ2QE>(*state->gas, flux, edges, isign, rfg::E_B_miniboone, 2, parallel);
            }
            return state->fold->evaluate();
        };
        return xs;
    };
}

ModelAt dataset_fit_model(const ModelConfig& config, const Dataset& dataset, Place m_A_place, GasIndex gas_index,
                          const GasFitOptions& options) {
    // A nucleus is predicted as the Fermi gas predicts it: folded in Q2_QE,
    // or in cells of T_mu and cos(theta_mu) (fermi_gas_model).
    if (compute::capabilities_of(config).q2qe) return fermi_gas_model(config, dataset, m_A_place, gas_index, options);
    // The gas index and the gas options play no part for a free nucleon; m_A is the one fit
    // parameter passed on.
    return free_nucleon_at(config.make_elastic(), config.isign, m_A_place);
}

ZexpFitPrior zexp_fit_prior(const ModelConfig& model, Places a_places, double width, PriorScale scale) {
    const qekit::ZExpansionShape shape = model.zexp;
    const std::vector<double> fixed = model.zexp_a;
    const double g_A = model.g_A;
    ZexpFitPrior prior;
    prior.width = width;
    prior.scale = scale;
    prior.effective = zexp_prior_width(shape, g_A, fixed, width, scale);
    // The effective width is worked out once above and captured, so each call of the penalty only
    // places the trial coefficients over the fixed ones and evaluates the prior. Everything is
    // held by value and does not depend on the model staying alive.
    prior.penalty = [shape, fixed, g_A, effective = prior.effective, a_places](const std::vector<double>& values) {
        return zexp_prior(shape, g_A, values_at(values, a_places, fixed), effective);
    };
    return prior;
}

// The derived quantities are taken for a free nucleon with a muon and isign = -1, whatever nucleus
// or beam the fit used, while the model's other settings are kept.
ZexpDerived zexp_fit_derived(const ModelConfig& model, const Places& a_places, const std::vector<double>& best,
                             const std::vector<double>& covariance) {
    ModelConfig free = model;
    free.nuclear = "one";
    free.lepton = "mu";
    free.m_l = muon_mass;
    free.isign = -1;
    // The covariance is a flat list over all fit parameters, not just the coefficients, so the
    // number of parameters goes with it: three parameters mean nine numbers, and a_places tells
    // which rows belong to the coefficients.
    return zexp_derived(free.make_elastic(), values_at(best, a_places, model.zexp_a), a_places, covariance,
                        best.size());
}

}  // namespace confront
