/*
 * Evaluates the nucleon's four Sachs form factors as power series in z, the mapped Q2; the
 * magnetic series are fitted relative to their moments and are multiplied by them at the end.
 */
#include "qekit/model/Ye2018.h"

#include <cmath>

#include "qekit/model/NucleonConstants.h"

namespace qekit::ye2018 {

// z = (sqrt(t_cut + Q2) - sqrt(t_cut - t0)) / (sqrt(t_cut + Q2) + sqrt(t_cut - t0))
// (Ye et al. 2018, Eq. 3; the conformal map of the cut plane onto |z| < 1).
double z_of(double Q2) {
    const double a = std::sqrt(t_cut + Q2);
    const double b = std::sqrt(t_cut - t0);
    return (a - b) / (a + b);
}

double series(const Series& s, double z) {
    double sum = 0.0;
    // Horner's rule from the highest power down; testing k before decrementing it lets the
    // unsigned index reach 0 without wrapping.
    for (std::size_t k = s.size(); k-- > 0;) sum = sum * z + s[k];
    return sum;
}

double G_E_p(double Q2, const Coefficients& c) { return series(c.G_E_p, z_of(Q2)); }
double G_M_p(double Q2, const Coefficients& c) { return proton_moment * series(c.G_M_p_over_mu, z_of(Q2)); }
double G_E_n(double Q2, const Coefficients& c) { return series(c.G_E_n, z_of(Q2)); }
double G_M_n(double Q2, const Coefficients& c) { return neutron_moment * series(c.G_M_n_over_mu, z_of(Q2)); }

// One z and one loop serve all four sums. The result lists both electric values before the
// magnetic ones.
Sachs sachs(double Q2, const Coefficients& c) {
    const double z = z_of(Q2);
    double ep = 0.0, mp = 0.0, en = 0.0, mn = 0.0;
    for (std::size_t k = c.G_E_p.size(); k-- > 0;) {
        ep = ep * z + c.G_E_p[k];
        mp = mp * z + c.G_M_p_over_mu[k];
        en = en * z + c.G_E_n[k];
        mn = mn * z + c.G_M_n_over_mu[k];
    }
    return {ep, en, proton_moment * mp, neutron_moment * mn};
}

}  // namespace qekit::ye2018
