// sigma(E = 1 GeV) of the testkit configuration, printed to all 17 digits.
// Built twice: against the build tree and against an installed package.
#include <cstdio>

#include "Kit.h"

int main() {
    Elastic elas("SinghD", "Olsson", "zero", "Olsson", "Olsson", 1.05, -1.23, 0.0, 1.0);
    std::printf("%.17g\n", elas.sigma(-1, 1.0));
    return 0;
}
