// The compiled part of the Python package qekit.  Units throughout: energies
// and masses in GeV, the transfer as Q2 = -q2 >= 0 in GeV^2, dsigma/dQ2 in
// 1e-38 cm^2/GeV^2, sigma in 1e-38 cm^2, form factors dimensionless.
#include "Arrays.h"
#include "Bindings.h"

PYBIND11_MODULE(_qekit, module) {
    module.doc() =
        "qekit: nucleon form factors and the CCQE neutrino-nucleon cross-section (Llewellyn Smith).\n"
        "Energies and masses in GeV, the transfer as Q2 = -q2 >= 0 in GeV^2, dsigma/dQ2 in 1e-38 cm^2/GeV^2, "
        "sigma in 1e-38 cm^2.";
    qekit_python::remember_main_thread();
    qekit_python::remember_numpy();
    qekit_python::bind_model(module);
    qekit_python::bind_ratio_data(module);
    qekit_python::bind_confront(module);
}
