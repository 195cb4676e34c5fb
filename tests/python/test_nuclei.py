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
