"""The neutrino datasets against their files read independently, and fits
against qe_tables fit."""

import faulthandler
import io
import json
import os
import signal
import threading
import time

import numpy as np
import pandas as pd
import pytest

import qekit
from conftest import qe_tables, qe_tables_message


def data_file(*parts):
    return os.path.join(os.environ["QEKIT_SOURCE_DIR"], "data", "neutrino", *parts)


def test_the_datasets_are_those_of_qe_tables_fit():
    message = qe_tables_message("fit", "nothing")
    # The neutrino datasets, then the form-factor pseudo-data.
    names = [d.name for d in qekit.datasets()] + ["lattice2026"]
    assert message.endswith("the datasets are " + ", ".join(names))
    with pytest.raises(ValueError) as error:
        qekit.load_dataset("nothing")
    assert message.endswith(str(error.value))


def test_event_counts_and_a_flux_of_bin_contents():
    # Files: "Q2_low Q2_high count" rows; flux "E_low E_high content" per bin.
    bins = np.loadtxt(data_file("anl1982", "anl1982_d2_ccqe_q2_events.txt"))
    flux = np.loadtxt(data_file("anl1982", "anl_numu_flux.txt"))
    d = qekit.load_dataset("anl1982")
    assert (d.info.observable, d.info.comparison, d.info.antineutrino) == ("event_rate", "poisson_shape", False)
    np.testing.assert_array_equal(d.Q2_lo, bins[:, 0])
    np.testing.assert_array_equal(d.Q2_hi, bins[:, 1])
    np.testing.assert_array_equal(d.value, bins[:, 2])
    assert d.error is None and d.covariance is None
    np.testing.assert_array_equal(d.flux.e_lo, flux[:, 0])
    np.testing.assert_allclose(d.flux.phi_lo, flux[:, 2] / (flux[:, 1] - flux[:, 0]), rtol=1e-15)
    np.testing.assert_array_equal(d.flux.phi_lo, d.flux.phi_hi)  # a histogram
    frame = pd.DataFrame(d.records())
    assert list(frame.columns) == ["dataset", "Q2_lo", "Q2_hi", "value", "error"]
    assert frame["value"].sum() == bins[:, 2].sum() and frame["error"].isna().all()


def test_event_counts_and_a_flux_of_densities_per_bin():
    # FNAL: the same three flux columns, but "E_low E_high density per GeV":
    # phi is the third column as it stands, not divided by the bin width.
    bins = np.loadtxt(data_file("fnal1983", "fnal1983_d2_ccqe_q2_events.txt"))
    flux = np.loadtxt(data_file("fnal1983", "fnal_numu_flux.txt"))
    d = qekit.load_dataset("fnal1983")
    assert (d.info.target, d.info.default_nuclear, d.info.published) == ("neutron in deuterium", "SinghD",
                                                                         "none stated")
    np.testing.assert_array_equal(d.value, bins[:, 2])  # every bin, the first and last included
    np.testing.assert_array_equal(d.flux.phi_lo, flux[:, 2])
    np.testing.assert_array_equal(d.flux.phi_hi, flux[:, 2])
    assert [note.split(" (")[0] for note in d.info.notes] == ["the lowest bin", "the last bin"]


def test_cross_sections_with_a_covariance_and_a_q2_window():
    # Columns Q2_low Q2_high Q2_centre dsigma_dQ2 stat_err sys_err, in
    # 1e-38 cm^2/GeV^2; covariance in (1e-40 cm^2/GeV^2)^2.
    rows = np.loadtxt(data_file("minerva2023", "minerva2023_numubar_h_dsigma_dq2.txt"))
    cov = np.loadtxt(data_file("minerva2023", "minerva2023_numubar_h_cov.txt"))
    d = qekit.load_dataset("minerva2023")
    assert d.info.antineutrino and d.info.comparison == "covariance"
    np.testing.assert_array_equal(d.value, rows[:, 3])
    np.testing.assert_allclose(d.error, np.hypot(rows[:, 4], rows[:, 5]), rtol=1e-15)
    np.testing.assert_allclose(d.covariance, cov * 1e-4, rtol=1e-15)
    # Bins wholly inside 0.1 <= Q2 <= 1 GeV^2, with their block of the covariance.
    inside = (rows[:, 0] >= 0.1) & (rows[:, 1] <= 1.0)
    w = qekit.load_dataset("minerva2023", q2min=0.1, q2max=1.0)
    np.testing.assert_array_equal(w.value, rows[inside, 3])
    np.testing.assert_allclose(w.covariance, cov[np.ix_(inside, inside)] * 1e-4, rtol=1e-15)


@pytest.mark.parametrize("datasets", [["anl1982"], ["anl1982", "bnl1981", "fnal1983"]])
def test_a_fit_is_the_one_of_qe_tables_fit(tmp_path, datasets):
    out = tmp_path / "fit.json"
    table = qe_tables("fit", *datasets, "--q2max", "1.0", "--json", str(out), "--csv")
    expected = json.loads(out.read_text())
    result = qekit.fit(datasets, free="m_A", q2max=1.0)
    # qe_tables writes ten significant digits.
    for p in result.parameters:
        for key in ("value", "error_minus", "error_plus", "error_hessian"):
            assert getattr(p, key) == pytest.approx(expected["parameters"][p.name][key], rel=1e-9), (p.name, key)
    assert (result.chi2, result.ndf) == (pytest.approx(expected["chi2"], rel=1e-9), expected["ndf"])
    frame = result.to_dataframe()
    written = pd.read_csv(io.StringIO(table), comment="#")
    np.testing.assert_allclose(frame["fit"], written.filter(like="fit").iloc[:, 0], rtol=1e-9)
    assert 0.5 < result["m_A"].value < 1.5


def test_fit_arguments_are_checked():
    with pytest.raises(ValueError, match="^free: 'g_A' is not a parameter"):
        qekit.fit("anl1982", free="g_A")
    with pytest.raises(ValueError) as error:
        qekit.fit("anl1982", q2min=5.0, q2max=6.0)
    assert str(error.value) == "q2min/q2max leave no bin of anl1982"
    with pytest.raises(TypeError):
        qekit.fit("anl1982", model="SinghD")
    with pytest.raises(ValueError) as error:
        qekit.fit("anl1982", free=("m_A", "norm"))
    assert str(error.value) == qe_tables_message("fit", "anl1982", "--free", "m_A,norm")
    # The messages name the Python keywords, not qe_tables' options.
    for arguments, message in [(dict(rtol=0.0), "rtol: 0 is out of range"),
                               (dict(q2min=-1.0), "q2min: -1 is out of range"),
                               (dict(nuclear="foo"), "nuclear: 'foo' is not a nuclear correction"),
                               (dict(free=("m_A", "m_A")), "free names m_A twice")]:
        with pytest.raises(ValueError) as error:
            qekit.fit("anl1982", **arguments)
        assert str(error.value).startswith(message), arguments


def test_a_model_takes_the_dataset_defaults_as_qe_tables_does(tmp_path):
    # MINERvA is on hydrogen with a muon: a Model's own deuterium correction
    # and massless lepton (the defaults of preset="original") are not what a
    # fit uses.
    plain = qekit.fit("minerva2023", model=qekit.Model(preset="original"))
    with_model = qekit.fit("minerva2023", model=qekit.Model(preset="original", m_A=1.05))
    assert with_model["m_A"].value == plain["m_A"].value and with_model.chi2 == plain.chi2
    assert with_model.terms[0].nuclear == "one"
    # No model: the default preset's, as a Model() given.
    default, given = qekit.fit("minerva2023"), qekit.fit("minerva2023", model=qekit.Model())
    assert default["m_A"].value == given["m_A"].value and default.chi2 == given.chi2
    out = tmp_path / "fit.json"
    qe_tables("--nuclear", "one", "--gep", "dipole", "fit", "anl1982", "--json", str(out))
    expected = json.loads(out.read_text())
    own = qekit.fit("anl1982", model=qekit.Model(gep="dipole"), nuclear="one")
    assert own["m_A"].value == pytest.approx(expected["parameters"]["m_A"]["value"], rel=1e-9)
    assert own.terms[0].nuclear == "one"


def test_fits_that_cannot_be_made_are_refused_at_once():
    faulthandler.dump_traceback_later(120, exit=True)  # these used to run forever
    try:
        cases = [
            (dict(datasets="minerva2023", model=qekit.Model(axial="zexp_hydrogen")),
             "fit: the chi2 does not depend on m_A"),
            (dict(datasets="anl1982", q2min=0.475, q2max=0.525), "fit: ndf = -1"),
            (dict(datasets=["anl1982", "anl1982"]), "fit: anl1982 is named twice"),
            (dict(datasets="miniboone2010", free="norm"), "norm is not a free parameter of miniboone2010"),
            (dict(datasets="anl1982", model=qekit.Model(lepton="tau")), "model: lepton='tau': anl1982 is a muon-neutrino"),
            (dict(datasets="miniboone2010", model=qekit.Model(m_l=100.0)), "model: m_l=100: miniboone2010 is a muon"),
            (dict(datasets="minerva2023", model=qekit.Model(antineutrino=True)), "model: antineutrino=True does not apply"),
            (dict(datasets="anl1982", model=qekit.Model(nuclear="Gatto")), "nuclear='Gatto'"),
        ]
        for arguments, message in cases:
            with pytest.raises(ValueError) as error:
                qekit.fit(**arguments)
            assert message in str(error.value), arguments
    finally:
        faulthandler.cancel_dump_traceback_later()


def test_the_deeper_valley_and_one_sided_limits_reach_python():
    r = qekit.fit("anl1982", q2min=0.2, model=qekit.Model(preset="original"))
    assert r["m_A"].value == pytest.approx(0.365, abs=0.005)
    assert r.other_minima and r.other_minima[0].values["m_A"] == pytest.approx(1.007, abs=0.005)
    assert r.other_minima[0].delta_chi2 > 1.0
    assert (r["m_A"].lo, r["m_A"].hi, r["m_A"].pieces) == (0.2, 5.0, 1)


def test_ctrl_c_stops_a_long_fit(ctrl_c):
    # Four datasets at a tight tolerance take many seconds; SIGINT 0.5 s in
    # must end the call with KeyboardInterrupt within a second of it.
    faulthandler.dump_traceback_later(300, exit=True)
    timer = threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT))
    try:
        start = time.monotonic()
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            qekit.fit(["anl1982", "bnl1981", "miniboone2010", "minerva2023"], rtol=1e-12)
        assert time.monotonic() - start < 1.5
    finally:
        timer.cancel()
        faulthandler.cancel_dump_traceback_later()


def test_a_fit_result_prints_as_a_one_line_summary():
    # Built by hand: the summary, not the fit, is under test.  Its repr names
    # each parameter with its error, chi2/ndf/p and the datasets, and stays
    # one short line however many bins the terms carry.
    dataset = qekit.load_dataset("anl1982")
    prediction = np.ones(len(dataset.value))
    result = qekit.FitResult(
        parameters=[qekit.FitParameter("m_A", 1.0234567, 0.0456789, 0.045, 0.046, 0.0457),
                    qekit.FitParameter("norm", 0.98765, 0.0312, 0.031, 0.032, float("nan"))],
        chi2=45.2109, ndf=46, p_value=0.50712,
        terms=[qekit.FitTerm(dataset, 20.5, len(prediction), 1.0, prediction)] * 2)
    assert repr(result) == ("FitResult(m_A=1.023 +- 0.046, norm=0.9877 +- 0.031, chi2=45.21, ndf=46, "
                            "p_value=0.507, datasets=['anl1982', 'anl1982'])")
    # One-sided limits: the side with a crossing gives the bound.
    upper = qekit.FitParameter("m_A", 5.0, float("nan"), 2.1, float("nan"), 0.3, 0.2, 5.0, False, True)
    lower = qekit.FitParameter("m_A", 0.2, float("nan"), float("nan"), 0.5, 0.3, 0.2, 5.0, True, False)
    assert repr(qekit.FitResult([upper], 1.0, 3, 0.8)).startswith("FitResult(m_A=5 (>2.9), ")
    assert repr(qekit.FitResult([lower], 1.0, 3, 0.8)).startswith("FitResult(m_A=0.2 (<0.7), ")


def test_the_fermi_gas_fits_as_qe_tables_fits_it(tmp_path):
    # MiniBooNE in Q2_QE with the gas of the published analysis (kappa 1.007,
    # dipole vector form factors, g_A = -1.2723): the same m_A, chi2 and
    # normalisation as the command line, to the digits of its JSON.
    out = tmp_path / "fit.json"
    qe_tables("--nuclear", "rfg", "--kappa", "1.007", "--gep", "dipole", "--gmp", "dipole", "--gmn", "dipole",
              "--ga", "-1.2723", "fit", "miniboone2010", "--json", str(out))
    expected = json.loads(out.read_text())
    gas = qekit.Model(nuclear="rfg", kappa=1.007, gep="dipole", gmp="dipole", gmn="dipole", g_A=-1.2723)
    r = qekit.fit("miniboone2010", model=gas)
    assert r["m_A"].value == pytest.approx(expected["parameters"]["m_A"]["value"], rel=1e-9)
    assert r.chi2 == pytest.approx(expected["chi2"], rel=1e-9)
    assert r.terms[0].norm == pytest.approx(expected["datasets"][0]["norm"], rel=1e-9)
    assert r.terms[0].nuclear == "rfg" and r.evaluations is None
    # The gas is compared in Q2_QE only; a nuclear choice that contradicts the model's is refused.
    with pytest.raises(ValueError, match="the Fermi gas is compared in MiniBooNE's reconstructed Q2_QE"):
        qekit.fit("anl1982", nuclear="rfg")
    with pytest.raises(ValueError, match="contradicts the model's nuclear='rfg'"):
        qekit.fit("miniboone2010", model=gas, nuclear="one")


def test_a_fit_of_the_cells_is_the_one_of_qe_tables_fit(tmp_path):
    """qekit.fit of MiniBooNE's neutrino cells with the Fermi gas of carbon
    (kappa 1.007) is qe_tables --nuclear rfg --kappa 1.007 fit: the same m_A
    and chi2 (to the ten digits of the JSON), a row per cell with its edges."""
    out = tmp_path / "fit.json"
    qe_tables("--nuclear", "rfg", "--kappa", "1.007", "fit", "miniboone2010_2d", "--errors", "hessian",
              "--json", str(out))
    expected = json.loads(out.read_text())
    result = qekit.fit("miniboone2010_2d", model=qekit.Model(nuclear="rfg", kappa=1.007), errors="hessian")
    assert result["m_A"].value == pytest.approx(expected["parameters"]["m_A"]["value"], rel=1e-9)
    assert (result.chi2, result.ndf) == (pytest.approx(expected["chi2"], rel=1e-9), 136)
    frame = result.to_dataframe()
    assert list(frame.columns) == ["dataset", "cos_lo", "cos_hi", "T_lo", "T_hi", "value", "error", "fit"]
    assert len(frame) == 137
    np.testing.assert_allclose(frame["cos_hi"] - frame["cos_lo"], 0.1, atol=1e-9)
    with pytest.raises(ValueError, match="q2min/q2max do not apply to miniboone2010_2d"):
        qekit.fit("miniboone2010_2d", nuclear="rfg", q2max=1.0)
    with pytest.raises(ValueError, match="with the Fermi gas only"):
        qekit.fit("miniboone2010_2d")
    with pytest.raises(ValueError, match="cannot be fitted together"):
        qekit.fit(["miniboone2010", "miniboone2010_2d"], nuclear="rfg")


def test_the_gas_parameters_are_fitted_with_the_gas_only():
    """free=["kappa"] etc. need nuclear='rfg'; a start outside the range is refused."""
    with pytest.raises(ValueError, match="free kappa: a parameter of the Fermi gas"):
        qekit.fit("miniboone2010", free=["m_A", "kappa"])
    with pytest.raises(ValueError, match="model: kappa=1.3: the fit starts kappa inside its range 0.9 to 1.2"):
        qekit.fit("miniboone2010", free=["kappa"], model=qekit.Model(nuclear="rfg", kappa=1.3))
