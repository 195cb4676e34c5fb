"""The model's fields through both faces: the same fields given to qe_tables
and to qekit.Model resolve to the same model, and a refused field is named
in each face's spelling with the same reason."""
import pytest

import qekit
from conftest import qe_tables, qe_tables_message

# (qe_tables options, Model keywords) of the same fields.
SAME_FIELDS = [
    ([], {}),
    (["--preset", "original"], {"preset": "original"}),
    (["--preset", "original", "--nuclear", "Gatto", "--gep", "Kelly", "--gen", "Galster", "--gmp", "BBBA05",
      "--gmn", "Kubon", "--ma", "1.2", "--ga", "-1.27", "--gp", "0.5", "--lepton", "e", "--antineutrino",
      "--vud", "0.974"],
     dict(preset="original", nuclear="Gatto", gep="Kelly", gen="Galster", gmp="BBBA05", gmn="Kubon", m_A=1.2,
          g_A=-1.27, g_P=0.5, lepton="e", antineutrino=True, V_ud=0.974)),
    (["--nuclear", "rfg", "--pf", "0.25", "--eb", "0.02", "--kappa", "1.01", "--ml", "0.2"],
     dict(nuclear="rfg", p_F=0.25, E_B=0.02, kappa=1.01, m_l=0.2)),
    (["--axial", "zexp", "--kmax", "6", "--tcut", "0.2", "--t0", "-0.5", "--zexp-a", "2.2,-0.5"],
     dict(axial="zexp", kmax=6, t_cut=0.2, t0=-0.5, zexp_a=[2.2, -0.5])),
    (["--axial", "zexp_hydrogen"], dict(axial="zexp_hydrogen")),
]


@pytest.mark.parametrize("options,keywords", SAME_FIELDS)
def test_the_same_fields_resolve_to_the_same_model_in_both_faces(options, keywords):
    # The header lines name every field of the resolved model (its model,
    # lepton, F_A and coupling lines, and the Fermi gas's).
    table = qe_tables(*options, "sigma", "--points", "1", "--emin", "1", "--emax", "1")
    header = [line[2:] for line in table.splitlines() if line.startswith("# ")]
    described = qekit.Model(**keywords).describe()
    for line in described:
        assert line in header, (line, header)


# (qe_tables options, Model keywords, the message as qe_tables says it, as
# Python says it).
REFUSED = [
    (["--pf", "0.25"], dict(p_F=0.25), "--pf applies to --nuclear rfg only", "p_F applies to nuclear='rfg' only"),
    (["--kmax", "9"], dict(kmax=9), "--kmax applies to --axial zexp only", "kmax applies to axial='zexp' only"),
    (["--lepton", "mu", "--ml", "0.1"], dict(lepton="mu", m_l=0.1), "--lepton excludes --ml", "lepton excludes m_l"),
    (["--axial", "zexp_hydrogen", "--ma", "1.1"], dict(axial="zexp_hydrogen", m_A=1.1),
     "--ma: the z expansion (zexp_hydrogen) has no m_A: its F_A is fixed by its coefficients and g_A; leave it out, "
     "or use the dipole",
     "m_A: the z expansion (zexp_hydrogen) has no m_A: its F_A is fixed by its coefficients and g_A; leave it out, "
     "or use the dipole"),
    (["--axial", "zexp", "--zexp-a", "1,2"], dict(axial="zexp", zexp_a=[1, 2]),
     "--zexp-a: 2 coefficients given; k_max 8 with the sum rules on needs 4 (a_1..a_4)",
     "zexp_a: 2 coefficients given; k_max 8 with the sum rules on needs 4 (a_1..a_4)"),
]


@pytest.mark.parametrize("options,keywords,cli,python", REFUSED)
def test_a_refused_field_is_named_in_each_faces_spelling(options, keywords, cli, python):
    assert qe_tables_message(*options, "sigma", "--points", "2") == cli
    with pytest.raises(ValueError) as refused:
        qekit.Model(**keywords)
    assert str(refused.value) == python
