// libFuzzer target: arbitrary bytes as a binned data file.  The first byte
// chooses the layout (event counts; value and error; value, stat and sys),
// the rest is the file.  Refused with a one-line message, or bins in order
// with finite values and positive errors.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "qekit/confront/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const confront::BinnedLayout layouts[3] = {{3, 2, {}}, {4, 2, {3}}, {6, 3, {4, 5}}};
    const confront::BinnedLayout& layout = layouts[data[0] % 3];
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        const confront::Binned b = confront::read_binned(in, "fuzz.txt", layout);
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (!(b.lo[i] < b.hi[i]) || (i && b.lo[i] < b.hi[i - 1]) || !std::isfinite(b.value[i])) __builtin_trap();
            if (!layout.error_columns.empty() && !(b.error[i] > 0.0 && std::isfinite(b.error[i]))) __builtin_trap();
        }
    } catch (const confront::ReadError& e) {
        const std::string message = e.what();
        if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
