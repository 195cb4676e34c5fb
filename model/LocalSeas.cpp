// LocalSeas.cpp: one local Fermi gas's sea per target, built on first use.
#include "qekit/model/LocalSeas.h"

#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace nucleus {

namespace {

rfg::LocalSea build(const Target& target) {
    // The shells of one species of A nucleons in the nucleus's shape: their
    // k is hbar c (3 pi^2 rho_A)^(1/3), 2^(1/3) times the isoscalar k of
    // rho_A/2 nucleons per spin-isospin pair of states.
    const double isoscalar = 1.0 / std::cbrt(2.0);
    rfg::LocalSea sea;
    for (const Shell& s : local_fermi_shells(target.density, target.Z + target.N)) {
        sea.k.push_back(s.k_F * isoscalar);
        sea.share.push_back(s.share);
    }
    return sea;
}

}  // namespace

const rfg::LocalSea& local_sea(const Target& target) {
    static std::mutex mutex;
    static std::map<std::string, rfg::LocalSea> seas;  // never erased: gases point into it
    const std::lock_guard<std::mutex> lock(mutex);
    auto at = seas.find(target.name);
    if (at == seas.end()) at = seas.emplace(target.name, build(target)).first;
    return at->second;
}

namespace {

constexpr double GeV_per_MeV = 1e-3;

rfg::SpectralSea build_spectral(const SpectralFunction& sf) {
    const SpectralFunction::Grid& g = sf.grid();
    rfg::SpectralSea sea;
    // The momentum grid: the centres, and the edges where the file's
    // interpolation holds the nearest centre's value.
    std::vector<double> p;
    if (g.p_min < g.p.front()) p.push_back(g.p_min);
    p.insert(p.end(), g.p.begin(), g.p.end());
    if (g.p_max > g.p.back()) p.push_back(g.p_max);
    for (double& x : p) x *= GeV_per_MeV;
    sea.p = p;
    const double dE = (g.E_max - g.E_min) / g.n_E * GeV_per_MeV;
    constexpr double per_MeV4_in_per_GeV4 = 1e12;
    for (int e = 0; e < g.n_E; ++e) {
        std::vector<double> level;
        bool any = false;
        if (g.p_min < g.p.front()) level.push_back(g.S[static_cast<std::size_t>(e)]);
        for (int i = 0; i < g.n_p; ++i) {
            level.push_back(g.S[static_cast<std::size_t>(i) * g.n_E + e]);
            any = any || level.back() > 0.0;
        }
        if (g.p_max > g.p.back()) level.push_back(level.back());
        if (!any) continue;  // an empty level scatters nothing
        sea.E.push_back(g.E[static_cast<std::size_t>(e)] * GeV_per_MeV);
        sea.dE.push_back(dE);
        for (double v : level) sea.S.push_back(v * per_MeV4_in_per_GeV4);
    }
    const double norm = rfg::spectral_norm(sea);
    for (double& v : sea.S) v /= norm;
    return sea;
}

bool same_grid(const SpectralFunction::Grid& a, const SpectralFunction::Grid& b) {
    return a.n_E == b.n_E && a.n_p == b.n_p && a.E_min == b.E_min && a.p_min == b.p_min && a.E_max == b.E_max &&
           a.p_max == b.p_max && a.p == b.p && a.E == b.E && a.S == b.S;
}

}  // namespace

const rfg::SpectralSea& spectral_sea(const SpectralFunction& sf) {
    static std::mutex mutex;
    // Never erased: gases point into it.  A grid read again is found again.
    static std::list<std::pair<SpectralFunction::Grid, rfg::SpectralSea>> seas;
    const std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [grid, sea] : seas)
        if (same_grid(grid, sf.grid())) return sea;
    seas.emplace_back(sf.grid(), build_spectral(sf));
    return seas.back().second;
}

}  // namespace nucleus
