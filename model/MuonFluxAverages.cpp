// MuonFluxAverages.cpp: averages over a neutrino flux, piecewise linear in
// energy, of a cross-section in the muon's variables: of any f(E) split at
// its breaks, of the free nucleon's dsigma/dcos (from the cone's edge in
// u = sqrt(E - E_edge)) and of the Fermi gas's d2sigma/dT dcos.  GeV;
// the averages carry the units of the cross-section averaged.
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "MuonInternal.h"
#include "RfgInternal.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/numerics/Gsl.h"
#include "qekit/numerics/Quadrature.h"

namespace qekit {

using rfg::Integral;
using rfg::Interval;

namespace {

// <f> = int phi f dE / int phi dE over the pieces of the flux below e_max,
// phi linear in each piece (its weight the trapezoid): add_piece(lo, hi,
// phi, num) adds the integral of phi f over [lo, hi] of one piece to num.
using PieceIntegral =
    std::function<void(double lo, double hi, const std::function<double(double)>& phi, Integral& num)>;
Integral flux_weighted(const std::vector<FluxPiece>& flux, double e_max, const PieceIntegral& add_piece) {
    double total = 0.0;
    Integral num;
    for (const detail::FluxSegment& s : detail::flux_below(flux, e_max, total)) {
        const std::function<double(double)> phi = [&](double E) { return s.phi(E); };
        add_piece(s.lo, s.hi, phi, num);
    }
    num.value /= total;
    num.abserr /= total;
    return num;
}

void add_part(Integral& num, const Integral& part) {
    num.value += part.value;
    num.abserr += part.abserr;
    if (part.status != 0) num.status = part.status;
}

}  // namespace

namespace detail {

std::vector<FluxSegment> flux_below(const std::vector<FluxPiece>& flux, double e_max, double& total) {
    std::vector<FluxSegment> out;
    total = 0.0;
    for (const FluxPiece& s : flux) {
        const double hi = std::min(s.e_hi, e_max);
        if (!(hi > s.e_lo)) continue;
        const double slope = (s.e_hi > s.e_lo) ? (s.phi_hi - s.phi_lo) / (s.e_hi - s.e_lo) : 0.0;
        const FluxSegment segment{s.e_lo, hi, s.phi_lo, slope};
        total += 0.5 * (s.phi_lo + segment.phi(hi)) * (hi - s.e_lo);
        out.push_back(segment);
    }
    if (!(total > 0.0)) throw std::invalid_argument("the flux has no weight below the highest energy");
    return out;
}

}  // namespace detail

Integral flux_average(const std::vector<FluxPiece>& flux, double e_max, const std::function<double(double)>& f,
                      const std::vector<double>& breaks, double rtol) {
    return flux_weighted(
        flux, e_max, [&](double lo, double hi, const std::function<double(double)>& phi, Integral& num) {
            std::vector<double> cuts{lo};
            for (double b : breaks)
                if (b > lo && b < hi) cuts.push_back(b);
            std::sort(cuts.begin(), cuts.end());
            cuts.push_back(hi);
            for (size_t i = 0; i + 1 < cuts.size(); ++i)
                add_part(num,
                         rfg::detail::adaptive([&](double E) { return phi(E) * f(E); }, cuts[i], cuts[i + 1], rtol));
        });
}

// Above E_edge (the energy whose cone's edge is at this angle) both muons'
// dsigma/dcos go as (E - E_edge)^(-1/2): a segment starting there is done
// in u = sqrt(E - E_edge) (numerics::integrate_from_root_edge).
Integral free_flux_averaged_dsigma_dcos(const Elastic& nucleon, const std::vector<FluxPiece>& flux, double e_max,
                                        double cos_theta, int isign, double rtol) {
    auto f = [&](double E) { return free_dsigma_dcos(nucleon, cos_theta, isign, E); };
    const double e_edge = free_cone_edge(nucleon, cos_theta).e_nu;
    return flux_weighted(
        flux, e_max, [&](double e_lo, double hi, const std::function<double(double)>& phi, Integral& num) {
            const double lo = std::max({e_lo, nucleon.e_min(), std::isfinite(e_edge) ? e_edge : 0.0});
            if (!(hi > lo)) return;
            auto phi_f = [&](double E) { return phi(E) * f(E); };
            if (lo == e_edge) {
                numerics::Workspace w(rfg::detail::gas_subintervals);
                const numerics::Integral r =
                    numerics::integrate_from_root_edge(phi_f, e_edge, hi, rtol, numerics::KronrodRule::points21, w);
                add_part(num, {r.value, r.abserr, r.status});
            } else {
                add_part(num, rfg::detail::adaptive(phi_f, lo, hi, rtol));
            }
        });
}

Integral flux_averaged_d2sigma_dTdcos(const rfg::FermiGas& gas, const std::vector<FluxPiece>& flux, double e_max,
                                      double T, double cos_theta, int isign, double rtol) {
    const std::vector<Interval> support_E = allowed_e_nu(gas, T, cos_theta, isign, e_max);
    std::vector<double> breaks;
    for (const Interval& s : support_E) {
        breaks.push_back(s.lo);
        breaks.push_back(s.hi);
    }
    auto f = [&](double E) {
        for (const Interval& s : support_E)
            if (E >= s.lo && E <= s.hi) return d2sigma_dTdcos(gas, T, cos_theta, isign, E);
        return 0.0;
    };
    return flux_average(flux, e_max, f, breaks, rtol);
}

}  // namespace qekit
