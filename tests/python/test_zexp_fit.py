"""qekit.fit of z-expansion coefficients: the same fit as qe_tables fit
(coefficients, errors, covariance, chi2 split into data and prior, derived
quantities) and the refusals as ValueError."""

import json
import os
import tempfile

import pytest

import qekit
from conftest import qe_tables

MODEL = dict(axial="zexp", kmax=8, t_cut=0.1764, t0=-0.28, sum_rules=True, zexp_a=[2.3, -0.6, -3.8, 2.3],
             g_A=-1.2723)
CLI_MODEL = ["--axial", "zexp", "--kmax", "8", "--tcut", "0.1764", "--t0", "-0.28", "--sum-rules", "on",
             "--zexp-a", "2.3,-0.6,-3.8,2.3", "--ga", "-1.2723"]


def close(a, b, tol=1e-9):
    # The JSON prints 10 significant digits.
    return abs(a - b) <= tol * max(1.0, abs(b))


@pytest.mark.parametrize("scale", [None, "a0"])
def test_same_fit_as_the_command_line(scale):
    result = qekit.fit(["minerva2023"], free=["a1", "a2"], model=qekit.Model(**MODEL), prior_width=3,
                       prior_scale=scale)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "fit.json")
        options = ["--prior-scale", scale] if scale else []
        out = qe_tables(*CLI_MODEL, "fit", "minerva2023", "--free", "a1,a2", "--prior-width", "3", *options,
                        "--json", path)
        with open(path) as f:
            cli = json.load(f)
    assert result.prior_scale == cli["prior_scale"] == (scale or "one")
    assert ("(a_k/(w |a_0|))^2" in out) == (scale == "a0")
    # a_0 = F_A(Q2 = -t0) of the start: the width of a ratio prior is 3 |a_0|.
    a0 = qekit.Model(**MODEL).form_factors([0.28])["F_A"][0]
    assert result.prior_effective_width == pytest.approx(3 * abs(a0) if scale == "a0" else 3, rel=1e-12)
    for p in result.parameters:
        for key in ("value", "error_minus", "error_plus", "error_hessian"):
            assert close(getattr(p, key), cli["parameters"][p.name][key]), (p.name, key)
    for key in ("chi2", "chi2_data", "chi2_prior", "prior_width"):
        assert close(getattr(result, key), cli[key]), key
    assert result.chi2 == pytest.approx(result.chi2_data + result.chi2_prior, rel=1e-12)
    assert result.covariance["names"] == cli["covariance"]["names"] == ["a1", "a2"]
    for row, cli_row in zip(result.covariance["matrix"], cli["covariance"]["matrix"]):
        assert all(close(x, y) for x, y in zip(row, cli_row))
    assert set(result.derived) == set(cli["derived"])
    for name, q in result.derived.items():
        assert close(q["value"], cli["derived"][name]["value"]), name
        assert close(q["error"], cli["derived"][name]["error"]), name
        assert q["unit"] == cli["derived"][name]["unit"]
    assert result.unphysical == cli["unphysical"]


def test_an_axial_mass_fit_has_no_prior():
    result = qekit.fit(["minerva2023"])
    assert result.chi2_prior is None and result.covariance is None


def test_hessian_errors_alone():
    model = qekit.Model(**MODEL)
    hessian = qekit.fit(["minerva2023"], free=["a1", "a2"], model=model, errors="hessian")
    both = qekit.fit(["minerva2023"], free=["a1", "a2"], model=model)
    assert hessian.errors == "hessian" and both.errors == "profile"
    for h, p in zip(hessian.parameters, both.parameters):
        assert h.error is None and h.error_minus is None and h.error_plus is None
        assert h.value == p.value and h.error_hessian == p.error_hessian
        assert p.error > 0
    assert "(Hessian)" in repr(hessian)


@pytest.mark.parametrize("kwargs, message", [
    (dict(free=["m_A"], model=qekit.Model(**MODEL)), "m_A is not a parameter of"),
    (dict(free=["a1"]), "a z-expansion coefficient is a parameter of"),
    (dict(free=["a5"], model=qekit.Model(**MODEL)), "'a5' is not a parameter of this"),
    (dict(free=["m_A"], prior_width=2.0), "prior_width applies to fits of axial='zexp' coefficients only"),
    (dict(free=["a1"], model=qekit.Model(**MODEL), prior_width=-1.0), "prior_width: "),
    (dict(free=["m_A"], prior_scale="a0"), "prior_scale applies to fits of axial='zexp' coefficients only"),
    (dict(free=["a1"], model=qekit.Model(**MODEL), prior_scale="A0"), "prior_scale: 'A0' is not a prior scale"),
    (dict(free=["a1"], model=qekit.Model(**MODEL), errors="both"),
     "errors: 'both' is not a choice; the choices are 'profile' and 'hessian'"),
])
def test_refused(kwargs, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(")):
        qekit.fit(["minerva2023"], **kwargs)
