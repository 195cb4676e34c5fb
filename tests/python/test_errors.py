"""Bad input raises ValueError with qe_tables' message, led by the Python
keyword instead of the option; nothing ends the process (a name the model
does not know would, were it not refused first)."""

import subprocess
import sys

import numpy as np
import pytest

import qekit
from conftest import qe_tables, qe_tables_message

# The Python keyword of each qe_tables option.
KEYWORDS = {"--nuclear": "nuclear", "--gep": "gep", "--gen": "gen", "--gmp": "gmp", "--gmn": "gmn",
            "--axial": "axial", "--ma": "m_A", "--ga": "g_A", "--gp": "g_P", "--ml": "m_l", "--lepton": "lepton",
            "--vud": "V_ud", "--rtol": "rtol", "--threads": "threads", "--kmax": "kmax", "--tcut": "t_cut",
            "--t0": "t0", "--sum-rules": "sum_rules", "--zexp-a": "zexp_a"}


def keyword_message(options):
    """qe_tables' message for options, "--ma: ..." read as "m_A: ..."."""
    option, rest = qe_tables_message(*options).split(": ", 1)
    return KEYWORDS[option] + ": " + rest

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
    # g_A = F_A(0) = 0: no axial current; F_A/g_A and r_A^2 would divide by 0.
    (dict(g_A=0.0), ["--ga", "0"]),
    (dict(m_A=float("nan")), ["--ma", "nan"]),
    (dict(g_A=float("nan")), ["--ga", "nan"]),
    (dict(g_P=float("-inf")), ["--gp", "-inf"]),
    (dict(m_l=-0.1), ["--ml", "-0.1"]),
    (dict(m_l=1e3), ["--ml", "1000"]),
    (dict(lepton="muon"), ["--lepton", "muon"]),
    (dict(axial="zexp_"), ["--axial", "zexp_"]),
    # The general z expansion: as many coefficients as its shape leaves free,
    # a possible shape, and its keywords only with it.
    (dict(axial="zexp"), ["--axial", "zexp"]),
    (dict(axial="zexp", zexp_a=[1, 2, 3]), ["--axial", "zexp", "--zexp-a", "1,2,3"]),
    (dict(axial="zexp", kmax=10, zexp_a=[1, 2, 3, 4]), ["--axial", "zexp", "--kmax", "10", "--zexp-a", "1,2,3,4"]),
    (dict(axial="zexp", kmax=3, sum_rules=False, zexp_a=[1, 2]),
     ["--axial", "zexp", "--kmax", "3", "--sum-rules", "off", "--zexp-a", "1,2"]),
    (dict(axial="zexp", kmax=13, zexp_a=[1]), ["--axial", "zexp", "--kmax", "13", "--zexp-a", "1"]),
    (dict(axial="zexp", t_cut=0.2, t0=0.3, zexp_a=[1, 2, 3, 4]),
     ["--axial", "zexp", "--tcut", "0.2", "--t0", "0.3", "--zexp-a", "1,2,3,4"]),
    # A coefficient far outside every fit's range (the fit searches -20 to 20).
    (dict(axial="zexp", zexp_a=[1e6, 1, 1, 1]), ["--axial", "zexp", "--zexp-a", "1e6,1,1,1"]),
    (dict(axial="zexp", zexp_a=[1, 2, 3, -100.5]), ["--axial", "zexp", "--zexp-a", "1,2,3,-100.5"]),
    (dict(V_ud=1.5), ["--vud", "1.5"]),
    (dict(V_ud=0.0), ["--vud", "0"]),
]


@pytest.mark.parametrize("kwargs, options", BAD_MODELS, ids=[" ".join(o) for _, o in BAD_MODELS])
def test_bad_model_options_raise_the_command_line_message(kwargs, options):
    with pytest.raises(ValueError) as error:
        qekit.Model(**kwargs)
    message = str(error.value)
    assert message == keyword_message(options + ["sigma"])
    assert "--" not in message


@pytest.mark.parametrize("kwargs, keyword", [
    (dict(kmax=9), "kmax"),
    (dict(axial="zexp_deuterium", zexp_a=[1, 2, 3, 4]), "zexp_a"),
    (dict(t0=-0.5), "t0"),
    (dict(t_cut=0.2), "t_cut"),
    (dict(sum_rules=False), "sum_rules"),
])
def test_z_expansion_keywords_need_the_general_expansion(kwargs, keyword):
    with pytest.raises(ValueError, match=rf"^{keyword} applies to axial='zexp' only$"):
        qekit.Model(**kwargs)


def test_lepton_and_mass_exclude_each_other():
    with pytest.raises(ValueError, match=r"^lepton excludes m_l$"):
        qekit.Model(lepton="mu", m_l=0.1)


MODEL = qekit.Model()


@pytest.mark.parametrize("call, options", [
    (lambda: MODEL.sigma(1.0, rtol=1e-9), ["sigma", "--rtol", "1e-09"]),
    (lambda: MODEL.sigma(1.0, rtol=0.5), ["sigma", "--rtol", "0.5"]),
    (lambda: MODEL.sigma(1.0, threads=-1), ["sigma", "--threads", "-1"]),
    (lambda: MODEL.dsigma_dq2(0.1, 1.0, threads=2000), ["sigma", "--threads", "2000"]),
    (lambda: MODEL.form_factors(0.1, threads=2000), ["sigma", "--threads", "2000"]),
])
def test_bad_method_options_raise_the_command_line_message(call, options):
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == keyword_message(options)


# The default dipole axial form factor has no covariance, so no band.
@pytest.mark.parametrize("call", [
    lambda: MODEL.sigma(1.0, band=True),
    lambda: MODEL.dsigma_dq2(0.1, 1.0, band=True),
    lambda: MODEL.form_factors(1.0, band=True),
])
def test_a_band_needs_a_z_expansion(call):
    with pytest.raises(ValueError, match=r"^band=True needs a z-expansion axial form factor \(axial='zexp_deuterium' "
                                         r"or 'zexp_hydrogen'\): the dipole has no covariance$"):
        call()


# The general z expansion's coefficients are the user's, without covariance.
@pytest.mark.parametrize("call", [
    lambda model: model.sigma(1.0, band=True),
    lambda model: model.dsigma_dq2(0.1, 1.0, band=True),
    lambda model: model.form_factors(1.0, band=True),
])
def test_a_band_needs_a_covariance(call):
    model = qekit.Model(axial="zexp", zexp_a=[2.3, -0.6, -3.8, 2.3])
    with pytest.raises(ValueError, match=r"^band=True needs a covariance of the z-expansion coefficients: "
                                         r"axial='zexp_deuterium' and 'zexp_hydrogen' have one, axial='zexp' "
                                         r"\(coefficients given by zexp_a\) has none$"):
        call(model)


def test_an_unknown_method_lists_the_methods():
    with pytest.raises(ValueError, match=r"^method: simpson not in \{trapezoid,midpoint,adaptive\}$"):
        MODEL.sigma(1.0, method="simpson")


# Arguments outside their domain: the element the message names, and the
# qe_tables options that take the same quantity (their message follows the
# option's name).
@pytest.mark.parametrize("call, where, options", [
    (lambda: MODEL.dsigma_dq2(0.1, [[1.0, 2.0], [-3.0, 1.0]]), "e_nu[2]", ["sigma", "--emin", "-3"]),
    (lambda: MODEL.sigma([1.0, np.nan]), "e_nu[1]", ["sigma", "--emin", "nan"]),
    (lambda: MODEL.sigma(np.inf), "e_nu", ["sigma", "--emin", "inf"]),
    (lambda: MODEL.sigma([0.0, 2e6]), "e_nu[1]", ["sigma", "--emin", "2e+06"]),
    (lambda: MODEL.q2_range(-1.0), "e_nu", ["sigma", "--emin", "-1"]),
    (lambda: MODEL.form_factors([0.5, -0.25]), "Q2[1]", ["ff", "--q2min", "-0.25"]),
    (lambda: MODEL.form_factors(2e4), "Q2", ["ff", "--q2min", "20000"]),
    # A negative Q2 (the model's q2 > 0) is refused by every method.
    (lambda: MODEL.dsigma_dq2([0.5, -0.25], 1.0), "Q2[1]", ["ff", "--q2min", "-0.25"]),
    (lambda: MODEL.dsigma_dq2(np.nan, 1.0), "Q2", ["ff", "--q2min", "nan"]),
    (lambda: MODEL.dsigma_dq2([0.1, np.inf], 1.0), "Q2[1]", ["ff", "--q2min", "inf"]),
    (lambda: MODEL.dsigma_dq2(2e4, 1.0), "Q2", ["ff", "--q2min", "20000"]),
])
def test_arguments_outside_their_domain_raise_the_command_line_message(call, where, options):
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == where + ": " + qe_tables_message(*options).split(": ", 1)[1]


def test_a_negative_Q2_names_the_keyword_not_the_option():
    with pytest.raises(ValueError, match=r"^Q2: -0.1 is out of range: it must be at least 0 and at most 10000$"):
        MODEL.dsigma_dq2(-0.1, 1.0)
    with pytest.raises(TypeError):
        MODEL.dsigma_dq2(q2=0.1, e_nu=1.0)  # the old keyword is gone, not silently renamed


def test_words_and_mismatched_types_raise_not_exit():
    with pytest.raises(TypeError, match="^e_nu: "):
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


def test_the_docstring_names_every_parametrization_the_command_line_takes():
    """Model's docstring lists each slot's names from the same registry as
    qe_tables --help: a parametrization added there cannot be missing here."""
    import re
    help_text = qe_tables("--help")
    for option, keyword in [("--gep", "gep"), ("--gen", "gen"), ("--gmp", "gmp"), ("--gmn", "gmn"),
                            ("--axial", "axial")]:
        names = re.search(option + r" TEXT:([A-Za-z0-9_|]+)", help_text).group(1).split("|")
        # The keyword's entry, its continuation lines joined.
        entry = re.search(r"^  " + keyword + r" +(.*(?:\n {16}.*)*)", qekit.Model.__doc__, re.M).group(1)
        listed = ", ".join(f"'{n}'" for n in names)
        # The whole list, nothing after it but the entry's next words.
        assert re.search(": " + re.escape(listed) + r"[ ;]", " ".join(entry.split())), entry
