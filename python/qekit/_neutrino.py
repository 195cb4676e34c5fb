"""The shipped neutrino datasets, their fluxes, and fits of the model to
them (the C++ library confront), as dataclasses of numpy arrays.

Every result has records(), a list of one dict per bin, so that
pandas.DataFrame(result.records()) (or result.to_dataframe()) is the table.
Units: Q2 in GeV^2; E in GeV; values are event counts (observable
"event_rate") or flux-averaged dsigma/dQ2 in 1e-38 cm^2/GeV^2 per nucleon
("flux_averaged"); a flux in the file's units per GeV.
"""

from dataclasses import dataclass, field
from typing import Dict, List, Optional, Sequence, Union

import numpy as np

from ._qekit import _datasets, _fit, _load_dataset

HIGHEST_Q2 = 1e4  # GeV^2, the largest Q2 the command line accepts


def _frame(records, columns):
    import pandas

    return pandas.DataFrame(records, columns=columns)


@dataclass
class DatasetInfo:
    """What a dataset is and how the experiment compares it with a model."""

    name: str
    title: str
    reference: str
    target: str
    observable: str  # "event_rate" or "flux_averaged"
    comparison: str  # "poisson_shape", "diagonal_with_pull" or "covariance"
    antineutrino: bool
    default_nuclear: str  # the model's nuclear correction unless one is chosen
    normalisation_error: float  # relative, for "diagonal_with_pull"
    published: str  # the experiment's own axial-mass result
    folder: str  # under the data folder
    notes: List[str]  # cautions from the data file's header about single bins (kept in the data)


@dataclass
class Flux:
    """phi(E) per GeV, linear from phi_lo to phi_hi on each segment
    [e_lo, e_hi] (GeV); zero outside the segments."""

    e_lo: np.ndarray
    e_hi: np.ndarray
    phi_lo: np.ndarray
    phi_hi: np.ndarray

    def records(self) -> List[dict]:
        return [dict(e_lo=a, e_hi=b, phi_lo=c, phi_hi=d)
                for a, b, c, d in zip(*(x.tolist() for x in (self.e_lo, self.e_hi, self.phi_lo, self.phi_hi)))]

    def to_dataframe(self):
        return _frame(self.records(), ["e_lo", "e_hi", "phi_lo", "phi_hi"])


@dataclass
class NeutrinoDataset:
    """Bins [Q2_lo, Q2_hi] (GeV^2) with the measured value, its error (None
    for event counts), the covariance (None when the experiment gives none)
    and the flux."""

    info: DatasetInfo
    Q2_lo: np.ndarray
    Q2_hi: np.ndarray
    value: np.ndarray
    error: Optional[np.ndarray]
    covariance: Optional[np.ndarray]
    flux: Flux
    # A table in T_mu and cos(theta_mu) (in a fit's result only): arrays
    # cos_lo, cos_hi, T_lo, T_hi (GeV) of its cells, whose values and errors
    # are `value` and `error` (1e-38 cm^2/GeV); Q2_lo and Q2_hi are empty.
    cells: Optional[dict] = field(default=None, repr=False)

    @property
    def name(self) -> str:
        return self.info.name

    def records(self) -> List[dict]:
        """One dict per bin: dataset, Q2_lo, Q2_hi, value, error (nan for
        counts); per cell of a table in T_mu and cos(theta_mu): dataset,
        cos_lo, cos_hi, T_lo, T_hi, value, error."""
        if self.cells is not None:
            keys = ("cos_lo", "cos_hi", "T_lo", "T_hi")
            return [dict(dataset=self.name, **dict(zip(keys, edges)), value=v, error=e)
                    for *edges, v, e in zip(*(self.cells[k].tolist() for k in keys), self.value.tolist(),
                                            self.error.tolist())]
        error = self.error if self.error is not None else np.full(len(self.value), np.nan)
        return [dict(dataset=self.name, Q2_lo=a, Q2_hi=b, value=v, error=e)
                for a, b, v, e in zip(*(x.tolist() for x in (self.Q2_lo, self.Q2_hi, self.value, error)))]

    def to_dataframe(self):
        return _frame(self.records(), ["dataset", "Q2_lo", "Q2_hi", "value", "error"])


@dataclass
class FormFactorDataset:
    """Values of F_A/g_A at points Q2 (GeV^2) with their covariance, derived
    from a published axial form factor (lattice2026); a fit compares them with
    the model's F_A/g_A, without a normalisation."""

    name: str
    title: str
    reference: str
    published: str  # the source's own result
    folder: str  # under the data folder
    Q2: np.ndarray
    value: np.ndarray
    covariance: np.ndarray

    def records(self) -> List[dict]:
        """One dict per point: dataset, Q2_lo = Q2_hi = Q2, value, error (sqrt of the covariance's diagonal)."""
        error = np.sqrt(np.diag(self.covariance))
        return [dict(dataset=self.name, Q2_lo=q, Q2_hi=q, value=v, error=e)
                for q, v, e in zip(self.Q2.tolist(), self.value.tolist(), error.tolist())]


def _dataset(raw) -> NeutrinoDataset:
    return NeutrinoDataset(info=DatasetInfo(**raw["info"]), Q2_lo=raw["Q2_lo"], Q2_hi=raw["Q2_hi"],
                           value=raw["value"], error=raw["error"], covariance=raw["covariance"],
                           flux=Flux(**raw["flux"]), cells=raw.get("cells"))


def datasets() -> List[DatasetInfo]:
    """Every shipped dataset, as qe_tables fit knows them."""
    return [DatasetInfo(**d) for d in _datasets()]


def load_dataset(name: str, q2min: float = 0.0, q2max: float = HIGHEST_Q2) -> NeutrinoDataset:
    """The dataset `name` read from the data folder (see qekit.data_roots), with
    the bins lying wholly inside q2min <= Q2 <= q2max (GeV^2).  An unknown name
    or a malformed file raises ValueError, a missing file OSError, each with
    qe_tables' message."""
    return _dataset(_load_dataset(name, q2min, q2max))


@dataclass
class FitParameter:
    """A fitted parameter.  When Delta chi2 stays below 1 from the best fit
    up to an edge of the range [lo, hi] that side has no crossing (open_below,
    open_above; its error is nan): the interval is a one-sided limit.
    pieces: for the parameter scanned over its range, the number of separate
    intervals with Delta chi2 < 1 (1: one interval); 0 for the others."""

    name: str  # "m_A" (GeV) or "norm" (factor on every prediction)
    value: float
    # Half the distance between the Delta chi2 = 1 crossings, and each side;
    # None when the fit computed the Hessian's errors alone (errors="hessian").
    error: Optional[float]
    error_minus: Optional[float]
    error_plus: Optional[float]
    error_hessian: float  # nan when the Hessian is not positive definite
    lo: float = float("nan")  # the range searched
    hi: float = float("nan")
    open_below: bool = False
    open_above: bool = False
    pieces: int = 0


@dataclass
class OtherMinimum:
    """A local minimum of the chi2 other than the best fit."""

    values: Dict[str, float]
    chi2: float
    delta_chi2: float  # above the best fit's


@dataclass
class FitTerm:
    """One dataset of a fit: its chi2 over its bins, the profiled
    normalisation and the best-fit prediction of every bin."""

    dataset: Union[NeutrinoDataset, FormFactorDataset]
    chi2: float
    bins: int
    norm: float
    prediction: np.ndarray
    nuclear: str = ""  # the nuclear correction this dataset's model took


@dataclass(repr=False)
class FitResult:
    """The fitted parameters, the chi2 at the minimum with its degrees of
    freedom and p-value, and one FitTerm per dataset (bins, data and
    best-fit prediction); repr() is a one-line summary."""

    parameters: List[FitParameter]
    chi2: float
    ndf: int
    p_value: float
    terms: List[FitTerm] = field(default_factory=list)
    other_minima: List[OtherMinimum] = field(default_factory=list)  # deepest first
    predictions: int = 0  # model predictions computed
    evaluations: Optional[int] = 0  # dsigma/dQ2 evaluations (None: not counted)
    errors: str = "profile"  # "hessian": no Delta chi2 = 1 profiles, their fields None
    # Fits of axial="zexp" coefficients: chi2 = chi2_data + chi2_prior, the
    # prior's width, the Hessian covariance {"names": [...], "matrix":
    # [[...]]}, the derived quantities {name: {"value", "error", "unit"}}
    # and the "unphysical: ..." flags; None otherwise.
    chi2_data: Optional[float] = None
    chi2_prior: Optional[float] = None
    prior_width: Optional[float] = None
    prior_scale: Optional[str] = None  # "one" or "a0", as qe_tables fit --prior-scale
    prior_effective_width: Optional[float] = None  # the Gaussian's width: prior_width, or times |a_0| of the start
    covariance: Optional[dict] = None
    derived: Optional[dict] = None
    unphysical: Optional[List[str]] = None
    # Fits of axial="zexp": the expansion found, as the "axial" object of
    # qe_tables fit --json ({"form": "zexp", "kmax", "t_cut", "t0",
    # "sum_rules", "g_A", "a", "fitted", "covariance"}); Model(axial=result)
    # evaluates it, with bands.  None otherwise.
    axial: Optional[dict] = None

    def __repr__(self) -> str:
        # The numbers to 4 significant digits; the full values are the fields.
        def summary(p: FitParameter) -> str:
            if p.error is None:
                return f"{p.name}={p.value:.4g} +- {p.error_hessian:.2g} (Hessian)"
            # A side without a Delta chi2 = 1 crossing is a one-sided limit.
            if p.open_below and p.open_above:
                return f"{p.name}={p.value:.4g} (unbounded in [{p.lo:.4g}, {p.hi:.4g}])"
            if p.open_above:
                return f"{p.name}={p.value:.4g} (>{p.value - p.error_minus:.4g})"
            if p.open_below:
                return f"{p.name}={p.value:.4g} (<{p.value + p.error_plus:.4g})"
            return f"{p.name}={p.value:.4g} +- {p.error:.2g}"

        fitted = ", ".join(summary(p) for p in self.parameters)
        names = [t.dataset.name for t in self.terms]
        return (f"FitResult({fitted}, chi2={self.chi2:.4g}, ndf={self.ndf}, p_value={self.p_value:.3g}, "
                f"datasets={names})")

    def __getitem__(self, name: str) -> FitParameter:
        for p in self.parameters:
            if p.name == name:
                return p
        raise KeyError(name)

    def records(self) -> List[dict]:
        """One dict per bin of every dataset: dataset, Q2_lo, Q2_hi, value,
        error, fit (the best-fit prediction, normalisation applied)."""
        rows = []
        for term in self.terms:
            for record, fit in zip(term.dataset.records(), term.prediction.tolist()):
                rows.append(dict(record, fit=fit))
        return rows

    def to_dataframe(self):
        if self.terms and getattr(self.terms[0].dataset, "cells", None) is not None:
            return _frame(self.records(), ["dataset", "cos_lo", "cos_hi", "T_lo", "T_hi", "value", "error", "fit"])
        return _frame(self.records(), ["dataset", "Q2_lo", "Q2_hi", "value", "error", "fit"])

    def parameter_records(self) -> List[dict]:
        """One dict per fitted parameter."""
        return [vars(p).copy() for p in self.parameters]


def fit(datasets: Sequence[str], free: Sequence[str] = ("m_A",), model=None, q2min: float = 0.0,
        q2max: float = HIGHEST_Q2, rtol: float = 1e-7, nuclear: Optional[str] = None,
        prior_width: Optional[float] = None, prior_scale: Optional[str] = None,
        errors: str = "profile", threads: int = 0) -> FitResult:
    """Fit the parameters `free` ("m_A" in 0.2 to 5 GeV, "norm" in 0.05 to
    20) to the datasets named, their chi2 summed, each compared as its
    experiment prescribes; as qe_tables fit, with the same rule for the model.

    model: a qekit.Model gives the form factors, g_A, the axial form factor
    and the start of m_A (None: those of qe_tables fit without model
    options).  Each dataset takes its own nuclear correction unless `nuclear`
    names one for all (qe_tables fit --nuclear), and its own beam and
    charged lepton (the muon): a model with another lepton, the antineutrino
    or a nuclear correction of its own is refused (ValueError).  The
    relativistic Fermi gas is fitted like qe_tables fit --nuclear rfg: a model
    Model(nuclear="rfg", p_F=..., E_B=..., kappa=...) or nuclear="rfg" (carbon's
    gas), to datasets binned in Q2_QE (miniboone2010) or in cells of T_mu
    and cos(theta_mu) (miniboone2010_2d, miniboone2013_2d; those take the
    Fermi gas only, whole, and no dataset binned in Q2 beside them).  Only
    bins inside q2min <= Q2 <= q2max (GeV^2) are fitted; rtol is the
    relative tolerance of every integral of the predictions.

    With model=Model(axial="zexp", ...), free names its coefficients "a1".."aN"
    (-20 to 20, starting at the model's zexp_a; m_A is refused) and "norm";
    the chi2 adds the prior sum_k (a_k/prior_width)^2 over every coefficient
    past a_0 (prior_width None: 5, 0: none), as qe_tables fit --prior-width;
    prior_scale="a0" bounds the ratios a_k/a_0 instead (the width becomes
    prior_width |a_0|, a_0 of the model's zexp_a, the start, held fixed;
    None or "one": the coefficients), as --prior-scale;
    and the result carries the covariance and the derived quantities.

    errors: "profile" (the Delta chi2 = 1 crossings of each parameter's
    profile and the Hessian's errors) or "hessian" (the Hessian's alone,
    faster; error, error_minus and error_plus are then None), as qe_tables
    fit --errors.

    threads: threads for the predictions of the Fermi gas (its cells, and
    the points of its tabulation when p_F, E_B or kappa is free; 0: one per
    core), as qe_tables fit --threads; every result is the same for any
    number.  A fit that frees a parameter of the gas tabulates its
    predictions in that parameter and m_A and interpolates them (the header
    of qe_tables fit says how, and how close the checks came).

    "lattice2026" (qekit.FormFactorDataset in the result's terms) compares the
    model's F_A/g_A at its points with the lattice-QCD average's, any axial
    form factor (m_A of the dipole or the z-expansion coefficients); q2min and
    q2max must hold all its points.

    A parameter the chi2 does not depend on, a dataset named twice or fewer
    numbers than parameters (ndf < 0) raise ValueError; at ndf = 0 the
    p-value is nan.  The GIL is released while the
    fit runs; Ctrl-C (any signal handler's exception) stops it and is raised.
    """
    raw = _fit(datasets, free, model, nuclear, q2min, q2max, rtol, prior_width, prior_scale, errors, threads)
    if raw["errors"] == "hessian":
        for p in raw["parameters"]:
            p.update(error=None, error_minus=None, error_plus=None)
    return FitResult(
        parameters=[FitParameter(**p) for p in raw["parameters"]],
        chi2=raw["chi2"], ndf=raw["ndf"], p_value=raw["p_value"],
        terms=[FitTerm(dataset=FormFactorDataset(**t["form_factor"]) if "form_factor" in t else _dataset(t["dataset"]),
                       chi2=t["chi2"], bins=t["bins"], norm=t["norm"],
                       prediction=t["prediction"], nuclear=t["nuclear"]) for t in raw["terms"]],
        other_minima=[OtherMinimum(**m) for m in raw["other_minima"]],
        predictions=raw["predictions"], evaluations=raw["evaluations"], errors=raw["errors"],
        **{key: raw[key] for key in ("chi2_data", "chi2_prior", "prior_width", "prior_scale", "prior_effective_width",
                                     "covariance", "derived", "unphysical", "axial") if key in raw})
