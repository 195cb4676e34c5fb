"""qekit.Model(axial=...) with the z expansion of a fit: the FitResult of
qekit.fit, the path of a JSON file holding its "axial" object, and the file
qe_tables fit --json writes give the same doubles (values and bands); the
band is J C J^T for a k_max 2 expansion without sum rules written out here;
conflicting keywords and bad fits raise ValueError."""

import json
import math
import os
import tempfile

import numpy as np
import pytest

import qekit
from conftest import QE_TABLES, assert_same_bits, qe_tables

T_CUT, T0, G_A = 0.1764, -0.5, -1.2723
K2 = dict(axial="zexp", kmax=2, t_cut=T_CUT, t0=T0, sum_rules=False, zexp_a=[1.5, -0.5], g_A=G_A)
Q2 = np.linspace(0.0, 3.0, 13)
E = np.array([0.5, 1.0, 2.0, 5.0])


@pytest.fixture(scope="module")
def result():
    return qekit.fit(["anl1982"], free=["a1", "a2"], model=qekit.Model(**K2), q2max=1.0)


def write_axial(folder, axial):
    path = os.path.join(folder, "fit.json")
    with open(path, "w") as f:
        json.dump({"chi2": 1.0, "axial": axial}, f)
    return path


def same_model(a, b):
    for band in (False, True):
        for x, y in zip(np.atleast_1d(a.sigma(E, band=band)), np.atleast_1d(b.sigma(E, band=band))):
            assert_same_bits(x, y)
        fa, fb = a.form_factors(Q2, band=band), b.form_factors(Q2, band=band)
        for key in fa:
            assert_same_bits(fa[key], fb[key])
        for x, y in zip(a.dsigma_dq2(Q2, 2.0, band=band), b.dsigma_dq2(Q2, 2.0, band=band)):
            assert_same_bits(x, y)


def test_result_carries_the_expansion(result):
    ax = result.axial
    assert ax["form"] == "zexp" and ax["kmax"] == 2 and ax["sum_rules"] is False
    assert (ax["t_cut"], ax["t0"], ax["g_A"]) == (T_CUT, T0, G_A)
    assert ax["a"] == [result["a1"].value, result["a2"].value]
    names = result.covariance["names"]
    block = [[result.covariance["matrix"][names.index(i)][names.index(j)] for j in ("a1", "a2")]
             for i in ("a1", "a2")]
    assert ax["covariance"] == block
    assert qekit.fit(["anl1982"]).axial is None  # a fit of m_A has none


def test_result_and_file_are_the_same_model(result):
    from_result = qekit.Model(axial=result, lepton="mu")
    with tempfile.TemporaryDirectory() as folder:
        from_path = qekit.Model(axial=write_axial(folder, result.axial), lepton="mu")
    same_model(from_result, from_path)
    assert from_result.zexp_a == result.axial["a"]
    assert from_result.g_A == G_A


def test_band_is_JCJ(result):
    # F_A = g_A + a1 (z - z0) + a2 (z^2 - z0^2): J = (z - z0, z^2 - z0^2).
    a, c = result.axial["a"], np.array(result.axial["covariance"])
    z = lambda q: (math.sqrt(T_CUT + q) - math.sqrt(T_CUT - T0)) / (math.sqrt(T_CUT + q) + math.sqrt(T_CUT - T0))
    ff = qekit.Model(axial=result).form_factors(Q2, band=True)
    for q, value, error in zip(Q2, ff["F_A"], ff["F_A_err"]):
        j = np.array([z(q) - z(0.0), z(q) ** 2 - z(0.0) ** 2])
        assert value == pytest.approx(G_A + a[0] * j[0] + a[1] * j[1], rel=1e-15, abs=1e-15)
        assert error == pytest.approx(math.sqrt(j @ c @ j), rel=1e-13, abs=1e-15)


def test_command_line_file_is_the_same_model(result):
    if not QE_TABLES:
        pytest.skip("QE_TABLES is not set (run the tests through ctest)")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "cli.json")
        qe_tables("--axial", "zexp", "--sum-rules", "off", "--kmax", "2", "--tcut", "0.1764", "--t0", "-0.5",
                  "--ga", "-1.2723", "--zexp-a", "1.5,-0.5", "fit", "anl1982", "--free", "a1,a2", "--q2max", "1",
                  "--json", path)
        with open(path) as f:
            cli = json.load(f)["axial"]
        from_cli = qekit.Model(axial=path)
    # The same expansion as the Python fit's to the fits' agreement, and the
    # file's model is exactly the model of its own numbers.
    for x, y in zip(cli["a"], result.axial["a"]):
        assert x == pytest.approx(y, rel=1e-6)
    same_model(from_cli, qekit.Model(axial=dict(cli)))


def test_refusals(result):
    with tempfile.TemporaryDirectory() as folder:
        dipole = os.path.join(folder, "dipole.json")
        with open(dipole, "w") as f:
            json.dump({"parameters": {"m_A": {"value": 1.0}}}, f)
        missing = os.path.join(folder, "missing.json")
        bad_cov = dict(result.axial, covariance=[[1.0, 2.0], [2.0, 1.0]])
        cases = [
            (dict(axial=result, kmax=3), "kmax excludes axial=<a fit>: the fit defines the z expansion"),
            (dict(axial=result, zexp_a=[1.0, 2.0]), "zexp_a excludes axial=<a fit>"),
            (dict(axial=result, t0=-0.3), "t0 excludes axial=<a fit>"),
            (dict(axial=result, g_A=-1.27), "g_A: -1.27 differs from g_A = -1.2723 of the fit given"),
            (dict(axial=dipole), "axial: " + dipole + ": a fit of the dipole's m_A"),
            (dict(axial=missing), "axial: " + missing + ": cannot read"),
            (dict(axial=bad_cov), "axial: the fit given: axial.covariance is not positive semi-definite"),
            (dict(axial=dict(result.axial, kmax=20)), "axial.kmax: 20 is out of range"),
            (dict(axial=qekit.fit(["anl1982"])), "axial: the fit has no z expansion of F_A"),
        ]
        for kwargs, message in cases:
            with pytest.raises(ValueError) as error:
                qekit.Model(**kwargs)
            assert message in str(error.value), (kwargs, str(error.value))
            assert "\n" not in str(error.value)
    with pytest.raises(TypeError):
        qekit.Model(axial=3)
    # The fit's own g_A may be given.
    assert qekit.Model(axial=result, g_A=G_A).g_A == G_A
