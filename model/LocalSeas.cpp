// LocalSeas.cpp: one local Fermi gas's sea per target, built on first use.
#include "qekit/model/LocalSeas.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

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

}  // namespace nucleus
