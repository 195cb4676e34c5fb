"""The general z expansion of the axial form factor from Python: the keywords
of qe_tables' --kmax, --tcut, --t0, --sum-rules and --zexp-a, the same
form factor as the command line, and the reference evaluation's values for
the deuterium fit's shape (data/form_factors/ff_reference_output.txt)."""

import math
import re

import numpy as np

import qekit
from conftest import qe_tables

DEUTERIUM = dict(axial="zexp", kmax=8, t_cut=0.1764, t0=-0.28, sum_rules=True, zexp_a=[2.3, -0.6, -3.8, 2.3],
                 g_A=-1.2723)


def test_deuterium_shape_gives_the_reference_form_factor():
    model = qekit.Model(**DEUTERIUM)
    F_A = model.form_factors(np.array([0.0, 0.5, 1.0, 2.0, 5.0]))["F_A"]
    assert F_A[0] == -1.2723
    np.testing.assert_allclose(F_A[1:], [-0.53970139, -0.29349776, -0.12197988, -0.02289916], rtol=0, atol=5e-9)


def test_same_form_factor_as_the_command_line():
    model = qekit.Model(**DEUTERIUM)
    out = qe_tables("--axial", "zexp", "--kmax", "8", "--tcut", "0.1764", "--t0", "-0.28", "--sum-rules", "on",
                    "--zexp-a", "2.3,-0.6,-3.8,2.3", "--ga", "-1.2723", "ff", "--csv", "--q2max", "5", "--points", "11")
    rows = [line.split(",") for line in out.splitlines()]
    column = rows[0].index("F_A")
    Q2 = np.array([float(r[0]) for r in rows[1:]])
    expected = np.array([float(r[column]) for r in rows[1:]])
    # The table prints 10 significant digits.
    np.testing.assert_allclose(model.form_factors(Q2)["F_A"], expected, rtol=6e-10, atol=0)


def test_linear_expansion_without_sum_rules():
    # k_max = 1 without the sum rules: F_A = a_0 + a_1 z, a_0 = g_A - a_1 z(0).
    t_cut, t0, a1, g_A = 0.18, -0.4, 1.7, -1.27

    def z(Q2):
        a, b = math.sqrt(t_cut + Q2), math.sqrt(t_cut - t0)
        return (a - b) / (a + b)

    model = qekit.Model(axial="zexp", kmax=1, t_cut=t_cut, t0=t0, sum_rules=False, zexp_a=[a1], g_A=g_A)
    for Q2 in (0.0, 0.3, 2.0, 50.0):
        expected = g_A - a1 * z(0.0) + a1 * z(Q2)
        assert abs(float(model.form_factors(Q2)["F_A"]) - expected) < 1e-15


def test_repr_reads_back_and_the_defaults_are_stated():
    model = qekit.Model(axial="zexp", zexp_a=[1.0, -2.0, 0.5, 0.25])
    assert model.zexp_a == [1.0, -2.0, 0.5, 0.25]
    # Defaults: k_max 8, t_cut = 9 m_pi0^2 (m_pi0 = 0.1349768 GeV, PDG 2024),
    # t0 = -0.28 GeV^2, the sum rules on.
    text = repr(model)
    match = re.search(r"kmax=8, t_cut=([0-9.e-]+), t0=-0.28, sum_rules=True, zexp_a=\[1.0, -2.0, 0.5, 0.25\]\)$", text)
    assert match, text
    assert abs(float(match.group(1)) - 9 * 0.1349768 ** 2) < 1e-16
    again = eval(text, {"qekit": qekit})
    Q2 = np.array([0.1, 1.0, 4.0])
    assert np.array_equal(again.form_factors(Q2)["F_A"], model.form_factors(Q2)["F_A"])
    assert qekit.Model().zexp_a is None
