// m_A fitted to the ANL 1982 deuterium data through the installed fields and
// fit libraries: the model asked for as a ModelRequest (the modern preset, the
// fit starting at m_A = 1.1 GeV), resolved, and one FitRequest run.  Prints
// m_A and chi^2 to all 17 digits.  Built twice: against the build tree and
// against an installed package, whose data it finds through QEKIT_DATA_DIR.
#include <cstdio>
#include <exception>

#include "qekit/fields/ModelRequest.h"
#include "qekit/fit/Request.h"

int main() {
    fields::ModelRequest asked;
    asked.m_A = 1.1;  // GeV
    if (const std::optional<fields::Problem> problem = fields::check(asked)) {
        std::fprintf(stderr, "%s: %s\n", fields::keyword_of(problem->field), problem->detail.c_str());
        return 2;
    }
    fit::FitRequest request;
    request.datasets = {"anl1982"};
    request.free = {"m_A"};
    request.model = fields::resolve(asked);
    request.profile_errors = false;
    try {
        const fit::FitReport report = fit::run(request);
        std::printf("%.17g\n%.17g\n", report.result.parameters.at(0).value, report.result.chi2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fit: %s\n", e.what());
        return 1;
    }
    return 0;
}
