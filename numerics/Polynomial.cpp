// Polynomial.cpp: roots of a real polynomial by GSL's gsl_poly_complex_solve
// (balanced companion matrix, QR), with a closed form for degree one.
#include "qekit/numerics/Polynomial.h"

#include <gsl/gsl_poly.h>

#include <memory>

#include "qekit/numerics/Gsl.h"

namespace qekit::numerics {

PolynomialRoots polynomial_roots(std::vector<double> c) {
    while (!c.empty() && c.back() == 0.0) c.pop_back();
    PolynomialRoots out{{}, GSL_SUCCESS};
    if (c.size() < 2) return out;
    if (c.size() == 2) {
        out.roots.emplace_back(-c[0] / c[1], 0.0);
        return out;
    }
    const std::size_t n = c.size();
    struct FreeWorkspace {
        void operator()(gsl_poly_complex_workspace* w) const { gsl_poly_complex_workspace_free(w); }
    };
    const std::unique_ptr<gsl_poly_complex_workspace, FreeWorkspace> w(gsl_poly_complex_workspace_alloc(n));
    std::vector<double> z(2 * (n - 1));
    out.status = gsl_poly_complex_solve(c.data(), n, w.get(), z.data());
    if (out.status != GSL_SUCCESS) return out;
    for (std::size_t i = 0; i + 1 < n; ++i) out.roots.emplace_back(z[2 * i], z[2 * i + 1]);
    return out;
}

}  // namespace qekit::numerics
