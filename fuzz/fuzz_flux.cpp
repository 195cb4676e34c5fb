// libFuzzer target: arbitrary bytes as a flux file.  The first byte chooses
// the convention (modulo 4: 0 content per bin, 1 density points, 2 density
// per bin, 3 content per bin and another column), the rest is the file.  The
// reader must end on every input and either refuse it with a one-line
// message or return a flux that is sorted, non-negative and finite, and
// constant on every bin of a histogram.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "qekit/confront/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const confront::FluxForm forms[] = {confront::FluxForm::content_per_bin, confront::FluxForm::density_points,
                                        confront::FluxForm::density_per_bin,
                                        confront::FluxForm::content_per_bin_and_other};
    const confront::FluxForm form = forms[data[0] % 4];
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        const confront::Flux flux = confront::read_flux(in, "fuzz.txt", form);
        double previous = -1.0;
        for (const confront::FluxSegment& s : flux.segments) {
            if (!(s.e_lo < s.e_hi) || s.e_lo < previous || s.phi_lo < 0.0 || s.phi_hi < 0.0) __builtin_trap();
            if (form != confront::FluxForm::density_points && s.phi_lo != s.phi_hi) __builtin_trap();
            previous = s.e_hi;
        }
        if (!(flux.total() > 0.0) || !std::isfinite(flux.total())) __builtin_trap();
    } catch (const confront::ReadError& e) {
        const std::string message = e.what();
        if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
