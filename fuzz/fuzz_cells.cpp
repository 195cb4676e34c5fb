// libFuzzer target: arbitrary bytes as a table in cells of the muon's
// cos(theta) and T.  Refused with a one-line message, or cells with edges in
// order inside -1 <= cos <= 1 and T >= 0, no two overlapping, finite values
// and positive finite errors.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "qekit/confront/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        // The neutrino table's unit factors: values x 1e-3, errors x 1e-4.
        const confront::CellTable c = confront::read_cells(in, "fuzz.txt", 1e-3, 1e-4);
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (!(c.cos_lo[i] < c.cos_hi[i]) || c.cos_lo[i] < -1.0 || c.cos_hi[i] > 1.0) __builtin_trap();
            if (!(c.t_lo[i] < c.t_hi[i]) || c.t_lo[i] < 0.0) __builtin_trap();
            if (!std::isfinite(c.value[i]) || !(c.error[i] > 0.0 && std::isfinite(c.error[i]))) __builtin_trap();
            for (std::size_t j = 0; j < i; ++j)
                if (c.cos_lo[i] < c.cos_hi[j] && c.cos_lo[j] < c.cos_hi[i] && c.t_lo[i] < c.t_hi[j] &&
                    c.t_lo[j] < c.t_hi[i])
                    __builtin_trap();
        }
    } catch (const confront::ReadError& e) {
        const std::string message = e.what();
        if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
