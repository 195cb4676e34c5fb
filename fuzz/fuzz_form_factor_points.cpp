// libFuzzer target: arbitrary bytes as a file of form-factor points (Q2,
// value and a covariance row per point, as data/lattice/*/ holds).  Refused
// with a one-line message, or n points with Q2 > 0 strictly increasing,
// positive values and an n x n covariance with a positive diagonal.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "qekit/confront/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const confront::FormFactorPoints p = confront::read_form_factor_points(in, "fuzz.txt");
        const std::size_t n = p.q2.size();
        if (n == 0 || p.value.size() != n || p.covariance.n != n || p.covariance.a.size() != n * n) __builtin_trap();
        for (std::size_t i = 0; i < n; ++i) {
            if (!(p.q2[i] > 0.0) || !(p.value[i] > 0.0) || !(p.covariance(i, i) > 0.0)) __builtin_trap();
            if (i > 0 && !(p.q2[i] > p.q2[i - 1])) __builtin_trap();
        }
    } catch (const confront::ReadError& e) {
        const std::string message = e.what();
        if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
