// libFuzzer target: arbitrary bytes as a fit's JSON read for its axial z
// expansion.  Refused with a one-line message naming the source, or an
// expansion a model can take: a shape the configuration accepts, as many
// finite coefficients as it leaves free, and an N x N covariance (or none)
// whose F_A and 1-sigma error are finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qekit/compute/Validate.h"
#include "qekit/confront/AxialFit.h"
#include "qekit/model/ZExpansion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const compute::ZexpFit fit = confront::parse_axial_fit(text, "fuzz.json");
        if (compute::zexp_problem(fit.shape, fit.a)) __builtin_trap();
        const std::size_t n = fit.a.size();
        if (!fit.covariance.empty() && fit.covariance.size() != n * n) __builtin_trap();
        const qekit::ZExpansion expansion(fit.shape, fit.a, fit.g_A, fit.covariance);
        for (double Q2 : {0.0, 1.0, compute::highest_Q2}) {
            const double error = expansion.F_A_error(Q2);
            if (!std::isfinite(expansion.F_A(Q2)) || !std::isfinite(error) || error < 0.0) __builtin_trap();
        }
    } catch (const confront::ReadError& e) {
        const std::string message = e.what();
        if (message.rfind("fuzz.json: ", 0) != 0 || message.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
