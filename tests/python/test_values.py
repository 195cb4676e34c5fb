"""The module's numbers are the C++ model's, bit for bit: each method against
python_reference, which calls Elastic and qe_tables' sigma table directly."""

import warnings

import numpy as np
import pytest

import qekit

from conftest import BAND_CONFIGS, assert_same_bits, reference

# Energies from below any threshold to far above it (GeV), and Q2 = -q2
# values (GeV^2) inside and outside the allowed range of each: 0 is the
# forward end of a massless lepton and below the range of a massive one,
# 200 beyond most ranges.
ENERGIES = [0.05, 0.2, 0.5, 1.0, 3.0, 3.5, 10.0, 100.0]
Q2_VALUES = [0.0, 1e-6, 0.01, 0.3, 1.0, 2.5, 7.0, 40.0, 200.0]


def test_dsigma_dq2(config, model):
    Q2, e_nu = np.meshgrid(Q2_VALUES, ENERGIES, indexing="ij")
    # Add the two ends of each range, where the model's limits are tested.
    Q2_min, Q2_max = model.q2_range(ENERGIES)
    Q2 = np.concatenate([Q2.ravel(), Q2_min, Q2_max])
    e_nu = np.concatenate([e_nu.ravel(), ENERGIES, ENERGIES])
    expected = reference(config, "dsigma", lines=zip(Q2, e_nu))[:, 0]
    assert_same_bits(model.dsigma_dq2(Q2, e_nu), expected)
    # Points inside the range and outside it: the comparison is neither all
    # values nor all zeros.
    assert (expected > 1e-10).sum() > 10
    assert (expected == 0.0).sum() > 10


def test_dsigma_dq2_is_zero_just_outside_the_range(config, model):
    # One ulp beyond either end, and any Q2 at and below the threshold, the
    # cross-section is 0 (the C++ model's marker 1e-15 never shows); at the
    # ends themselves it is positive.
    e_nu = np.array([0.5, 1.0, 3.0, 10.0])
    e_nu = e_nu[e_nu > model.threshold]
    Q2_min, Q2_max = model.q2_range(e_nu)
    assert (model.dsigma_dq2(Q2_min, e_nu) > 0).all()
    assert (model.dsigma_dq2(Q2_max, e_nu) > 0).all()
    assert_same_bits(model.dsigma_dq2(np.nextafter(Q2_max, np.inf), e_nu), np.zeros(len(e_nu)))
    below = Q2_min > 0  # a massive lepton: Q2 = 0 is not reachable
    assert_same_bits(model.dsigma_dq2(np.nextafter(Q2_min[below], 0.0), e_nu[below]), np.zeros(below.sum()))
    assert_same_bits(model.dsigma_dq2([0.0, 0.01, 1.0], model.threshold), np.zeros(3))
    assert_same_bits(model.dsigma_dq2(0.01, 0.0), 0.0)


def test_form_factors(config, model):
    # Up to the Olsson fit's switch to its asymptotic form at Q2 = 500.8 GeV^2.
    Q2 = np.array([0.0, 1e-4, 0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 500.0, 600.0])
    expected = reference(config, "ff", lines=zip(Q2))
    names = ["G_E_p", "G_E_n", "G_M_p", "G_M_n", "F_1_V", "xiF_2_V", "F_A", "F_P", "muGEp_over_GMp"]
    ff = model.form_factors(Q2)
    assert list(ff) == names
    for k, name in enumerate(names):
        assert_same_bits(ff[name], expected[:, k])
    if model.axial != "dipole":
        banded = model.form_factors(Q2, band=True)
        assert list(banded) == names[:7] + ["F_A_err"] + names[7:]  # the columns of qe_tables ff --band
        assert_same_bits(banded["F_A_err"], expected[:, len(names)])


@pytest.mark.parametrize("config", [c for c, _ in BAND_CONFIGS], ids=[i for _, i in BAND_CONFIGS])
def test_bands(config, model):
    Q2, e_nu = np.meshgrid(Q2_VALUES, ENERGIES, indexing="ij")
    value, error = model.dsigma_dq2(Q2.ravel(), e_nu.ravel(), band=True)
    expected = reference(config, "dsigma_band", lines=zip(Q2.ravel(), e_nu.ravel()))
    assert_same_bits(value, expected[:, 0])
    assert_same_bits(error, expected[:, 1])
    assert (error > 0).sum() > 10  # a band, not zeros
    assert ((value == 0) == (error == 0)).all()  # outside the range both are 0
    rows = reference(config, "sigma", "adaptive", 1e-6, max(0.1, 1.05 * model.threshold), 50.0, 6, "log", 2, "band")
    sigma, sigma_err = model.sigma(rows[:, 0], band=True)
    assert_same_bits(sigma, rows[:, 1])
    assert_same_bits(sigma_err, rows[:, 2])
    assert (sigma_err > 0).all()


def test_q2_range_and_threshold(config, model):
    expected = reference(config, "range", lines=zip(ENERGIES))
    Q2_min, Q2_max = model.q2_range(ENERGIES)
    assert_same_bits(Q2_min, expected[:, 0])
    assert_same_bits(Q2_max, expected[:, 1])
    assert_same_bits(model.threshold, reference(config, "threshold")[0, 0])
    # Positive, nearest zero first; an empty range (at and below the
    # threshold) is (0, 0).
    open_ = np.array(ENERGIES) > model.threshold
    assert (0.0 <= Q2_min[open_]).all() and (Q2_min[open_] < Q2_max[open_]).all()
    assert_same_bits(Q2_min[~open_], np.zeros((~open_).sum()))
    assert_same_bits(Q2_max[~open_], np.zeros((~open_).sum()))


@pytest.mark.parametrize("method, rtol, points", [
    ("adaptive", 1e-6, 40),
    ("adaptive", 1e-8, 12),
    ("trapezoid", 1e-6, 12),
    ("midpoint", 1e-6, 5),
])
@pytest.mark.parametrize("threads", [1, 2])
def test_sigma_is_the_qe_tables_table(config, model, method, rtol, points, threads):
    # A grid as qe_tables sigma makes it, log, from just above the threshold
    # (or 0.1 GeV) to 100 GeV.
    e_min = max(0.1, 1.05 * model.threshold)
    rows = reference(config, "sigma", method, rtol, e_min, 100.0, points, "log", threads)
    # One energy at the threshold and one below: 0 there, as in the table.
    e_nu = np.concatenate([rows[:, 0], [model.threshold, 0.5 * model.threshold]])
    expected = np.concatenate([rows[:, 1], [0.0, 0.0]])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        values = model.sigma(e_nu, method, rtol, threads=threads, accept_nan=True)
    assert_same_bits(values, expected)
    # Values the table marks as short of their accuracy (nan): one warning
    # that counts them.
    marked = int(np.isnan(expected).sum())
    assert (expected[:-2] > 0.0).sum() + marked == points
    assert marked < points // 2
    messages = [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]
    if marked:
        assert len(messages) == 1
        assert messages[0].startswith(f"{marked} of {len(e_nu)} values of sigma are nan; the first: {method} sigma at E")
        # Without accept_nan the same values raise, naming the first of them.
        with pytest.raises(qekit.IntegrationError, match=f"^{marked} of {len(e_nu)} values of sigma are nan; the "
                           f"first: {method} sigma at E = "):
            model.sigma(e_nu, method, rtol, threads=threads)
    else:
        assert messages == []
        assert_same_bits(model.sigma(e_nu, method, rtol, threads=threads), expected)


def test_threads_change_no_value(model):
    Q2 = np.linspace(0.0, 3.0, 50_001)
    e_nu = np.linspace(0.3, 6.0, 50_001)
    one = model.dsigma_dq2(Q2, e_nu, threads=1)
    for threads in (2, 3, 0):
        assert_same_bits(model.dsigma_dq2(Q2, e_nu, threads=threads), one)
    one = model.form_factors(Q2, threads=1)
    for threads in (2, 0):
        for name, values in model.form_factors(Q2, threads=threads).items():
            assert_same_bits(values, one[name])
    e_nu = np.linspace(0.0, 20.0, 30_001)
    one = model.q2_range(e_nu, threads=1)
    for threads in (2, 0):
        for a, b in zip(model.q2_range(e_nu, threads=threads), one):
            assert_same_bits(a, b)


def test_a_value_short_of_its_accuracy_raises_unless_nan_is_accepted():
    # The 20000-interval midpoint sum is far off at 1e6 GeV (the form factors
    # confine dsigma/dq2 to |q2| of a few GeV^2, a sliver of its q2 range);
    # at 1 GeV it holds its 0.01 %.
    model = qekit.Model(nuclear="one", gep="dipole", gen="zero", gmp="dipole", gmn="dipole", m_A=1.05, g_A=-1.2723,
                        lepton="mu")
    with pytest.raises(qekit.IntegrationError, match=r"^1 of 2 values of sigma are nan; the first: midpoint sigma at "
                                                     r"E = 1000000 GeV is off by .*accept_nan=True"):
        model.sigma([1.0, 1e6], "midpoint")
    assert issubclass(qekit.IntegrationError, RuntimeError)
    with pytest.warns(RuntimeWarning, match="^1 of 2 values of sigma are nan; the first: midpoint sigma at E = 1000000"):
        values = model.sigma([1.0, 1e6], "midpoint", accept_nan=True)
    assert np.isnan(values[1])
    assert values[0] == pytest.approx(model.sigma([1.0])[0], rel=1e-4)
