// sigma(E = 1 GeV) of the testkit configuration, printed to all 17 digits:
// the model's trapezoid rule (qekit::model) and the adaptive integral of the
// table engine (qekit::compute), each through its installed header
// "qekit/<library>/X.h".  Built twice: against the build tree and against an
// installed package.
#include <cstdio>

#include "qekit/compute/Config.h"
#include "qekit/compute/Integrate.h"
#include "qekit/model/Kit.h"

int main() {
    Elastic elas("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0);
    std::printf("%.17g\n", elas.sigma(-1, 1.0));
    const Elastic engine_model = compute::ModelConfig{}.make_elastic();
    std::printf("%.17g\n", compute::sigma_adaptive(engine_model, -1, 1.0, 1e-8).sigma);
    return 0;
}
