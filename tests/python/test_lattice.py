"""qekit.fit with the lattice-QCD pseudo-data lattice2026: the published
coefficients and covariance given back by a fit of the average's own shape,
the form-factor dataset in the result, the joint fit's ndf and the
refusals, as qe_tables fit."""

import re

import numpy as np
import pytest

import qekit

SHAPE = dict(axial="zexp", kmax=6, t_cut=0.161604, t0=-0.5, g_A=-1.2754, zexp_a=[0.0, 0.0])
# arXiv:2601.02676 as transcribed, F_A(0) > 0: qekit's g_A < 0 flips the a_k.
PUBLISHED = (-1.70104640, 0.26324902)
COVARIANCE = [[0.00175929, -0.00294651], [-0.00294651, 0.00807158]]


def test_alone_it_gives_back_the_published_coefficients():
    r = qekit.fit("lattice2026", free=["a1", "a2"], model=qekit.Model(**SHAPE), prior_width=0)
    assert abs(r["a1"].value + PUBLISHED[0]) < 1e-6
    assert abs(r["a2"].value + PUBLISHED[1]) < 1e-6
    assert np.allclose(r.covariance["matrix"], COVARIANCE, rtol=1e-3, atol=0)
    assert r.ndf == 0 and np.isnan(r.p_value)
    term = r.terms[0]
    assert isinstance(term.dataset, qekit.FormFactorDataset)
    assert term.bins == 2 and term.norm == 1.0
    assert term.dataset.Q2.tolist() == [0.25, 1.0]
    # The best fit reproduces the pseudo-data it was fitted to.
    assert np.allclose(term.prediction, term.dataset.value, rtol=0, atol=1e-7)
    assert [rec["Q2_lo"] for rec in r.records()] == [0.25, 1.0]


def test_joint_fit_counts_the_points():
    r = qekit.fit(["minerva2023", "lattice2026"])
    assert r.ndf == 15 + 2 - 1
    assert [t.dataset.name for t in r.terms] == ["minerva2023", "lattice2026"]
    assert r.chi2 == pytest.approx(sum(t.chi2 for t in r.terms), rel=1e-9)


@pytest.mark.parametrize("kwargs, message", [
    (dict(datasets="lattice2026", q2max=0.5), "q2max=0.5 leaves out the point Q2 = 1 GeV^2 of lattice2026"),
    (dict(datasets="lattice2026", free=["m_A", "norm"]), "fit: norm scales cross-sections, and lattice2026 has none"),
    (dict(datasets=["lattice2026", "lattice2026"]), "fit: lattice2026 is named twice"),
])
def test_refusals(kwargs, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        qekit.fit(**kwargs)


def test_load_dataset_names_what_it_is():
    with pytest.raises(ValueError, match="'lattice2026' holds F_A/g_A, not a neutrino measurement"):
        qekit.load_dataset("lattice2026")
