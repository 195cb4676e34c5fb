"""The model presets in Python: preset="original" gives the values the module
gave by default before the modern default (recorded in
original_model_record.json by record_original.py), bit for bit; the default is
the stated modern model."""

import json
import pathlib

import numpy as np
import pytest

import qekit

RECORD = json.loads(pathlib.Path(__file__).with_name("original_model_record.json").read_text())


def test_original_preset_reproduces_the_recorded_defaults():
    energies = [0.1, 0.5, 1.0, 3.0, 20.0]
    m = qekit.Model(preset="original")
    assert [float(x) for x in np.atleast_1d(m.sigma(energies))] == RECORD["sigma"]
    assert [float(x) for x in np.atleast_1d(m.dsigma_dq2([0.0, 0.1, 0.5, 1.0], 1.0))] == RECORD["dsigma_dq2_1GeV"]
    anti = qekit.Model(preset="original", antineutrino=True)
    assert [float(x) for x in np.atleast_1d(anti.sigma(energies))] == RECORD["sigma_antineutrino"]
    fit = qekit.fit(["anl1982", "bnl1981"], free=("m_A",), model=m)
    assert [fit.parameters[0].value, fit.chi2] == RECORD["fit_anl_bnl_m_A"]
    # The repr names the preset and reads back as the same model.
    assert repr(m).startswith("qekit.Model(preset='original', nuclear='SinghD'")
    again = eval(repr(m), {"qekit": qekit})
    assert [float(x) for x in np.atleast_1d(again.sigma(energies))] == RECORD["sigma"]


def test_default_is_the_modern_model():
    m = qekit.Model()
    assert (m.nuclear, m.gep, m.gen, m.gmp, m.gmn, m.axial) == ("one", "Ye2018", "Ye2018", "Ye2018", "Ye2018",
                                                                   "dipole")
    assert (m.m_A, m.g_A, m.lepton, m.V_ud) == (1.026, -1.2754, "mu", 0.97373)
    # The same doubles as the modern model spelled out on the original preset.
    spelled = qekit.Model(preset="original", nuclear="one", gep="Ye2018", gen="Ye2018", gmp="Ye2018", gmn="Ye2018",
                          m_A=1.026, g_A=-1.2754, lepton="mu", V_ud=0.97373)
    energies = np.array([0.2, 1.0, 5.0])
    assert np.array_equal(m.sigma(energies), spelled.sigma(energies))
    # A published z expansion is completed with the g_A its fit assumed.
    for axial, g_A in [("zexp_deuterium", -1.2723), ("zexp_hydrogen", -1.2723), ("zexp_lattice2026", -1.2754),
                       ("zexp_hydrogen2025", -1.2754)]:
        assert qekit.Model(axial=axial).g_A == g_A, axial
        assert qekit.Model(preset="original", axial=axial).g_A == -1.23, axial
    with pytest.raises(ValueError, match="preset"):
        qekit.Model(preset="newest")


def test_a_positive_axial_coupling_is_warned_of_and_flips_the_interference():
    # Llewellyn Smith: the V-A interference term B enters as -isign B, and B
    # is linear in F_A; so a neutrino with +g_A scatters as an antineutrino
    # with -g_A (the other terms are even in F_A).
    with pytest.warns(UserWarning, match="g_A 1.2754 is positive"):
        flipped = qekit.Model(g_A=1.2754)
    anti = qekit.Model(antineutrino=True)
    Q2 = np.array([0.05, 0.3, 0.9])
    assert np.allclose(flipped.dsigma_dq2(Q2, 1.5), anti.dsigma_dq2(Q2, 1.5), rtol=1e-12, atol=0)
