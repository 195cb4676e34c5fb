// The C++ side of python_speed.py: dsigma_dq2 of the default model (the
// default preset's, as qekit.Model()) over n points in one plain loop,
// timed; prints the best of `repeats` runs in seconds, and the sum of the
// values (so that the loop is not optimised away, and as a check that both
// sides computed the same points).
//
//   dsigma_loop [n] [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/fields/ModelRequest.h"

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    if (n < 2 || repeats < 1) {
        std::fprintf(stderr, "dsigma_loop: n >= 2 and repeats >= 1\n");
        return 2;
    }
    // The points of python_speed.py: q2 from 0 to -2 GeV^2, e_nu from 0.5 to 10 GeV.
    std::vector<double> q2(static_cast<std::size_t>(n)), e_nu(static_cast<std::size_t>(n)), out(q2.size());
    for (long i = 0; i < n; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(n - 1);
        q2[static_cast<std::size_t>(i)] = -2.0 * f;
        e_nu[static_cast<std::size_t>(i)] = 0.5 + 9.5 * f;
    }
    // The model of qekit.Model(): the default preset as it is.
    const compute::ModelConfig config = fields::resolve(fields::ModelRequest{});
    const Elastic model = config.make_elastic();
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < q2.size(); ++i) out[i] = model.dsigma_dq2(q2[i], config.isign, e_nu[i]);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    double sum = 0.0;
    for (double v : out) sum += v;
    std::printf("%.6f %.17g\n", best, sum);
    return 0;
}
