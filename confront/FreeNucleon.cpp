/*
 * Wraps an elastic model as a CrossSection whose functions take positive Q2 and flip its sign for
 * the model. They share one constant copy of the model and one counter of its evaluations.
 */
#include "qekit/confront/FreeNucleon.h"

#include <memory>

namespace confront {

CrossSection free_nucleon(const Elastic& model, int isign) {
    auto m = std::make_shared<const Elastic>(model);
    auto calls = std::make_shared<long>(0);
    CrossSection xs;
    xs.dsigma = [m, calls, isign](double q2, double e) {
        ++*calls;
        return m->dsigma_dq2(-q2, isign, e);
    };
    xs.range = [m](double e) -> Q2Range {
        if (e <= m->e_min()) return {0.0, 0.0};
        // Negation reverses the order, so q2_min gives the lower end of Q2.
        return {-m->q2_min(e), -m->q2_max(e)};
    };
    xs.e_threshold = m->e_min();
    // g(E) = E^2 dsigma/dQ2 = c0 + c1 E + c2 E^2 through three energies, in
    // Newton's divided differences.
    xs.energy_form = [m, calls, isign](double q2, double e_from) {
        const double x1 = e_from + 1.0, x2 = e_from + 2.0, x3 = e_from + 3.0;
        const double g1 = x1 * x1 * m->dsigma_dq2(-q2, isign, x1);
        const double g2 = x2 * x2 * m->dsigma_dq2(-q2, isign, x2);
        const double g3 = x3 * x3 * m->dsigma_dq2(-q2, isign, x3);
        *calls += 3;
        const double d1 = (g2 - g1) / (x2 - x1);
        const double d2 = ((g3 - g2) / (x3 - x2) - d1) / (x3 - x1);
        // Newton's form expanded in powers of E: with e_from = 0 and g = E^2, d1 = 3 and d2 = 1
        // give {0, 0, 1}.
        return EnergyForm{g1 - d1 * x1 + d2 * x1 * x2, d1 - d2 * (x1 + x2), d2};
    };
    xs.nucleon_mass = qekit::m_P;
    xs.lepton_mass = m->ret_m_l();
    xs.evaluations = calls;
    return xs;
}

}  // namespace confront
