"""qekit: nucleon form factors and charged-current quasi-elastic (CCQE)
neutrino-nucleon scattering, the C++ toolkit's model in numpy.

    import qekit
    model = qekit.Model(m_A=1.05, lepton="mu")
    sigma = model.sigma(numpy.geomspace(0.2, 20, 50))   # 1e-38 cm^2

Units: energies and masses in GeV; the transfer as Q2 = -q2 >= 0 in GeV^2
everywhere, as on the command line; dsigma/dQ2 in 1e-38 cm^2/GeV^2 (0 outside
the kinematic range), sigma in 1e-38 cm^2, form factors dimensionless.

Model: one configuration of the model, with vectorised methods dsigma_dq2,
sigma, form_factors, q2_range and the property threshold; nuclear="rfg" is
the relativistic Fermi gas (p_F, E_B in GeV, kappa), with dsigma_dq2qe in
MiniBooNE's reconstructed Q2_QE.
read_ratio_data: measurements of the proton ratio mu_p G_E^p/G_M^p by
experiment, as dataclasses that turn into a pandas DataFrame in one call.
datasets, load_dataset, fit: the shipped neutrino datasets with their fluxes,
and fits of the axial mass (and a normalisation) to them.
d2sigma_dtdcos, dsigma_dt, dsigma_dcos: cross-sections in the muon's kinetic
energy T and angle cos theta, at one energy or averaged over a flux.
IntegrationError (a RuntimeError): raised by sigma and the muon functions
where an integral misses its accuracy, naming the first such point;
accept_nan=True gives nan there instead, with one RuntimeWarning.
"""

from ._qekit import IntegrationError, Model
from ._data import Experiment, RatioData, data_roots, find_data, read_ratio_data
from ._neutrino import (DatasetInfo, FitParameter, FitResult, FitTerm, Flux, FormFactorDataset, NeutrinoDataset,
                        datasets, fit, load_dataset)
from ._muon import d2sigma_dtdcos, dsigma_dcos, dsigma_dt

__version__ = "1.0.0"

__all__ = ["Model", "IntegrationError", "Experiment", "RatioData", "data_roots", "find_data", "read_ratio_data", "DatasetInfo",
           "Flux", "NeutrinoDataset", "FormFactorDataset", "FitParameter", "FitTerm", "FitResult", "datasets",
           "load_dataset", "fit", "d2sigma_dtdcos", "dsigma_dt", "dsigma_dcos"]
