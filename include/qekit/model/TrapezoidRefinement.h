// TrapezoidRefinement.h: the extended trapezoid rule refined by interval
// halving (Numerical Recipes, 2nd ed., sec. 4.2) until two successive
// estimates agree, each acceptance confirmed by the stage after it.
//
// Stage 1 is the rule on one interval, stage k the rule on 2^(k-1) intervals,
// formed from stage k - 1 and its 2^(k-2) interval midpoints.  The stages
// take f as a callable double(double); every estimate is formed in the order
// written here, so it is the same double whoever calls it.
#pragma once

namespace qekit {

// Stage 1 on [lo, hi]: T_1 = (hi - lo) (f(lo) + f(hi)) / 2.
template <class F>
double trapezoid_first_stage(const F& f, double lo, double hi) {
    const double f_a = f(lo);
    const double f_b = f(hi);
    return (hi - lo) * 0.5 * (f_a + f_b);
}

// T_2n = (T_n + h M_n) / 2 from T_n = sum_old on n intervals, h = (hi - lo)/n
// and M_n the sum of f over the n midpoints.
template <class F>
double trapezoid_refined_stage(const F& f, double lo, double hi, double sum_old, int n) {
    const double step_int = n;
    const double del = (hi - lo) / step_int;
    double x = del * 0.5 + lo;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        sum = sum + f(x);
        x = x + del;
    }
    return ((hi - lo) * sum / step_int + sum_old) * 0.5;
}

struct TrapezoidRefinement {
    double value;      // the accepted estimate, or the last one formed
    bool converged;    // whether an acceptance was confirmed
    int intervals;     // intervals of the last stage formed (the confirmation not counted)
    long evaluations;  // evaluations of f, the confirmations included
};

// Stages 1, 2, ... up to max_stages, starting from the estimate `start`:
// stage k is accepted when |T_{k-1} - T_k| < rtol |T_{k-1}| and confirmed
// when the stage after it agrees with it in the same way (formed aside; a
// stage whose midpoints happen to lie near the chord of the integrand can
// agree with its predecessor while both are far off).
template <class F>
TrapezoidRefinement refine_trapezoid(const F& f, double lo, double hi, double rtol, int max_stages, double start) {
    auto agree = [rtol](double earlier, double later) {
        const double d = earlier - later;
        return (d >= 0 ? d : -d) < rtol * (earlier >= 0 ? earlier : -earlier);
    };
    TrapezoidRefinement r{start, false, 0, 0};
    double sum_old = start;
    for (int stage = 1; stage <= max_stages; ++stage) {
        if (stage == 1) {
            r.value = trapezoid_first_stage(f, lo, hi);
            r.intervals = 1;
            r.evaluations += 2;
        } else {
            r.value = trapezoid_refined_stage(f, lo, hi, sum_old, r.intervals);
            r.evaluations += r.intervals;
            r.intervals = 2 * r.intervals;
        }
        if (agree(sum_old, r.value)) {
            const double confirmation = trapezoid_refined_stage(f, lo, hi, r.value, r.intervals);
            r.evaluations += r.intervals;
            if (agree(r.value, confirmation)) {
                r.converged = true;
                return r;
            }
        }
        sum_old = r.value;
    }
    return r;
}

}  // namespace qekit
