// MuonGasIntegrals.cpp: the relativistic Fermi gas's d2sigma/dT dcos and its
// integrals over the allowed regions (MuonGasRegions.cpp): dsigma/dT,
// dsigma/dcos and the cross-section in a (T, cos theta) cell.  GeV, GeV^2;
// cross-sections per target nucleon, 1e-38 cm^2 (per GeV for dT).
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "MuonInternal.h"
#include "RfgInternal.h"
#include "qekit/model/MuonKinematics.h"

namespace qekit {

using rfg::Integral;
using rfg::Interval;

double d2sigma_dTdcos(const rfg::FermiGas& gas, double T, double cos_theta, int isign, double e_nu) {
    if (!(T >= 0.0) || !(std::fabs(cos_theta) <= 1.0) || !(e_nu > 0.0)) return 0.0;
    const double m = gas.nucleon().ret_m_l();
    const MuonKinematics k = muon_kinematics(e_nu, T, cos_theta, m);
    if (!(k.omega >= 0.0) || !(k.Q2 >= 0.0)) return 0.0;
    // At cos theta = +-1 the point lies on the lepton bound of omega_range
    // (its largest omega at that Q2); rounding may put it a few ulp beyond.
    double omega = k.omega;
    const double top = gas.omega_range(k.Q2, isign, e_nu).hi;
    if (omega > top && omega - top <= 1e-12 * e_nu) omega = top;
    const double d2 = gas.d2sigma_dQ2domega(k.Q2, omega, isign, e_nu);
    return d2 == 0.0 ? 0.0 : 2.0 * e_nu * k.p_mu * d2;
}

bool detail::by_levels(const rfg::FermiGas& gas) { return gas.spectral_levels() > 1; }

Integral detail::sum_over_levels(const rfg::FermiGas& gas, double rtol,
                                 const std::function<Integral(const rfg::FermiGas&)>& f) {
    std::vector<Integral> parts;
    for (std::size_t j = 0; j < gas.spectral_levels(); ++j) parts.push_back(f(gas.spectral_level(j)));
    return rfg::detail::sum_of_parts(parts, rtol);
}

std::vector<Interval> detail::cut_at_bends(const rfg::FermiGas& gas, int isign, double e_nu, bool over_cos,
                                           double fixed, const std::vector<Interval>& pieces) {
    if (gas.spectral_levels() == 0) return pieces;
    const double m = gas.nucleon().ret_m_l();
    auto at = [&](double x) {
        const MuonKinematics k = muon_kinematics(e_nu, over_cos ? fixed : x, over_cos ? x : fixed, m);
        return std::make_pair(k.Q2, k.omega);
    };
    std::vector<Interval> out;
    for (const Interval& s : pieces) {
        std::vector<double> xs;
        for (int i = 0; i <= bend_samples; ++i) xs.push_back(s.lo + (s.hi - s.lo) * i / bend_samples);
        xs.back() = s.hi;
        double lo = s.lo;
        for (double x : gas.bends_along(isign, at, xs))
            if (x > lo && x < s.hi) {
                out.push_back({lo, x});
                lo = x;
            }
        out.push_back({lo, s.hi});
    }
    return out;
}

namespace {

Integral sum_over(const std::vector<Interval>& pieces, const std::function<double(double)>& f, double rtol) {
    Integral total;
    for (const Interval& s : pieces) {
        const Integral part = rfg::detail::adaptive(f, s.lo, s.hi, rtol);
        total.value += part.value;
        total.abserr += part.abserr;
        if (part.status != 0) total.status = part.status;
    }
    return total;
}

}  // namespace

// On the allowed intervals cut at their kinks (a kink inside an interval can
// pass QAG's first error estimate unseen, 1e-5 off at cos 0.95, e_nu 1.4 GeV)
// and a spectral sea's bends; its levels one by one.
Integral dsigma_dT(const rfg::FermiGas& gas, double T, int isign, double e_nu, double rtol) {
    if (detail::by_levels(gas))
        return detail::sum_over_levels(gas, rtol,
                                       [&](const rfg::FermiGas& g) { return dsigma_dT(g, T, isign, e_nu, rtol); });
    std::vector<Interval> pieces;
    for (const detail::SmoothPiece& q : detail::smooth_pieces(gas, isign, true, T, e_nu))
        pieces.push_back({q.lo, q.hi});
    pieces = detail::cut_at_bends(gas, isign, e_nu, true, T, pieces);
    return sum_over(
        pieces, [&](double c) { return d2sigma_dTdcos(gas, T, c, isign, e_nu); }, rtol);
}

Integral dsigma_dcos(const rfg::FermiGas& gas, double cos_theta, int isign, double e_nu, double rtol) {
    if (detail::by_levels(gas))
        return detail::sum_over_levels(
            gas, rtol, [&](const rfg::FermiGas& g) { return dsigma_dcos(g, cos_theta, isign, e_nu, rtol); });
    std::vector<Interval> pieces;
    for (const detail::SmoothPiece& q : detail::smooth_pieces(gas, isign, false, cos_theta, e_nu))
        pieces.push_back({q.lo, q.hi});
    pieces = detail::cut_at_bends(gas, isign, e_nu, false, cos_theta, pieces);
    return sum_over(
        pieces, [&](double T) { return d2sigma_dTdcos(gas, T, cos_theta, isign, e_nu); }, rtol);
}

Integral sigma_in_cell(const rfg::FermiGas& gas, const MuonCell& cell, int isign, double e_nu, double rtol) {
    if (detail::by_levels(gas))
        return detail::sum_over_levels(
            gas, rtol, [&](const rfg::FermiGas& g) { return sigma_in_cell(g, cell, isign, e_nu, rtol); });
    Integral total;
    const double c_lo = std::max(cell.cos_lo, -1.0), c_hi = std::min(cell.cos_hi, 1.0);
    if (!(c_hi > c_lo) || !(cell.T_hi > cell.T_lo)) return total;
    int status = 0;
    auto strip = [&](double c) {
        std::vector<Interval> pieces;
        for (const Interval& s : allowed_T(gas, c, isign, e_nu)) {
            const Interval clipped{std::max(s.lo, cell.T_lo), std::min(s.hi, cell.T_hi)};
            if (!clipped.empty()) pieces.push_back(clipped);
        }
        pieces = detail::cut_at_bends(gas, isign, e_nu, false, c, pieces);
        const Integral r = sum_over(
            pieces, [&](double T) { return d2sigma_dTdcos(gas, T, c, isign, e_nu); }, 0.1 * rtol);
        if (r.status != 0) status = r.status;
        return r.value;
    };
    // The strip integral bends where an edge of the support crosses T_lo or
    // T_hi: at the ends of the allowed angles of those two energies.
    std::vector<double> cuts{c_lo};
    for (double T : {cell.T_lo, cell.T_hi})
        for (const Interval& a : allowed_cos(gas, T, isign, e_nu))
            for (double c : {a.lo, a.hi})
                if (c > c_lo && c < c_hi) cuts.push_back(c);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(c_hi);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Integral part = rfg::detail::adaptive(strip, cuts[i], cuts[i + 1], rtol);
        total.value += part.value;
        total.abserr += part.abserr;
        if (part.status != 0) total.status = part.status;
    }
    if (total.status == 0) total.status = status;
    return total;
}

}  // namespace qekit
