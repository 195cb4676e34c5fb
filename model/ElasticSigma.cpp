// ElasticSigma.cpp: sigma(e_nu) = integral of dsigma/dq2 over
// q2_max <= q2 <= q2_min, in 1e-38 cm^2: the refined trapezoid rule and the
// fixed midpoint sum.
#include <iostream>

#include "Elastic.h"

using qekit::accur_int;
using qekit::dabs;
using qekit::max_integ_times;
using qekit::very_small;

double qekit::dabs(double x) { return x >= 0 ? x : -x; }

// The trapezoid rule on 2n intervals from the rule on n intervals (sum_old)
// and the n midpoints: T_2n = (T_n + h M_n) / 2, h = (q2_min - q2_max) / n,
// M_n the sum of dsigma/dq2 over the midpoints (the extended trapezoid rule
// refined by interval halving, Numerical Recipes, 2nd ed., sec. 4.2).
double Elastic::refined_stage(double sum_old, int n, int isign, const AtEnergy& k) const {
    const double q2min = k.q2_forward;   // q2_min(e_nu)
    const double q2max = k.q2_backward;  // q2_max(e_nu)
    const double step_int = n;
    const double del = (q2min - q2max) / step_int;
    double q2_val = del * 0.5 + q2max;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        sum = sum + dsigma_dq2(q2_val, isign, k);
        q2_val = q2_val + del;
    }
    return ((q2min - q2max) * sum / step_int + sum_old) * 0.5;
}

// One stage of the extended trapezoid rule: stage 1 uses the two ends, each
// later stage adds the midpoints of the previous stage's intervals, so after
// stage k the estimate is the trapezoid rule on 2^(k-1) intervals.
double Elastic::trapzd(double sum_old, int ntimes, int isign, double e_nu) {
    const AtEnergy k = at_energy(e_nu);
    if (ntimes == 1) {
        nstep_int = 1;
        const double f_a = dsigma_dq2(k.q2_backward, isign, k);  // at q2_max(e_nu)
        const double f_b = dsigma_dq2(k.q2_forward, isign, k);   // at q2_min(e_nu)
        return (k.q2_forward - k.q2_backward) * 0.5 * (f_a + f_b);
    }
    const double next = refined_stage(sum_old, nstep_int, isign, k);
    nstep_int = 2 * nstep_int;
    return next;
}

namespace {

// The stopping test of the refinement: two successive estimates agree to
// accur_int, relative to the earlier one.
bool agree(double earlier, double later) { return dabs(earlier - later) < accur_int * dabs(earlier); }

}  // namespace

// Refine until two successive estimates agree to accur_int (relative);
// at most max_integ_times - 1 stages.
//
// The stopping test alone can accept a stage whose midpoints happened to
// land where the integrand is close to its trapezoid chord: at a few
// energies (e.g. 5.179474679 GeV in the testkit configuration) two
// successive stages agree to 0.1% while both lie 20-30% below the integral.
// Each acceptance is therefore confirmed by the following stage, formed
// without advancing the stage counter: when it agrees as well, the accepted
// value is returned exactly as before (same value, same nstep_int);
// otherwise the acceptance was false and the refinement goes on.  This costs
// the midpoints of one more stage (as many dsigma/dq2 evaluations as the
// accepted estimate had intervals) on every integration.
double Elastic::sigma(int isign, double e_nu) {
    if (e_nu <= e_min()) return very_small;
    double sum_old = 99999.0;
    double sum_new = sum_old;
    for (int i = 1; i < max_integ_times; ++i) {
        sum_new = trapzd(sum_old, i, isign, e_nu);
        if (agree(sum_old, sum_new) && agree(sum_new, refined_stage(sum_new, nstep_int, isign, at_energy(e_nu))))
            return sum_new;
        sum_old = sum_new;
    }
    std::cout << " Too many steps"
              << " e_nu=" << e_nu << std::endl;
    return sum_new;
}

// Midpoint sum over 20000 equal intervals, from q2_min down to q2_max; the
// ends are never evaluated.
double Elastic::sigma_old(int isign, double e_nu) {
    if (e_nu <= e_min()) return very_small;
    const int nstep = 20000;
    const AtEnergy k = at_energy(e_nu);
    const double q2min = k.q2_forward;
    const double step = (q2min - k.q2_backward) / nstep;
    double sig = 0.0;
    for (int istep = 0; istep < nstep; ++istep) {
        const double xstep = istep;
        const double q2 = q2min - (xstep + 0.5) * step;
        sig = sig + dsigma_dq2(q2, isign, k) * step;
    }
    return sig;
}
