// libFuzzer target: arbitrary bytes as a spectral-function grid file.  Refused
// with a one-line message naming the file and a line, or a grid of the sizes
// its counts give, centres increasing inside their bins, S finite and >= 0,
// a positive finite number of nucleons, values finite and >= 0 inside, 0
// outside, and written out and read back to the same doubles.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/model/SpectralFunction.h"

namespace {

bool increasing_inside(const std::vector<double>& c, double min, double max) {
    for (std::size_t i = 0; i < c.size(); ++i)
        if (!(c[i] >= min && c[i] < max) || (i > 0 && !(c[i] > c[i - 1]))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const nucleus::SpectralFunction sf = nucleus::SpectralFunction::parse(in, "fuzz.grid");
        const nucleus::SpectralFunction::Grid& g = sf.grid();
        const std::size_t n_E = static_cast<std::size_t>(g.n_E), n_p = static_cast<std::size_t>(g.n_p);
        if (g.n_E <= 0 || g.n_p <= 0 || g.E.size() != n_E || g.p.size() != n_p || g.S.size() != n_E * n_p)
            __builtin_trap();
        if (!(g.p_min >= 0.0) || !increasing_inside(g.p, g.p_min, g.p_max) || !increasing_inside(g.E, g.E_min, g.E_max))
            __builtin_trap();
        for (double s : g.S)
            if (!std::isfinite(s) || s < 0.0) __builtin_trap();
        if (!std::isfinite(sf.nucleons()) || !(sf.nucleons() > 0.0)) __builtin_trap();
        // Values at the corners of the grid, between centres and just outside.
        const double ps[] = {g.p_min, 0.5 * (g.p.front() + g.p.back()), g.p.back(), g.p_max};
        const double Es[] = {g.E_min, 0.5 * (g.E.front() + g.E.back()), g.E.back(), g.E_max};
        for (double p : ps)
            for (double E : Es) {
                const double v = sf.value(p, E);
                if (!std::isfinite(v) || v < 0.0 || ((p == g.p_max || E == g.E_max) && v != 0.0)) __builtin_trap();
            }
        std::ostringstream out;
        sf.write(out);
        std::istringstream back_in(out.str());
        const nucleus::SpectralFunction back = nucleus::SpectralFunction::parse(back_in, "written.grid");
        const nucleus::SpectralFunction::Grid& h = back.grid();
        if (h.n_E != g.n_E || h.n_p != g.n_p || h.E_min != g.E_min || h.p_min != g.p_min || h.E_max != g.E_max ||
            h.p_max != g.p_max || h.p != g.p || h.E != g.E || h.S != g.S)
            __builtin_trap();
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        if (message.rfind("fuzz.grid:", 0) != 0 || message.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
