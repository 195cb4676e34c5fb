"""The target nucleus, the local Fermi gas and the transverse enhancement from
Python: the numbers of qe_tables (to its printed 10 digits), a repr that
builds the same model, and qe_tables' messages led by the keyword."""

import numpy as np
import pytest

import qekit
from conftest import assert_same_bits, qe_tables, qe_tables_message

CASES = [
    (dict(nuclear="lfg", target="O16", lepton="mu"), ["--nuclear", "lfg", "--target", "O16", "--lepton", "mu"]),
    (dict(nuclear="rfg", target="Ar40", tem=True, lepton="mu", antineutrino=True),
     ["--nuclear", "rfg", "--target", "Ar40", "--tem", "--lepton", "mu", "--antineutrino"]),
    (dict(nuclear="lfg", tem_A=5.19, tem_B=0.376, lepton="mu"),
     ["--nuclear", "lfg", "--tem-a", "5.19", "--tem-b", "0.376", "--lepton", "mu"]),
]


@pytest.mark.parametrize("kwargs, options", CASES, ids=[" ".join(o) for _, o in CASES])
def test_sigma_is_the_qe_tables_table(kwargs, options):
    out = qe_tables(*options, "sigma", "--emin", "0.3", "--emax", "3", "--points", "4")
    rows = np.array([[float(x) for x in line.split()] for line in out.splitlines() if not line.startswith("#")])
    model = qekit.Model(**kwargs)
    np.testing.assert_allclose(model.sigma(rows[:, 0]), rows[:, 1], rtol=1e-9)
    again = eval(repr(model), {"qekit": qekit})
    assert repr(again) == repr(model)
    assert_same_bits(again.sigma(rows[:, 0]), model.sigma(rows[:, 0]))


def test_the_enhancement_raises_sigma_and_the_target_moves_it():
    # R_T > 1 at every Q2 (Bodek, Budd, Christy 2011): sigma grows, by 15-25 %
    # at 1 GeV with the paper's A = 6 GeV^-2, B = 0.34 GeV^2.
    plain = qekit.Model(nuclear="lfg", lepton="mu").sigma(1.0)
    enhanced = qekit.Model(nuclear="lfg", lepton="mu", tem=True).sigma(1.0)
    assert 1.15 < enhanced / plain < 1.25
    assert qekit.Model(nuclear="rfg", target="Pb208").p_F == 0.265


BAD = [
    (dict(nuclear="rfg", target="C13"), ["--nuclear", "rfg", "--target", "C13", "sigma"], {"--target": "target"}),
    (dict(tem_A=5.0), ["--tem-a", "5", "sigma"], {"--tem-a": "tem_A"}),
    (dict(nuclear="lfg", p_F=0.25), ["--nuclear", "lfg", "--pf", "0.25", "sigma"], {"--pf": "p_F"}),
]


@pytest.mark.parametrize("kwargs, options, keywords", BAD, ids=[" ".join(o) for _, o, _ in BAD])
def test_bad_fields_raise_the_command_line_message(kwargs, options, keywords):
    with pytest.raises(ValueError) as error:
        qekit.Model(**kwargs)
    message = qe_tables_message(*options)
    for option, keyword in keywords.items():
        message = message.replace(option + " ", keyword + " ").replace(option + ":", keyword + ":")
    assert str(error.value) == message.replace("--nuclear rfg", "nuclear='rfg'")


@pytest.mark.parametrize("kwargs, keyword", [(dict(nuclear="rfg", target=12), "target"),
                                             (dict(nuclear="rfg", tem="yes"), "tem"),
                                             (dict(nuclear="rfg", tem_B="0.3"), "tem_B")])
def test_wrong_kinds_raise_type_errors_naming_the_keyword(kwargs, keyword):
    with pytest.raises(TypeError, match=f"^{keyword}: "):
        qekit.Model(**kwargs)


def write_gas_grid(path, p_F=220.0, E_B=34.0, n_p=400, p_max=800.0):
    """The global gas as a spectral function on the grid format: one energy
    bin centred on E_B, S constant on the momentum centres below p_F (the
    reader renormalises it to one nucleon)."""
    dp = p_max / n_p
    lines = [f"1 {n_p}", f"{E_B - 1.0} 0", f"{E_B + 1.0} {p_max}"]
    for i in range(n_p):
        p = (i + 0.5) * dp
        lines += [repr(p), f"{E_B!r} {1e-9 if p < p_F else 0.0!r}"]
    path.write_text("\n".join(lines) + "\n")


def test_a_spectral_function_of_the_global_gas_is_the_gas(tmp_path):
    grid = tmp_path / "gas.grid"
    write_gas_grid(grid)
    energies = np.array([0.4, 1.0, 2.5])
    for antineutrino in (False, True):
        sf = qekit.Model(nuclear="sf", sf=str(grid), lepton="mu", antineutrino=antineutrino)
        gas = qekit.Model(nuclear="rfg", lepton="mu", antineutrino=antineutrino)
        # The Fermi surface smeared over one 2 MeV bin: (dp/p_F)^2 ~ 1e-4 at most.
        np.testing.assert_allclose(sf.sigma(energies), gas.sigma(energies), rtol=1e-4)
        assert f"sf='{grid}'" in repr(sf)


def test_a_malformed_spectral_function_names_its_line(tmp_path):
    bad = tmp_path / "bad.grid"
    bad.write_text("2 2\n0 0\n10 10\n2.5\n2.5 1 7.5 x\n")
    with pytest.raises(ValueError, match=rf"^sf: {bad}:5: expected S of pair 2 of 2 in block 1"):
        qekit.Model(nuclear="sf", sf=str(bad))
    with pytest.raises(ValueError, match="^sf: the spectral function needs its grid file"):
        qekit.Model(nuclear="sf")
