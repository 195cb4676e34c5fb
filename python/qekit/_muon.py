"""Cross-sections in the muon's kinetic energy T (GeV) and angle cos theta
to the neutrino beam, per target nucleon, as qe_tables d2sigma computes
them: d2sigma/dT dcos (1e-38 cm^2/GeV, relativistic Fermi gas only: for
the free nucleon it is a delta function in T), dsigma/dT (1e-38 cm^2/GeV)
and dsigma/dcos (1e-38 cm^2).

Each takes the neutrino energy e_nu (GeV) or a flux: a dataset name (its
flux, as qe_tables d2sigma --flux DATASET) or a qekit.Flux; the flux
average runs over 0 <= E <= e_max (GeV): <X> = int phi X dE / int phi dE.

A value whose integral misses rtol raises qekit.IntegrationError (a
RuntimeError) naming the first such point and its failure; with
accept_nan=True those values are nan instead, with one RuntimeWarning."""

from typing import Optional, Sequence, Union

import numpy as np

from ._neutrino import Flux, load_dataset


def _source(e_nu, flux):
    if (e_nu is None) == (flux is None):
        raise ValueError("give either e_nu or flux")
    if flux is None:
        return float(e_nu), [], [], [], []
    if isinstance(flux, str):
        flux = load_dataset(flux).flux
    if not isinstance(flux, Flux):
        raise TypeError("flux must be a dataset name or a qekit.Flux")
    parts = [np.asarray(x, dtype=float).ravel().tolist() for x in (flux.e_lo, flux.e_hi, flux.phi_lo, flux.phi_hi)]
    if not parts[0]:
        raise ValueError("flux: no segment")
    return 0.0, *parts


def _values(x, name):
    a = np.asarray(x, dtype=float)
    if a.ndim > 1:
        raise ValueError(f"{name} must be a number or a one-dimensional sequence")
    return np.atleast_1d(a).tolist()


def d2sigma_dtdcos(model, T: Union[float, Sequence[float]], cos: Union[float, Sequence[float]], *,
                   e_nu: Optional[float] = None, flux: Union[None, str, Flux] = None, e_max: float = 3.0,
                   rtol: float = 1e-6, threads: int = 0, accept_nan: bool = False) -> np.ndarray:
    """d2sigma/dT dcos of a Fermi-gas model (nuclear='rfg') on the grid
    T x cos: an array of shape (len(T), len(cos)), 1e-38 cm^2/GeV."""
    e, *f = _source(e_nu, flux)
    return model._muon(0, _values(T, "T"), _values(cos, "cos"), e, *f, e_max, rtol, threads, bool(accept_nan))


def dsigma_dt(model, T: Union[float, Sequence[float]], *, e_nu: Optional[float] = None,
              flux: Union[None, str, Flux] = None, e_max: float = 3.0, rtol: float = 1e-6,
              threads: int = 0, accept_nan: bool = False) -> np.ndarray:
    """dsigma/dT at each T (GeV), 1e-38 cm^2/GeV."""
    e, *f = _source(e_nu, flux)
    return model._muon(1, _values(T, "T"), [], e, *f, e_max, rtol, threads, bool(accept_nan))


def dsigma_dcos(model, cos: Union[float, Sequence[float]], *, e_nu: Optional[float] = None,
                flux: Union[None, str, Flux] = None, e_max: float = 3.0, rtol: float = 1e-6,
                threads: int = 0, accept_nan: bool = False) -> np.ndarray:
    """dsigma/dcos theta at each cos, 1e-38 cm^2."""
    e, *f = _source(e_nu, flux)
    return model._muon(2, [], _values(cos, "cos"), e, *f, e_max, rtol, threads, bool(accept_nan))
