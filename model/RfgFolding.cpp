// RfgFolding.cpp: dsigma/dQ2_QE of the gas averaged over a neutrino flux.
#include <cmath>
#include <exception>
#include <stdexcept>

#include "RfgInternal.h"

namespace rfg {

using detail::gauss_legendre;
using detail::Rule;
using detail::sum_w;

// Does the costly kinematics once: each flux bin's energy nodes are expanded into Q2 nodes whose
// coefficients already carry flux and quadrature weight, so the evaluate methods only need nucleon
// responses. Only the gas's address is kept, so the gas must outlive this object.
FoldedQ2QE::FoldedQ2QE(const FermiGas& g, const std::vector<FluxBin>& flux, const std::vector<double>& e, int isign,
                       double E_B_reco, int energy_points, const ParallelFor& parallel)
    : gas(&g), edges(e) {
    if (edges.size() < 2) throw std::invalid_argument("Q2_QE bins need at least two edges");
    // Written as a negated comparison so that NaN edges fail along with equal or descending ones.
    for (size_t i = 0; i + 1 < edges.size(); ++i)
        if (!(edges[i + 1] > edges[i])) throw std::invalid_argument("Q2_QE bin edges must ascend");
    if (energy_points < 1) throw std::invalid_argument("at least one energy point per flux bin");
    const Rule ge = gauss_legendre(energy_points);
    for (const FluxBin& f : flux) {
        if (!std::isfinite(f.phi) || f.phi < 0.0 || !(f.e_hi > f.e_lo))
            throw std::invalid_argument("flux bins need e_lo < e_hi and a finite flux >= 0");
        phi_total += f.phi;
    }
    // The nodes of each flux bin, its energies' weights folded in.
    std::vector<std::vector<FermiGas::BinnedNode>> of_bin(flux.size());
    // Calls may run concurrently: each writes only to its own slot k, and an exception is parked
    // here rather than thrown through the caller's parallel loop.
    std::vector<std::exception_ptr> failed(flux.size());
    auto bin_nodes = [&](long k) {
        const FluxBin& f = flux[static_cast<size_t>(k)];
        if (f.phi == 0.0) return;
        try {
            for (size_t j = 0; j < ge.x.size(); ++j) {
                const double E = 0.5 * (f.e_lo + f.e_hi) + 0.5 * (f.e_hi - f.e_lo) * ge.x[j];
                // Gauss-Legendre weights sum to 2, so the half makes a bin's weights sum to phi:
                // phi counts as the bin's whole flux, not a density per GeV. With one point (x =
                // 0, w = 2) the midpoint energy gets weight phi.
                const double weight = 0.5 * ge.w[j] * f.phi;
                for (FermiGas::BinnedNode n : g.binned_nodes(edges, isign, E, E_B_reco)) {
                    for (double& c : n.c) c *= weight;
                    of_bin[static_cast<size_t>(k)].push_back(n);
                }
            }
        } catch (...) {
            failed[static_cast<size_t>(k)] = std::current_exception();
        }
    };
    const long count = static_cast<long>(flux.size());
    if (parallel)
        parallel(count, bin_nodes);
    else
        for (long k = 0; k < count; ++k) bin_nodes(k);
    // Joining in flux order, after all calls are done, keeps the node order and thus the rounding
    // of the sums independent of scheduling.
    for (size_t k = 0; k < flux.size(); ++k) {
        if (failed[k]) std::rethrow_exception(failed[k]);
        nodes.insert(nodes.end(), of_bin[k].begin(), of_bin[k].end());
    }
    if (!(phi_total > 0.0)) throw std::invalid_argument("the flux is zero");
}

std::vector<double> FoldedQ2QE::evaluate() const {
    const int nbins = static_cast<int>(edges.size()) - 1;
    std::vector<double> out(nbins, 0.0);
    // Responses are reused while consecutive nodes share a Q2; -1 is no physical Q2, so the first
    // node computes them.
    double last_Q2 = -1.0;
    Responses W{};
    for (const FermiGas::BinnedNode& n : nodes) {
        if (n.bin < 0 || n.bin >= nbins) continue;
        if (n.Q2 != last_Q2) {
            W = gas->nucleon_responses(n.Q2);
            last_Q2 = n.Q2;
        }
        out[n.bin] += sum_w(W, n.c);
    }
    // A bin sum of 6 with total flux 2 and width 0.5 gives 6 / (2 * 0.5) = 6.
    for (int b = 0; b < nbins; ++b) out[b] /= phi_total * (edges[b + 1] - edges[b]);
    return out;
}

// Nodes outside the edges count here too, and no bin width is divided out.
double FoldedQ2QE::evaluate_total() const {
    double total = 0.0;
    double last_Q2 = -1.0;
    Responses W{};
    for (const FermiGas::BinnedNode& n : nodes) {
        if (n.Q2 != last_Q2) {
            W = gas->nucleon_responses(n.Q2);
            last_Q2 = n.Q2;
        }
        total += sum_w(W, n.c);
    }
    return total / phi_total;
}

// The responses are quadratic in F_A, so one pass over the nodes serves every axial model.
std::vector<std::vector<double>> FoldedQ2QE::evaluate_axial(const std::vector<Elastic>& axial) const {
    const int nbins = static_cast<int>(edges.size()) - 1;
    std::vector<std::vector<double>> out(axial.size(), std::vector<double>(nbins, 0.0));
    std::vector<double> F(axial.size(), 0.0);
    double last_Q2 = -1.0;
    ResponsesInFA W{};
    for (const FermiGas::BinnedNode& n : nodes) {
        if (n.bin < 0 || n.bin >= nbins) continue;
        if (n.Q2 != last_Q2) {
            W = gas->nucleon_responses_in_F_A(n.Q2);
            // F_A takes the negative q2 = -Q2.
            for (std::size_t k = 0; k < axial.size(); ++k) F[k] = axial[k].F_A(-n.Q2);
            last_Q2 = n.Q2;
        }
        const double a = sum_w(W.constant, n.c), b = sum_w(W.linear, n.c), c = sum_w(W.square, n.c);
        // Horner form of a + b F + c F^2.
        for (std::size_t k = 0; k < axial.size(); ++k) out[k][n.bin] += a + F[k] * (b + F[k] * c);
    }
    for (std::vector<double>& o : out)
        for (int b = 0; b < nbins; ++b) o[b] /= phi_total * (edges[b + 1] - edges[b]);
    return out;
}

}  // namespace rfg
