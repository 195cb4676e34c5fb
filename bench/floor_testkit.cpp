// floor_testkit: the floor of testkit's cost.  It integrates sigma(E) with
// the same two rules as testkit (the trapezoid refinement to 0.1%, each
// acceptance confirmed by the next stage, and the 20000-interval midpoint
// sum), over the same q2 points, but evaluates each
// form factor of the testkit configuration exactly once per q2 by calling
// its parametrization directly (SinghD, Olsson, zero, Olsson, Olsson,
// dipole axial form factor with m_A = 1.05 GeV, g_A = -1.23), with no
// selection by name.  Input: the neutrino energy in GeV on standard input;
// output: the two integrals.  Compare the instruction counts of the two
// programs with bench/instructions.sh.
#include <cmath>
#include <iostream>

#include "qekit/model/Kit.h"

namespace {

const Elastic model("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0);

// Llewellyn Smith, Phys. Rept. 3 (1972) 261, eq. (3.18), neutrino (isign
// -1), lepton mass m_l = 0 kept in the formula; 1e-38 cm^2/GeV^2.  Like the
// model's dsigma_dq2 it checks the point against the allowed range at every
// call.
double dsigma_dq2(double q2, double e_nu) {
    if (q2 > model.q2_min(e_nu) || q2 < model.q2_max(e_nu)) return very_small;
    const double m_l = 0.0;
    const double GEV = model.G_E_p_Olsson(q2) - model.G_E_n_zero(q2);
    const double GMV = model.G_M_p_Olsson(q2) - model.G_M_n_Olsson(q2);
    const double base = 1.0 - q2 / (1.05 * 1.05);
    const double FA = -1.23 / (base * base);
    const double FP = 2.0 * M2 * FA / (m_pi * m_pi - q2);
    const double N = model.SinghD(q2);
    const double x = q2 / (4.0 * M2);
    const double F1 = (GEV - x * GMV) / (1.0 - x), F2 = (GMV - GEV) / (1.0 - x);
    const double lepton_term =
        -(m_l * m_l / M2) * ((F1 + F2) * (F1 + F2) + (FA + 2.0 * FP) * (FA + 2.0 * FP) + (q2 / M2 - 4.0) * FP * FP);
    const double A = (m_l * m_l - q2) / (4.0 * M2) *
                     ((4.0 - q2 / M2) * FA * FA - (4.0 + q2 / M2) * F1 * F1 - (q2 / M2) * F2 * F2 * (1.0 + x) -
                      4.0 * q2 * F1 * F2 / M2 + lepton_term);
    const double B = -(q2 / M2) * FA * (F1 + F2);
    const double C = 0.25 * (FA * FA + F1 * F1 - (q2 / M2) * F2 * F2 / 4.0);
    const double coef = M2 * Gfermi * Gfermi * cos2Cabibo * hbarc2 / (e_nu * (8.0 * pi) * e_nu);
    const double s_u = e_nu * (4.0 * m_P) + q2 - m_l * m_l;
    return N * coef * (A - s_u * B / M2 + C * s_u * s_u / (M2 * M2));
}

}  // namespace

int main() {
    double e_nu = 1.0;
    std::cin >> e_nu;
    const double lo = model.q2_min(e_nu), hi = model.q2_max(e_nu);
    // Trapezoid refinement: stage 1 the ends, then the midpoints of the n
    // intervals of the stage before; an acceptance is confirmed by the next
    // stage, as Elastic::sigma does.
    auto next_stage = [&](double previous, int n) {
        const double del = (lo - hi) / n;
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += dsigma_dq2(hi + del * (j + 0.5), e_nu);
        return ((lo - hi) * s / n + previous) * 0.5;
    };
    auto agree = [](double earlier, double later) { return std::abs(earlier - later) < accur_int * std::abs(earlier); };
    double sum_old = 99999.0, sum = (lo - hi) * 0.5 * (dsigma_dq2(hi, e_nu) + dsigma_dq2(lo, e_nu));
    for (int n = 1, stage = 2;; ++stage, n *= 2) {
        if (agree(sum_old, sum) && agree(sum, next_stage(sum, n))) break;
        if (stage >= max_integ_times) break;
        sum_old = sum;
        sum = next_stage(sum_old, n);
    }
    double midpoint = 0.0;
    const double step = (lo - hi) / 20000;
    for (int i = 0; i < 20000; ++i) midpoint += dsigma_dq2(lo - (i + 0.5) * step, e_nu) * step;
    std::cout << sum << ' ' << midpoint << '\n';
    return 0;
}
