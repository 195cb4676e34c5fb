"""Every function and method of the module takes its numbers as a numpy user
gives them and refuses the rest with TypeError or ValueError naming the
keyword (and the element of an array); numbers give a float, arrays of any
shape an array of that shape, element by element."""

import functools
import re

import numpy as np
import pytest

import qekit
from conftest import assert_same_bits, qe_tables_message

# The models are given whole, so that no case depends on the defaults.
FREE = dict(nuclear="one", gep="Ye2018", gen="Ye2018", gmp="Ye2018", gmn="Ye2018", lepton="mu", m_A=1.026,
            g_A=-1.2754)
GAS = dict(FREE, nuclear="rfg")
ZEXP = {key: value for key, value in FREE.items() if key != "m_A"}  # a z expansion has no m_A
ZEXP.update(axial="zexp_deuterium", g_A=-1.2723)
FREE_MODEL = qekit.Model(**FREE)
GAS_MODEL = qekit.Model(**GAS)
ZEXP_MODEL = qekit.Model(**ZEXP)
OWN_ZEXP = dict(ZEXP, axial="zexp", t_cut=0.1764, zexp_a=[2.3, -0.6, -3.8, 2.3])
# A fit takes its nuclear correction from `nuclear`, not from the model (the
# model's must be the default); its refusals depend on no number.
FIT_ZEXP = dict(axial="zexp", t_cut=0.1764, zexp_a=[2.3, -0.6, -3.8, 2.3])

# Each function with keyword arguments that it accepts; a case replaces one.
CALLS = {
    "Model": (lambda **kw: qekit.Model(**kw), GAS),
    "Model.zexp": (lambda **kw: qekit.Model(**kw), OWN_ZEXP),
    "dsigma_dq2": (FREE_MODEL.dsigma_dq2, dict(Q2=0.2, e_nu=1.0, band=False, threads=1)),
    "dsigma_dq2qe": (GAS_MODEL.dsigma_dq2qe, dict(Q2qe=0.2, e_nu=1.0, threads=1)),
    "sigma": (FREE_MODEL.sigma, dict(e_nu=1.0, method="adaptive", rtol=1e-6, band=False, threads=1)),
    "form_factors": (FREE_MODEL.form_factors, dict(Q2=0.2, band=False, threads=1)),
    "q2_range": (FREE_MODEL.q2_range, dict(e_nu=1.0, threads=1)),
    "dsigma_dt": (qekit.dsigma_dt, dict(model=GAS_MODEL, T=0.3, e_nu=1.0, rtol=1e-6, threads=1)),
    "dsigma_dt.flux": (qekit.dsigma_dt, dict(model=FREE_MODEL, T=0.3, flux="miniboone2010", e_max=2.0)),
    "dsigma_dcos": (qekit.dsigma_dcos, dict(model=FREE_MODEL, cos=0.5, e_nu=1.0, rtol=1e-6, threads=1)),
    "d2sigma_dtdcos": (qekit.d2sigma_dtdcos, dict(model=GAS_MODEL, T=0.3, cos=0.5, e_nu=1.0, threads=1)),
    "load_dataset": (qekit.load_dataset, dict(name="anl1982", q2min=0.0, q2max=1.0)),
    "fit": (qekit.fit, dict(datasets=["anl1982"], free=["m_A"], model=None, q2min=0.0, q2max=1.0, rtol=1e-7,
                            nuclear="one", errors="hessian")),
    "fit.zexp": (qekit.fit, dict(datasets=["anl1982"], free=["a1"], model=qekit.Model(**FIT_ZEXP), prior_width=5.0,
                                 prior_scale="one", errors="hessian")),
}

NOT_NUMBERS = [("str", "1"), ("bool", True), ("numpy bool", np.True_), ("None", None), ("complex", 1 + 0j),
               ("list", [1.0])]
NOT_INTEGERS = [("float", 1.5), ("whole float", 2.0), ("str", "2"), ("bool", True), ("None", None)]
NOT_FLAGS = [("None", None), ("int", 1), ("float", 0.0), ("str", "yes")]
NOT_TEXTS = [("None", None), ("int", 1), ("bytes", b"one")]
# A model keyword's None is the preset's value.
NOT_MODEL_NUMBERS = [case for case in NOT_NUMBERS if case[1] is not None]
NOT_MODEL_TEXTS = [case for case in NOT_TEXTS if case[1] is not None]

# (call, keyword, bad values): each value TypeError naming the keyword.
TYPE_CASES = [
    ("Model", "m_A", NOT_MODEL_NUMBERS), ("Model", "g_A", NOT_MODEL_NUMBERS), ("Model", "m_l", NOT_MODEL_NUMBERS),
    ("Model", "g_P", NOT_MODEL_NUMBERS), ("Model", "V_ud", NOT_NUMBERS[:3]), ("Model", "p_F", NOT_NUMBERS[:3]),
    ("Model", "E_B", [("str", "0.034"), ("numpy bool", np.False_)]), ("Model", "kappa", [("bool", True)]),
    ("Model", "antineutrino", NOT_FLAGS), ("Model", "nuclear", NOT_MODEL_TEXTS), ("Model", "gep", NOT_MODEL_TEXTS),
    ("Model", "gen", [("bytes", b"Ye2018")]), ("Model", "gmp", [("int", 3)]), ("Model", "gmn", [("float", 1.0)]),
    ("Model", "lepton", [("int", 1)]), ("Model", "preset", NOT_TEXTS),
    ("Model.zexp", "kmax", NOT_INTEGERS[:4]), ("Model.zexp", "t_cut", NOT_NUMBERS[:3]),
    ("Model.zexp", "t0", NOT_NUMBERS[:3]), ("Model.zexp", "sum_rules", NOT_FLAGS[1:]),
    ("Model.zexp", "zexp_a", [("bools", [True, 1.0, 1.0, 1.0]), ("float", 2.3), ("str", "2.3,1,1,1")]),
    ("dsigma_dq2", "band", NOT_FLAGS), ("dsigma_dq2", "threads", NOT_INTEGERS),
    ("dsigma_dq2", "Q2", [("bool in a list", [0.1, True]), ("numpy bool in a list", [[0.1], [np.False_]])]),
    ("dsigma_dq2qe", "threads", NOT_INTEGERS[:1]),
    ("sigma", "rtol", NOT_NUMBERS), ("sigma", "method", NOT_TEXTS), ("sigma", "band", NOT_FLAGS),
    ("sigma", "threads", NOT_INTEGERS),
    ("form_factors", "band", NOT_FLAGS[:2]), ("form_factors", "threads", NOT_INTEGERS[:1]),
    ("q2_range", "threads", NOT_INTEGERS[:1]),
    ("dsigma_dt", "T", [("str", "0.3"), ("bool", [True]), ("bool in a list", [0.3, np.True_]), ("None", None)]),
    ("dsigma_dt", "e_nu", NOT_NUMBERS[:3] + NOT_NUMBERS[4:]), ("dsigma_dt", "rtol", NOT_NUMBERS[:3]),
    ("dsigma_dt", "threads", NOT_INTEGERS), ("dsigma_dt", "model", [("None", None), ("str", "rfg")]),
    ("dsigma_dt.flux", "e_max", NOT_NUMBERS[:3] + NOT_NUMBERS[4:]),
    ("dsigma_dcos", "cos", [("str", "0.5"), ("complex", [0.5j])]), ("dsigma_dcos", "e_nu", NOT_NUMBERS[:2]),
    ("dsigma_dcos", "model", [("None", None)]),
    ("d2sigma_dtdcos", "T", [("bool", True)]), ("d2sigma_dtdcos", "cos", [("None", None)]),
    ("d2sigma_dtdcos", "threads", NOT_INTEGERS[:1]),
    ("load_dataset", "q2min", NOT_NUMBERS), ("load_dataset", "q2max", NOT_NUMBERS[:2]),
    ("load_dataset", "name", [("None", None)]),
    ("fit", "q2min", NOT_NUMBERS[:2]), ("fit", "q2max", NOT_NUMBERS[:2]), ("fit", "rtol", NOT_NUMBERS[:3]),
    ("fit", "datasets", [("int", 1), ("int in a list", ["anl1982", 1])]),
    ("fit", "free", [("None", None)]), ("fit", "nuclear", [("int", 1)]), ("fit", "errors", [("None", None)]),
    ("fit.zexp", "prior_width", NOT_NUMBERS[:3]), ("fit.zexp", "prior_scale", [("int", 1)]),
]

# (call, keyword, bad value, keyword the message names): ValueError, as the
# command line's options refuse the same values.
VALUE_CASES = [
    ("Model.zexp", "kmax", 2 ** 70, "kmax"),
    ("Model.zexp", "zexp_a", [[2.3, -0.6], [-3.8, 2.3]], "zexp_a"),
    ("dsigma_dq2", "threads", 2 ** 70, "threads"),
    ("dsigma_dt", "e_max", 2.0, "e_max"),  # without a flux, as --emax without --flux
    ("dsigma_dt", "T", [[0.1, 0.2], [-0.1, 0.3]], "T[2]"),
    ("dsigma_dt.flux", "e_max", -1.0, "e_max"),
    ("dsigma_dcos", "cos", [[0.5, 0.2], [0.1, 1.5]], "cos[3]"),
    ("d2sigma_dtdcos", "e_max", 1.0, "e_max"),
]


def names_the_keyword(message, keyword):
    """The message leads with the keyword: "e_max: ...", "T[2]: ...",
    "e_max needs ..." (not pybind11's signature list, which names every one)."""
    return re.match(re.escape(keyword) + r"(\[\d+\])?[: ]", message) is not None


def call_with(name, keyword, value):
    f, arguments = CALLS[name]
    return f(**dict(arguments, **{keyword: value}))


@functools.lru_cache(maxsize=None)
def accepted(name):
    """Whether the unchanged arguments of CALLS[name] are accepted (a fit
    is not run): a case then fails by its one keyword."""
    f, arguments = CALLS[name]
    if not name.startswith("fit"):
        f(**arguments)
    return True


@pytest.mark.parametrize("name, keyword, what, value",
                         [(n, k, w, v) for n, k, values in TYPE_CASES for w, v in values],
                         ids=[f"{n}-{k}-{w}" for n, k, values in TYPE_CASES for w, v in values])
def test_a_value_of_the_wrong_kind_raises_type_error_naming_the_keyword(name, keyword, what, value):
    assert accepted(name)
    with pytest.raises(TypeError) as error:
        call_with(name, keyword, value)
    assert names_the_keyword(str(error.value), keyword), str(error.value)
    assert "\n" not in str(error.value)


@pytest.mark.parametrize("name, keyword, value, named", VALUE_CASES,
                         ids=[f"{n}-{k}-{v!r}" for n, k, v, _ in VALUE_CASES])
def test_a_value_out_of_range_raises_value_error_naming_the_keyword(name, keyword, value, named):
    assert accepted(name)
    with pytest.raises(ValueError) as error:
        call_with(name, keyword, value)
    assert names_the_keyword(str(error.value), named), str(error.value)


# The muon's functions and the fit refuse what qe_tables refuses, with its
# message in the keywords' spelling.
OPTION_KEYWORDS = {"--enu": "e_nu", "--emax": "e_max", "--flux": "flux", "--rtol": "rtol",
                   "--prior-width": "prior_width"}


@pytest.mark.parametrize("call, options", [
    (lambda: qekit.dsigma_dt(FREE_MODEL, 0.3, e_nu=0.0), ["d2sigma", "--projection", "T", "--enu", "0"]),
    (lambda: qekit.dsigma_dt(FREE_MODEL, 0.3, e_nu=1.0, e_max=2.0), ["d2sigma", "--enu", "1", "--emax", "2"]),
    (lambda: qekit.dsigma_dcos(FREE_MODEL, 0.5, flux="miniboone2010", e_max=-1.0),
     ["d2sigma", "--projection", "cos", "--flux", "miniboone2010", "--emax", "-1"]),
    (lambda: qekit.fit("anl1982", model=qekit.Model(**FIT_ZEXP), free=["a1"], prior_width=-1.0),
     ["--axial", "zexp", "--tcut", "0.1764", "--zexp-a", "2.3,-0.6,-3.8,2.3", "fit", "anl1982", "--free", "a1",
      "--prior-width", "-1"]),
])
def test_the_refusals_of_qe_tables_in_the_keywords_spelling(call, options):
    expected = qe_tables_message(*options)
    for option, keyword in OPTION_KEYWORDS.items():
        expected = re.sub(re.escape(option) + r"\b", keyword, expected)
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == expected


# Each vectorised function of one array, as f(x) with x in its domain.
ONE_ARRAY = {
    "dsigma_dq2": (lambda Q2: FREE_MODEL.dsigma_dq2(Q2, 1.5), [[0.05, 0.3], [0.8, 1.4]]),
    "sigma": (lambda e: FREE_MODEL.sigma(e), [[0.3, 1.0, 3.0], [10.0, 0.0, 0.12]]),
    "G_M_n": (lambda Q2: FREE_MODEL.form_factors(Q2)["G_M_n"], [[0.0, 0.5], [2.0, 7.0]]),
    "Q2_min": (lambda e: FREE_MODEL.q2_range(e)[0], [[0.2, 0.5], [1.0, 4.0]]),
    "dsigma_dq2qe": (lambda Q2: GAS_MODEL.dsigma_dq2qe(Q2, 0.8), [[0.1, 0.3], [0.5, 0.7]]),
    "dsigma_dt": (lambda T: qekit.dsigma_dt(GAS_MODEL, T, e_nu=0.9), [[0.2, 0.35], [0.5, 0.65]]),
    "dsigma_dcos": (lambda c: qekit.dsigma_dcos(FREE_MODEL, c, e_nu=0.9), [[-0.5, 0.2], [0.7, 0.95]]),
    "dsigma_dcos.flux": (lambda c: qekit.dsigma_dcos(FREE_MODEL, c, flux="miniboone2010"), [[0.3, 0.6], [0.9, 1.0]]),
}


def assert_a_float(value):
    # numpy.float64, as numpy's ufuncs give for numbers: a float, 0-d.
    assert isinstance(value, float) and isinstance(value, np.float64) and np.ndim(value) == 0, repr(value)


@pytest.mark.parametrize("name", ONE_ARRAY)
def test_an_array_gives_its_shape_element_by_element_and_a_number_a_float(name):
    f, values = ONE_ARRAY[name]
    x = np.array(values)
    whole = f(x)
    assert isinstance(whole, np.ndarray) and whole.shape == x.shape and whole.dtype == np.float64
    for index in np.ndindex(x.shape):
        one = f(float(x[index]))
        assert_a_float(one)
        assert_same_bits(one, whole[index])
    assert (whole != 0).any()  # not a table of zeros that any shape would match
    # A transposed (not contiguous) view gives the transposed result.
    assert_same_bits(f(x.T), whole.T)


@pytest.mark.parametrize("name, call, x", [
    ("dsigma_dq2", lambda x, **kw: ZEXP_MODEL.dsigma_dq2(x, 1.5, **kw), [[0.05, 0.3], [0.8, 1.4]]),
    ("sigma", lambda x, **kw: ZEXP_MODEL.sigma(x, **kw), [[0.5, 1.0], [3.0, 8.0]]),
])
def test_a_band_is_a_pair_of_the_same_shape(name, call, x):
    x = np.array(x)
    value, error = call(x, band=True)
    assert value.shape == error.shape == x.shape
    assert_same_bits(value, call(x))
    for index in np.ndindex(x.shape):
        pair = call(float(x[index]), band=True)
        assert isinstance(pair, tuple) and len(pair) == 2
        for one, array in zip(pair, (value, error)):
            assert_a_float(one)
            assert_same_bits(one, array[index])
    assert (error > 0).all()


def test_form_factors_of_a_number_are_floats():
    ff = FREE_MODEL.form_factors(0.5, band=False)
    assert len(ff) == 9
    for value in ff.values():
        assert_a_float(value)
    assert_a_float(ZEXP_MODEL.form_factors(0.5, band=True)["F_A_err"])
    q2_min, q2_max = FREE_MODEL.q2_range(1.0)
    assert_a_float(q2_min)
    assert_a_float(q2_max)


def test_the_double_differential_is_on_the_grid_of_both_shapes():
    # T.shape + cos.shape, as numpy.multiply.outer; each value the one of
    # its pair alone.
    T = np.array([0.5, 0.6, 0.7])
    cos = np.array([[0.6, 0.75], [0.85, 0.95]])
    grid = qekit.d2sigma_dtdcos(GAS_MODEL, T, cos, e_nu=0.9)
    assert grid.shape == (3, 2, 2)
    for i, j, k in np.ndindex(grid.shape):
        one = qekit.d2sigma_dtdcos(GAS_MODEL, float(T[i]), float(cos[j, k]), e_nu=0.9)
        assert_a_float(one)
        assert_same_bits(one, grid[i, j, k])
    assert (grid > 0).sum() >= 4
    assert qekit.d2sigma_dtdcos(GAS_MODEL, T, 0.8, e_nu=0.9).shape == (3,)
    assert qekit.d2sigma_dtdcos(GAS_MODEL, 0.4, cos, e_nu=0.9).shape == (2, 2)


def test_numbers_of_every_kind_give_the_same_float():
    # numpy's integers and floats where Python's would do, ints for floats,
    # a 0-d array for a number.
    reference = FREE_MODEL.sigma(2.0, rtol=1e-7, threads=2)
    assert_a_float(reference)
    for e_nu in (2, np.float32(2.0), np.int16(2), np.array(2.0)):
        value = FREE_MODEL.sigma(e_nu, rtol=np.float64(1e-7), threads=np.uint8(2))
        assert_a_float(value)
        assert_same_bits(value, reference)
    for T in (0.5, np.float64(0.5), np.array(0.5)):
        assert_same_bits(qekit.dsigma_dt(GAS_MODEL, T, e_nu=np.float32(1.0), threads=np.int64(1)),
                         qekit.dsigma_dt(GAS_MODEL, [0.5], e_nu=1.0)[0])
    same = qekit.Model(**dict(FREE, m_A=np.float64(1.026), g_A=np.float32(-1.25), antineutrino=np.False_))
    assert same.m_A == 1.026 and same.g_A == float(np.float32(-1.25)) and not same.antineutrino
    assert qekit.Model(**dict(OWN_ZEXP, kmax=np.int64(8), zexp_a=np.array([2.3, -0.6, -3.8, 2.3]))).zexp_a == [
        2.3, -0.6, -3.8, 2.3]
