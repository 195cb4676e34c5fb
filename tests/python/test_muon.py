"""qekit.d2sigma_dtdcos, dsigma_dt, dsigma_dcos: the digits of qe_tables
d2sigma (10 significant digits) for the same model, grid and source; the
free nucleon's delta function refused; arguments checked."""

from pathlib import Path

import numpy as np
import pytest

import qekit
from conftest import qe_tables, qe_tables_message


def table(*args):
    rows = [[float(x) for x in line.split()] for line in qe_tables(*args).splitlines()
            if line and not line.startswith("#")]
    return np.array(rows)


def same_digits(actual, printed):
    # qe_tables prints 10 significant digits: agreement to the last of them.
    np.testing.assert_allclose(actual, printed, rtol=6e-10, atol=1e-300)


def test_grid_at_one_energy_is_the_qe_tables_table():
    model = qekit.Model(nuclear="rfg", lepton="mu")
    T = np.linspace(0.2, 0.9, 15)
    cos = [0.3, 0.8, 0.95]
    rows = table("--nuclear", "rfg", "d2sigma", "--enu", "1.1", "--tmu", "0.2:0.9:15", "--cos", "0.3,0.8,0.95")
    same_digits(T, rows[:, 0])
    values = qekit.d2sigma_dtdcos(model, rows[:, 0], cos, e_nu=1.1, threads=2)
    assert values.shape == (15, 3)
    same_digits(values, rows[:, 1:])
    assert (rows[:, 1:] > 0).sum() >= 10  # the quasi-elastic peak crosses every column


def test_flux_averaged_grid_is_the_qe_tables_table():
    model = qekit.Model(nuclear="rfg", lepton="mu", antineutrino=True, kappa=1.007)
    # qe_tables averages a dataset's flux with its beam's reaction only: the
    # neutrino flux of miniboone2010 under an antineutrino is given as a file.
    flux = Path(__file__).resolve().parents[2] / "data/neutrino/miniboone2010/miniboone_numu_flux.txt"
    rows = table("--nuclear", "rfg", "--antineutrino", "--kappa", "1.007", "d2sigma", "--flux", str(flux),
                 "--flux-form", "content", "--emax", "2.5", "--tmu", "0.3:0.9:3", "--cos", "0.5,0.9")
    values = qekit.d2sigma_dtdcos(model, [0.3, 0.6, 0.9], [0.5, 0.9], flux="miniboone2010", e_max=2.5)
    same_digits(values, rows[:, 1:])
    assert (values > 0).all()


@pytest.mark.parametrize("nuclear", ["rfg", "SinghD"])
def test_projections_are_the_qe_tables_tables(nuclear):
    model = qekit.Model(nuclear=nuclear, lepton="mu")
    rows = table("--nuclear", nuclear, "d2sigma", "--projection", "T", "--enu", "0.9", "--tmu", "0.2:0.6:3")
    same_digits(qekit.dsigma_dt(model, [0.2, 0.4, 0.6], e_nu=0.9), rows[:, 1])
    rows = table("--nuclear", nuclear, "d2sigma", "--projection", "cos", "--flux", "miniboone2010", "--cos",
                 "-0.5,0.5,0.9")
    same_digits(qekit.dsigma_dcos(model, [-0.5, 0.5, 0.9], flux=qekit.load_dataset("miniboone2010").flux), rows[:, 1])
    assert (rows[:, 1] > 0).all()


def test_refusals():
    free = qekit.Model(lepton="mu")
    with pytest.raises(ValueError, match="delta function"):
        qekit.d2sigma_dtdcos(free, [0.5], [0.5], e_nu=1.0)
    assert "delta function" in qe_tables_message("d2sigma", "--enu", "1")
    gas = qekit.Model(nuclear="rfg", lepton="mu")
    with pytest.raises(ValueError, match="either e_nu or flux"):
        qekit.dsigma_dt(gas, [0.5])
    with pytest.raises(ValueError, match="cos"):
        qekit.dsigma_dcos(gas, [1.5], e_nu=1.0)
    with pytest.raises(ValueError, match="T"):
        qekit.dsigma_dt(gas, [-0.1], e_nu=1.0)
    with pytest.raises(ValueError, match="threshold"):
        qekit.dsigma_dt(gas, [0.1], e_nu=0.1)


def test_free_tau_takes_both_muons_of_its_cone():
    # At 3.5 GeV the tau reaches only cos >= cos_edge (two-body kinematics on a
    # nucleon of M = 0.939 GeV at rest, K = M E + m^2/2):
    #   cos_edge = sqrt((E + M)^2 - (K/m)^2) / E,
    # zero below it; above, both taus of an angle: the integral over cos
    # (in u, cos = cos_edge + (1 - cos_edge) u^2, smooth at the edge) is sigma.
    model = qekit.Model(nuclear="one", lepton="tau", gep="dipole", gmp="dipole", gmn="dipole", m_A=1.05,
                        g_A=-1.2723)
    E, M, m = 3.5, 0.939, 1.77686
    K = M * E + m * m / 2
    edge = np.sqrt((E + M) ** 2 - (K / m) ** 2) / E
    assert (qekit.dsigma_dcos(model, [-1.0, 0.0, 0.9, edge - 1e-6], e_nu=E) == 0).all()
    x, w = np.polynomial.legendre.leggauss(64)
    u = np.concatenate([0.0625 * (x + 1), 0.0625 * 2 + (1 - 0.125) * (x + 1) / 2])
    wu = np.concatenate([0.0625 * w, (1 - 0.125) / 2 * w])
    values = qekit.dsigma_dcos(model, edge + (1 - edge) * u * u, e_nu=E)
    over_cos = np.sum(wu * 2 * (1 - edge) * u * values)
    np.testing.assert_allclose(over_cos, model.sigma([E])[0], rtol=2e-3)
