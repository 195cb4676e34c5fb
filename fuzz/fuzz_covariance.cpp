// libFuzzer target: arbitrary bytes as a covariance file.  The first byte
// gives the size n = 1 + byte % 16, the rest is the file.  Refused with a
// one-line message, or an n x n symmetric positive-definite matrix (its
// diagonal positive).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "qekit/confront/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t n = 1 + data[0] % 16;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        const confront::Matrix m = confront::read_covariance(in, "fuzz.txt", n);
        if (m.n != n || m.a.size() != n * n) __builtin_trap();
        for (std::size_t i = 0; i < n; ++i)
            if (!(m(i, i) > 0.0)) __builtin_trap();
    } catch (const confront::ReadError& e) {
        const std::string message = e.what();
        if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
