"""Cross-sections in the muon's kinetic energy T (GeV) and angle cos theta
to the neutrino beam, per target nucleon, as qe_tables d2sigma computes
them: d2sigma/dT dcos (1e-38 cm^2/GeV, relativistic Fermi gas only: for
the free nucleon it is a delta function in T), dsigma/dT (1e-38 cm^2/GeV)
and dsigma/dcos (1e-38 cm^2).

Each takes the neutrino energy e_nu (GeV) or a flux: a dataset name (its
flux, as qe_tables d2sigma --flux DATASET) or a qekit.Flux; the flux
average runs over 0 <= E <= e_max (GeV; None: 3, as --emax): <X> = int phi X
dE / int phi dE.  e_max without a flux is refused (ValueError), as --emax
without --flux.  T (0 to 1e6 GeV) and cos (-1 to 1) are numbers or arrays
of any shape; the arguments are checked as qekit.Model's methods check
theirs.

A value whose integral misses rtol raises qekit.IntegrationError (a
RuntimeError) naming the first such point and its failure; with
accept_nan=True those values are nan instead, with one RuntimeWarning."""

from typing import Optional, Union

import numpy as np

from ._neutrino import Flux, load_dataset
from ._qekit import _muon

ArrayLike = Union[float, np.ndarray]


def _flux(flux):
    """The segments of a flux (a dataset's name or a qekit.Flux) as the
    arrays (e_lo, e_hi, phi_lo, phi_hi); None stays None."""
    if flux is None:
        return None
    if isinstance(flux, str):
        flux = load_dataset(flux).flux
    if not isinstance(flux, Flux):
        raise TypeError(f"flux: must be a dataset name or a qekit.Flux, not {type(flux).__name__}")
    return flux.e_lo, flux.e_hi, flux.phi_lo, flux.phi_hi


def d2sigma_dtdcos(model, T: ArrayLike, cos: ArrayLike, *, e_nu: Optional[float] = None,
                   flux: Union[None, str, Flux] = None, e_max: Optional[float] = None, rtol: float = 1e-6,
                   threads: int = 0, accept_nan: bool = False) -> ArrayLike:
    """d2sigma/dT dcos of a Fermi-gas model (nuclear='rfg') on the grid
    T x cos, 1e-38 cm^2/GeV: of shape T.shape + cos.shape, as
    numpy.multiply.outer (a float for two numbers, (len(T), len(cos)) for
    two sequences)."""
    return _muon(model, 0, T, cos, e_nu, _flux(flux), e_max, rtol, threads, accept_nan)


def dsigma_dt(model, T: ArrayLike, *, e_nu: Optional[float] = None, flux: Union[None, str, Flux] = None,
              e_max: Optional[float] = None, rtol: float = 1e-6, threads: int = 0,
              accept_nan: bool = False) -> ArrayLike:
    """dsigma/dT at each T (GeV), 1e-38 cm^2/GeV, of T's shape (a float for a number)."""
    return _muon(model, 1, T, None, e_nu, _flux(flux), e_max, rtol, threads, accept_nan)


def dsigma_dcos(model, cos: ArrayLike, *, e_nu: Optional[float] = None, flux: Union[None, str, Flux] = None,
                e_max: Optional[float] = None, rtol: float = 1e-6, threads: int = 0,
                accept_nan: bool = False) -> ArrayLike:
    """dsigma/dcos theta at each cos, 1e-38 cm^2, of cos's shape (a float for a number)."""
    return _muon(model, 2, None, cos, e_nu, _flux(flux), e_max, rtol, threads, accept_nan)
