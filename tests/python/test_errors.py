"""Bad input raises ValueError with qe_tables' message; nothing ends the
process (a name the model does not know would, were it not refused first)."""

import subprocess
import sys

import numpy as np
import pytest

import qekit
from conftest import qe_tables_message

# Model keyword arguments and the qe_tables options that say the same.
BAD_MODELS = [
    (dict(gep="Dipole"), ["--gep", "Dipole"]),
    (dict(gen="Olsson"), ["--gen", "Olsson"]),
    (dict(gmp="HallA"), ["--gmp", "HallA"]),
    (dict(gmn="Galster"), ["--gmn", "Galster"]),
    (dict(nuclear="none"), ["--nuclear", "none"]),
    (dict(nuclear=""), ["--nuclear", ""]),
    (dict(gep="Olsson" + "x" * 40), ["--gep", "Olsson" + "x" * 40]),
    (dict(m_A=0.0), ["--ma", "0"]),
    (dict(m_A=-1.5), ["--ma", "-1.5"]),
    (dict(m_A=float("inf")), ["--ma", "inf"]),
    (dict(m_A=150.0), ["--ma", "150"]),
    (dict(g_A=-101.0), ["--ga", "-101"]),
    (dict(m_A=float("nan")), ["--ma", "nan"]),
    (dict(g_A=float("nan")), ["--ga", "nan"]),
    (dict(g_P=float("-inf")), ["--gp", "-inf"]),
    (dict(m_l=-0.1), ["--ml", "-0.1"]),
    (dict(m_l=1e3), ["--ml", "1000"]),
    (dict(lepton="muon"), ["--lepton", "muon"]),
    (dict(lepton="mu", m_l=0.1), ["--lepton", "mu", "--ml", "0.1"]),
    (dict(axial="zexp"), ["--axial", "zexp"]),
    (dict(V_ud=1.5), ["--vud", "1.5"]),
    (dict(V_ud=0.0), ["--vud", "0"]),
]


@pytest.mark.parametrize("kwargs, options", BAD_MODELS, ids=[" ".join(o) for _, o in BAD_MODELS])
def test_bad_model_options_raise_the_command_line_message(kwargs, options):
    with pytest.raises(ValueError) as error:
        qekit.Model(**kwargs)
    assert str(error.value) == qe_tables_message(*options, "sigma")


MODEL = qekit.Model()


@pytest.mark.parametrize("call, options", [
    (lambda: MODEL.sigma(1.0, rtol=1e-9), ["sigma", "--rtol", "1e-09"]),
    (lambda: MODEL.sigma(1.0, rtol=0.5), ["sigma", "--rtol", "0.5"]),
    (lambda: MODEL.sigma(1.0, threads=-1), ["sigma", "--threads", "-1"]),
    (lambda: MODEL.dsigma_dq2(-0.1, 1.0, threads=2000), ["sigma", "--threads", "2000"]),
    # The default dipole axial form factor has no band.
    (lambda: MODEL.sigma(1.0, band=True), ["sigma", "--band"]),
    (lambda: MODEL.dsigma_dq2(-0.1, 1.0, band=True), ["dsigma", "--band"]),
    (lambda: MODEL.form_factors(1.0, band=True), ["ff", "--band"]),
])
def test_bad_method_options_raise_the_command_line_message(call, options):
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == qe_tables_message(*options)


def test_an_unknown_method_lists_the_methods():
    with pytest.raises(ValueError, match=r"^--method: simpson not in \{trapezoid,midpoint,adaptive\}$"):
        MODEL.sigma(1.0, method="simpson")


# Arguments outside their domain: the element the message names, and the
# qe_tables options that take the same quantity (their message follows the
# option's name).
@pytest.mark.parametrize("call, where, options", [
    (lambda: MODEL.dsigma_dq2(-0.1, [[1.0, 2.0], [-3.0, 1.0]]), "e_nu[2]", ["sigma", "--emin", "-3"]),
    (lambda: MODEL.sigma([1.0, np.nan]), "e_nu[1]", ["sigma", "--emin", "nan"]),
    (lambda: MODEL.sigma(np.inf), "e_nu", ["sigma", "--emin", "inf"]),
    (lambda: MODEL.sigma([0.0, 2e6]), "e_nu[1]", ["sigma", "--emin", "2e+06"]),
    (lambda: MODEL.q2_range(-1.0), "e_nu", ["sigma", "--emin", "-1"]),
    (lambda: MODEL.form_factors([0.5, -0.25]), "Q2[1]", ["ff", "--q2min", "-0.25"]),
    (lambda: MODEL.form_factors(2e4), "Q2", ["ff", "--q2min", "20000"]),
])
def test_arguments_outside_their_domain_raise_the_command_line_message(call, where, options):
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == where + ": " + qe_tables_message(*options).split(": ", 1)[1]


@pytest.mark.parametrize("q2, message", [
    (np.nan, "q2: 'nan' is not a finite number"),
    ([-0.1, -np.inf], "q2[1]: '-inf' is not a finite number"),
    (-2e4, "q2: -20000 is out of range: it must lie between -10000 and 10000"),
])
def test_q2_must_be_finite_and_within_the_verified_range(q2, message):
    with pytest.raises(ValueError) as error:
        MODEL.dsigma_dq2(q2, 1.0)
    assert str(error.value) == message


def test_words_and_mismatched_types_raise_not_exit():
    with pytest.raises(ValueError):
        MODEL.sigma("abc")
    with pytest.raises(TypeError):
        qekit.Model(m_A="1.05")
    with pytest.raises(TypeError):
        qekit.Model(1.05)  # keyword arguments only


def test_a_process_survives_every_bad_input():
    # In a fresh interpreter, so that an exit would show as its status rather
    # than end this test run: every bad call raises, and the process goes on
    # to compute with a good model.
    script = "\n".join([
        "import qekit",
        "bad = [dict(gep='x'), dict(gen='x'), dict(gmp='x'), dict(gmn='x'), dict(nuclear='x'), dict(m_A=-1.0)]",
        "for kwargs in bad:",
        "    try:",
        "        qekit.Model(**kwargs)",
        "    except ValueError:",
        "        pass",
        "    else:",
        "        raise SystemExit(3)",
        "print(float(qekit.Model().sigma(1.0)))",
    ])
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    assert 0.5 < float(run.stdout) < 2.0
