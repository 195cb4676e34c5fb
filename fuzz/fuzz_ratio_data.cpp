// libFuzzer target: arbitrary bytes as a ratio data file, read as qe_tables
// and the Python module read it (DataQE, then the checks of every block).
// It must end on every input without a crash, and either name the problem
// or hand out only whole points with positive errors.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "qekit/confront/RatioData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::cout.rdbuf(nullptr);  // DataQE's notes are not the point here
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::istringstream plot("A\nB\n");
    const confront::RatioData r = confront::read_ratio_data(in, "fuzz.dat", plot, "fuzz.txt");
    if (!r.error.empty()) {
        if (r.error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (r.all.size() != r.all_lines.size()) __builtin_trap();
    for (const auto* list : {&r.all, &r.experiments})
        for (const compute::Measurement& m : *list) {
            if (m.x.size() != m.y.size() || m.x.size() != m.err.size()) __builtin_trap();
            for (double e : m.err)
                if (!(e > 0.0)) __builtin_trap();
        }
    return 0;
}
