"""nuclear='rfg', the relativistic Fermi gas: the same doubles as qe_tables
dsigma and sigma --nuclear rfg, the free nucleon in the limit of a vanishing
Fermi sea, Pauli blocking at small Q2, and qe_tables' messages for bad
parameters."""

import numpy as np
import pytest

import qekit
from conftest import assert_same_bits, qe_tables_message, reference, with_preset

# Carbon as MiniBooNE fitted it (the defaults), an antineutrino on oxygen-like
# parameters with MiniBooNE's kappa and other form factors, and an electron.
GAS_CONFIGS = [
    dict(nuclear="rfg", lepton="mu"),
    dict(nuclear="rfg", lepton="mu", antineutrino=True, p_F=0.225, E_B=0.027, kappa=1.007, m_A=1.35,
         gep="BBBA05", gen="BBBA05", gmp="BBBA05", gmn="BBBA05"),
    dict(nuclear="rfg", lepton="e", p_F=0.25, E_B=0.0, gen="Galster"),
]
GAS_IDS = ["carbon-mu", "antinu-kappa-BBBA05", "e-pf0.25-eb0"]

# PDG 2024 nucleon masses (GeV): the gas's kinematic masses.
M_NEUTRON = 0.93956542194
M_PROTON = 0.93827208943


@pytest.fixture(params=GAS_CONFIGS, ids=GAS_IDS)
def gas_config(request):
    return request.param


@pytest.mark.parametrize("e_nu, variable, spacing", [
    (1.0, "Q2", "transfer"),
    (0.4, "Q2", "linear"),
    (2.5, "Q2QE", "transfer"),
])
def test_dsigma_is_the_qe_tables_table(gas_config, e_nu, variable, spacing):
    model = qekit.Model(**with_preset(gas_config))
    rows = reference(gas_config, "rfg_dsigma", e_nu, 25, variable, spacing)
    assert len(rows) == 25
    if variable == "Q2":
        values = model.dsigma_dq2(rows[:, 0], e_nu, threads=2)
    else:
        values = model.dsigma_dq2qe(rows[:, 0], e_nu, threads=2)
    assert_same_bits(values, rows[:, 1])
    assert (rows[:, 1] > 0).sum() > 15


def test_sigma_is_the_qe_tables_table(gas_config):
    model = qekit.Model(**with_preset(gas_config))
    rows = reference(gas_config, "sigma", "adaptive", 1e-6, 0.15, 100.0, 12, "log", 2)
    assert_same_bits(model.sigma(rows[:, 0]), rows[:, 1])
    assert (rows[:, 1] > 0).all()
    # No nucleon of the sea reacts at 0 or a few MeV above the free threshold.
    assert_same_bits(model.sigma([0.0, model.threshold + 1e-3]), [0.0, 0.0])
    for end in model.q2_range([0.0, model.threshold + 1e-3]):
        assert_same_bits(end, [0.0, 0.0])  # an empty range


@pytest.mark.parametrize("antineutrino", [False, True])
def test_vanishing_fermi_sea_is_the_free_nucleon(antineutrino):
    # p_F = 2 MeV, E_B = 0: a nucleon at rest, so the free Llewellyn Smith
    # values up to p_F^2/M^2 ~ 5e-6 and the mass difference: the gas turns a
    # neutron of PDG mass into a proton (and back for antineutrinos), the free
    # model has 0.939 GeV for both, which moves dsigma/dQ2 at small Q2 by
    # about (M_n - M_p)/E_nu.
    common = dict(lepton="mu", antineutrino=antineutrino, gen="Galster")
    gas = qekit.Model(nuclear="rfg", p_F=0.002, E_B=0.0, **common)
    free = qekit.Model(nuclear="one", **common)
    shift = M_NEUTRON - M_PROTON
    for e_nu in (1.0, 2.0):
        Q2 = np.array([0.01, 0.05, 0.1])
        np.testing.assert_allclose(gas.dsigma_dq2(Q2, e_nu), free.dsigma_dq2(Q2, e_nu), rtol=2 * shift / e_nu)
    # The ends of the Q2 range move with the masses too: sigma to 1 %.
    e_nu = np.array([0.5, 1.0, 2.0])
    np.testing.assert_allclose(gas.sigma(e_nu, rtol=1e-8), free.sigma(e_nu, rtol=1e-8), rtol=1e-2)


@pytest.mark.parametrize("p_F", [1e-8, 1e-6, 0.000999])
def test_fermi_momentum_below_one_mev_is_refused(p_F):
    # Below 1 MeV rounding spoils the gas (it gave sigma = 0 at 1e-8 and nan
    # at 1e-6): the model refuses it at once, naming p_F and the floor, with
    # the message qe_tables gives for --pf.
    with pytest.raises(ValueError) as error:
        qekit.Model(nuclear="rfg", p_F=p_F, E_B=0.0, lepton="mu")
    assert str(error.value).startswith(f"p_F: {p_F:g} is below 0.001 GeV, the smallest Fermi momentum")
    assert str(error.value) == "p_F" + qe_tables_message("--nuclear", "rfg", "--pf", f"{p_F:g}", "sigma")[len("--pf"):]


def test_pauli_blocking_suppresses_small_q2():
    # Carbon at 1 GeV: at Q2 -> 0 the momentum transfer |q| is far below
    # 2 p_F and most final states lie inside the Fermi sea; blocking fades
    # as |q| grows past 2 p_F = 0.44 GeV (Q2 ~ 0.2 GeV^2).  A larger kappa
    # raises the Pauli bound and blocks more.
    common = dict(lepton="mu")
    free = qekit.Model(nuclear="one", **common)
    Q2 = np.array([0.005, 0.02, 0.05, 0.1, 0.2, 0.4])
    ratio = qekit.Model(nuclear="rfg", **common).dsigma_dq2(Q2, 1.0) / free.dsigma_dq2(Q2, 1.0)
    assert ratio[0] < 0.3
    assert (np.diff(ratio) > 0).all()
    assert 0.85 < ratio[-1] < 1.05
    stronger = qekit.Model(nuclear="rfg", kappa=1.05, **common).dsigma_dq2(Q2[:3], 1.0) / free.dsigma_dq2(Q2[:3], 1.0)
    assert (stronger < ratio[:3]).all()


def test_differential_cross_sections_integrate_to_sigma(gas_config):
    # The integral of dsigma/dQ2 over the gas's range of Q2 is sigma, and it
    # is 0 just outside that range; the integral of
    # dsigma/dQ2_QE up to twice the top of the range all but ~1e-3 of it for
    # MiniBooNE's muon (a thin tail beyond), less for the electron on a gas
    # without binding, which the reconstruction's E_B = 34 MeV pushes further.
    from scipy.integrate import quad

    model = qekit.Model(**with_preset(gas_config))
    e_nu = 1.0
    near, far = (float(x) for x in model.q2_range(e_nu))
    assert 0.0 < near < far
    sigma = float(model.sigma(e_nu, rtol=1e-8))
    true_q2, _ = quad(lambda Q2: float(model.dsigma_dq2(Q2, e_nu)), near, far, epsabs=0, epsrel=1e-7, limit=200)
    assert true_q2 == pytest.approx(sigma, rel=1e-5)
    assert_same_bits(model.dsigma_dq2([0.5 * near, 1.01 * far], e_nu), [0.0, 0.0])
    qe, _ = quad(lambda x: float(model.dsigma_dq2qe(x, e_nu)), 0.0, 2.0 * far, epsabs=0, epsrel=1e-5, limit=200)
    assert qe < sigma
    if gas_config["lepton"] == "mu":
        assert qe == pytest.approx(sigma, rel=3e-3)
    else:
        assert qe == pytest.approx(sigma, rel=2e-2)


# Bad parameters: the Model's arguments and the qe_tables options that say the
# same; the message is qe_tables', led by the keyword instead of the option.
KEYWORDS = {"--pf": "p_F", "--eb": "E_B", "--kappa": "kappa"}
BAD_GAS = [
    (dict(p_F=0.2), ["--pf", "0.2", "sigma"]),
    (dict(nuclear="one", E_B=0.03), ["--nuclear", "one", "--eb", "0.03", "sigma"]),
    (dict(nuclear="Gatto", kappa=1.0), ["--nuclear", "Gatto", "--kappa", "1", "sigma"]),
    (dict(nuclear="rfg", p_F=0.0), ["--nuclear", "rfg", "--pf", "0", "sigma"]),
    (dict(nuclear="rfg", p_F=1.5), ["--nuclear", "rfg", "--pf", "1.5", "sigma"]),
    (dict(nuclear="rfg", E_B=-0.01), ["--nuclear", "rfg", "--eb", "-0.01", "sigma"]),
    (dict(nuclear="rfg", E_B=float("nan")), ["--nuclear", "rfg", "--eb", "nan", "sigma"]),
    (dict(nuclear="rfg", kappa=2.5), ["--nuclear", "rfg", "--kappa", "2.5", "sigma"]),
]


@pytest.mark.parametrize("kwargs, options", BAD_GAS, ids=[" ".join(o) for _, o in BAD_GAS])
def test_bad_gas_parameters_raise_the_command_line_message(kwargs, options):
    with pytest.raises(ValueError) as error:
        qekit.Model(**kwargs)
    message = qe_tables_message(*options)
    for option, keyword in KEYWORDS.items():
        message = message.replace(option + " ", keyword + " ").replace(option + ":", keyword + ":")
    assert str(error.value) == message.replace("--nuclear rfg", "nuclear='rfg'")


GAS = qekit.Model(nuclear="rfg", lepton="mu")


@pytest.mark.parametrize("call, message", [
    (lambda: GAS.sigma(1.0, "trapezoid"), "method='trapezoid' is a free-nucleon rule: nuclear='rfg' integrates adaptively"),
    (lambda: qekit.Model().dsigma_dq2qe(0.1, 1.0), "dsigma_dq2qe needs nuclear='rfg' or 'lfg' or 'sf'"),
])
def test_bad_gas_calls_name_the_keywords(call, message):
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == message


def test_energies_beyond_the_verified_range_are_refused():
    for call in (lambda e: GAS.sigma(e), lambda e: GAS.dsigma_dq2(0.1, e), lambda e: GAS.dsigma_dq2qe(0.1, e),
                 lambda e: GAS.q2_range(e)):
        with pytest.raises(ValueError, match=r"^e_nu\[1\]: 150 GeV: nuclear='rfg' is verified up to 100 GeV$"):
            call([1.0, 150.0])


def test_parameters_and_repr():
    model = qekit.Model(nuclear="rfg", p_F=0.25, E_B=0.0, kappa=1.007)
    assert (model.p_F, model.E_B, model.kappa) == (0.25, 0.0, 1.007)
    assert repr(model).endswith("p_F=0.25, E_B=0.0, kappa=1.007)")
    assert eval(repr(model), {"qekit": qekit}).p_F == 0.25
    assert (qekit.Model().p_F, qekit.Model().E_B, qekit.Model().kappa) == (None, None, None)
    # The gas is fitted to data binned in Q2_QE only (test_neutrino fits it to MiniBooNE).
    with pytest.raises(ValueError, match="Fermi gas is compared in MiniBooNE's reconstructed Q2_QE"):
        qekit.fit(["anl1982"], model=model)
