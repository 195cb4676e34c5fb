// ElasticSigma.cpp: sigma(e_nu) = integral of dsigma/dq2 over
// q2_max <= q2 <= q2_min, in 1e-38 cm^2: the refined trapezoid rule and the
// fixed midpoint sum.
#include <iostream>

#include "qekit/model/Elastic.h"
#include "qekit/model/TrapezoidRefinement.h"

using qekit::accur_int;
using qekit::max_integ_times;
using qekit::very_small;

// |x|, the magnitude of the refinement's stopping test.
double qekit::dabs(double x) { return x >= 0 ? x : -x; }

// One stage of the extended trapezoid rule: stage 1 uses the two ends, each
// later stage adds the midpoints of the previous stage's intervals, so after
// stage k the estimate is the trapezoid rule on 2^(k-1) intervals
// (TrapezoidRefinement.h); nstep_int holds the intervals of the last stage.
double Elastic::trapzd(double sum_old, int ntimes, int isign, double e_nu) {
    const AtEnergy k = at_energy(e_nu);
    const auto f = [&](double q2) { return dsigma_dq2(q2, isign, k); };
    if (ntimes == 1) {
        nstep_int = 1;
        return qekit::trapezoid_first_stage(f, k.q2_backward, k.q2_forward);  // q2_max(e_nu), q2_min(e_nu)
    }
    const double next = qekit::trapezoid_refined_stage(f, k.q2_backward, k.q2_forward, sum_old, nstep_int);
    nstep_int = 2 * nstep_int;
    return next;
}

// Refine until two successive estimates agree to accur_int (relative);
// at most max_integ_times - 1 stages, from the start value 99999.
//
// The stopping test alone can accept a stage whose midpoints happened to
// land where the integrand is close to its trapezoid chord: at a few
// energies (e.g. 5.179474679 GeV in the testkit configuration) two
// successive stages agree to 0.1% while both lie 20-30% below the integral.
// Each acceptance is therefore confirmed by the following stage, formed
// aside: when it agrees as well, the accepted value is returned; otherwise
// the acceptance was false and the refinement goes on.  This costs the
// midpoints of one more stage (as many dsigma/dq2 evaluations as the accepted
// estimate had intervals) on every integration.  The stage counter is left
// as trapzd, called stage by stage, would leave it.
qekit::TrapezoidRefinement Elastic::sigma_refinement(int isign, double e_nu) const {
    const AtEnergy k = at_energy(e_nu);
    return qekit::refine_trapezoid([&](double q2) { return dsigma_dq2(q2, isign, k); }, k.q2_backward, k.q2_forward,
                                   accur_int, static_cast<int>(max_integ_times) - 1, 99999.0);
}

double Elastic::sigma(int isign, double e_nu) {
    if (e_nu <= e_min()) return very_small;
    const qekit::TrapezoidRefinement r = sigma_refinement(isign, e_nu);
    nstep_int = r.intervals;
    if (!r.converged)
        std::cout << " Too many steps"
                  << " e_nu=" << e_nu << std::endl;
    return r.value;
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
