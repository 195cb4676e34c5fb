// The trapezoid refinement of Elastic::sigma over 2000 log-spaced energies
// from 0.1 to 1000 GeV, against GSL's adaptive Gauss-Kronrod rule in
// Q = sqrt(-q2) to 1e-11.  For each energy it forms the plain rule (stop
// when two successive stages agree to 0.1%, through trapzd) and sigma, and
// prints the energies where the plain rule is more than 0.1% off, then one
// summary line: how many are off before and after, how many values changed
// (value or stage counter) and the dsigma/dq2 evaluations of both.
//
//   trapezoid_scan [nuclear gen m_l]      (default: the testkit configuration)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "qekit/model/Kit.h"
#include "qekit/numerics/Quadrature.h"

namespace {

struct Plain {
    double value;
    int stages;  // 0: no acceptance in 19 stages
};

Plain plain_rule(Elastic& elas, double e_nu) {
    double sum_old = 99999.0;
    for (int i = 1; i < 20; ++i) {
        const double sum_new = elas.trapzd(sum_old, i, -1, e_nu);
        if (std::fabs(sum_old - sum_new) < 1e-3 * std::fabs(sum_old)) return {sum_new, i};
        sum_old = sum_new;
    }
    return {NAN, 0};
}

// Evaluations of the confirmed rule, replayed through trapzd on copies.
long confirmed_evaluations(Elastic elas, double e_nu) {
    double sum_old = 99999.0;
    long evaluations = 0;
    for (int i = 1; i < 20; ++i) {
        const double sum_new = elas.trapzd(sum_old, i, -1, e_nu);
        evaluations += i == 1 ? 2 : 1L << (i - 2);
        if (std::fabs(sum_old - sum_new) < 1e-3 * std::fabs(sum_old)) {
            Elastic next = elas;
            const double confirmation = next.trapzd(sum_new, i + 1, -1, e_nu);
            evaluations += 1L << (i - 1);
            if (std::fabs(sum_new - confirmation) < 1e-3 * std::fabs(sum_new)) return evaluations;
        }
        sum_old = sum_new;
    }
    return evaluations;
}

double accurate(const Elastic& elas, double e_nu) {
    qekit::numerics::Workspace w(2000);
    const qekit::numerics::Integral i = qekit::numerics::integrate(
        [&](double Q) { return elas.dsigma_dq2(-Q * Q, -1, e_nu) * 2.0 * Q; }, std::sqrt(-elas.q2_min(e_nu)),
        std::sqrt(-elas.q2_max(e_nu)), 0.0, 1e-11, qekit::numerics::KronrodRule::points61, w);
    if (i.status != GSL_SUCCESS)
        std::cerr << "trapezoid_scan: accurate sigma at E = " << e_nu << " GeV: " << qekit::numerics::describe(i.status)
                  << "\n";
    return i.value;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string nuclear = argc > 1 ? argv[1] : "SinghD";
    const std::string gen = argc > 2 ? argv[2] : "zero";
    const double m_l = argc > 3 ? std::atof(argv[3]) : 0.0;
    const int n = 2000;
    int off_before = 0, off_after = 0, changed = 0, open = 0;
    long evaluations_before = 0, evaluations_after = 0;
    for (int i = 0; i < n; ++i) {
        const double e_nu = 0.1 * std::pow(10.0, 4.0 * i / (n - 1));
        const Elastic configured(nuclear.c_str(), "Olsson", gen.c_str(), "Olsson", "Olsson", 1.05, -1.23, m_l, 1.0);
        if (e_nu <= configured.e_min()) continue;
        ++open;
        Elastic plain = configured, confirmed = configured;
        std::ostringstream sink;  // the step-limit lines
        std::streambuf* const out = std::cout.rdbuf(sink.rdbuf());
        const Plain before = plain_rule(plain, e_nu);
        const double after = confirmed.sigma(-1, e_nu);
        std::cout.rdbuf(out);
        const double reference = accurate(configured, e_nu);
        if (before.stages > 0) {
            evaluations_before += (1L << (before.stages - 1)) + 1;
            evaluations_after += confirmed_evaluations(configured, e_nu);
        }
        const bool same = after == before.value && confirmed.trapzd(0.0, 2, -1, e_nu) == plain.trapzd(0.0, 2, -1, e_nu);
        changed += !same && before.stages > 0;
        if (before.stages > 0 && std::fabs(before.value / reference - 1.0) > 1e-3) {
            ++off_before;
            std::printf("E = %.10g GeV: plain %.6g, sigma %.6g, integral %.6g\n", e_nu, before.value, after, reference);
        }
        off_after += std::fabs(after / reference - 1.0) > 1e-3 && sink.str().empty();
    }
    std::printf(
        "%s, G_E^n %s, m_l %g GeV: %d energies above threshold; more than 0.1%% off: %d before, %d after; "
        "changed: %d; dsigma/dq2 evaluations where the plain rule stops: %ld before, %ld after (%.2f)\n",
        nuclear.c_str(), gen.c_str(), m_l, open, off_before, off_after, changed, evaluations_before, evaluations_after,
        static_cast<double>(evaluations_after) / static_cast<double>(evaluations_before));
}
