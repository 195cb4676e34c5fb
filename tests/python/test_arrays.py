"""Numbers and arrays of any shape, as numpy's broadcasting has them."""

import numpy as np
import pytest

import qekit
from conftest import assert_same_bits

MODEL = qekit.Model(lepton="mu")

# Each vectorised method as f(*arguments) -> one array, with arguments
# inside its domain.
METHODS = {
    "dsigma_dq2": (lambda Q2, e: MODEL.dsigma_dq2(Q2, e), [np.array([0.05, 0.4, 1.3]), np.array([0.4, 1.0, 2.2, 8.0])]),
    "sigma": (lambda e: MODEL.sigma(e), [np.array([0.15, 0.6, 2.0, 30.0])]),
    "sigma_trapezoid": (lambda e: MODEL.sigma(e, "trapezoid"), [np.array([0.3, 2.0])]),
    "form_factors": (lambda Q2: MODEL.form_factors(Q2)["F_1_V"], [np.array([0.0, 0.7, 3.0])]),
    "q2_max": (lambda e: MODEL.q2_range(e)[1], [np.array([0.05, 0.4, 5.0])]),
}


@pytest.mark.parametrize("name", METHODS)
def test_scalars_give_the_numbers_of_arrays(name):
    f, args = METHODS[name]
    # Every combination of one element from each argument.
    grids = np.meshgrid(*args, indexing="ij")
    whole = f(*grids)
    for index in np.ndindex(whole.shape):
        scalars = [float(g[index]) for g in grids]
        value = f(*scalars)
        # A number for numbers: numpy.float64, a float, 0-d (as numpy's ufuncs).
        assert isinstance(value, float) and np.ndim(value) == 0 and value.dtype == np.float64
        assert_same_bits(value, whole[index])
        # Lists and numpy scalars are numbers too.
        assert_same_bits(f(*[[s] for s in scalars]), [whole[index]])
        assert_same_bits(f(*[np.float64(s) for s in scalars]), whole[index])


@pytest.mark.parametrize("shape_q2, shape_e", [
    ((3, 1), (4,)),
    ((2, 3, 1), (1, 4)),
    ((), (2, 2)),
    ((5,), ()),
    ((0,), (1,)),
])
def test_broadcasting_follows_numpy(shape_q2, shape_e):
    rng = np.random.default_rng(7)
    q2 = 2.0 * rng.random(shape_q2)
    e_nu = 0.2 + 5.0 * rng.random(shape_e)
    result = MODEL.dsigma_dq2(q2, e_nu)
    assert result.shape == np.broadcast_shapes(np.shape(q2), np.shape(e_nu))
    q2_b, e_b = np.broadcast_arrays(q2, e_nu)
    for index in np.ndindex(result.shape):
        assert_same_bits(result[index], MODEL.dsigma_dq2(q2_b[index], e_b[index]))


def test_shapes_that_do_not_broadcast_raise_as_numpy():
    with pytest.raises(ValueError, match="broadcast"):
        MODEL.dsigma_dq2(np.zeros(3) + 0.1, np.ones(4))


def test_layout_and_type_of_the_input_do_not_matter():
    base = np.linspace(0.2, 12.0, 24).reshape(4, 6)
    expected = MODEL.sigma(np.ascontiguousarray(base.T[::2]))
    # A transposed view with a step: neither C- nor F-contiguous.
    view = base.T[::2]
    assert not view.flags.c_contiguous and not view.flags.f_contiguous
    assert_same_bits(MODEL.sigma(view), expected)
    assert_same_bits(MODEL.sigma(np.asfortranarray(base.T[::2])), expected)
    assert_same_bits(MODEL.sigma(view.tolist()), expected)
    # The input is read, never written.
    before = base.copy()
    MODEL.form_factors(base)
    assert_same_bits(base, before)


@pytest.mark.parametrize("shape", [(3, 4), (0,), ()])
def test_every_form_factor_has_the_shape_of_Q2(shape):
    Q2 = np.linspace(0.0, 4.0, int(np.prod(shape))).reshape(shape)
    ff = MODEL.form_factors(Q2)
    assert set(ff) >= {"G_E_p", "G_E_n", "G_M_p", "G_M_n", "F_1_V", "xiF_2_V", "F_A", "F_P", "muGEp_over_GMp"}
    assert all(v.shape == shape for v in ff.values())
    q2_min, q2_max = MODEL.q2_range(Q2 + 0.5)
    assert q2_min.shape == q2_max.shape == shape


# Arguments that are not real numbers: numpy would read None as nan, "2" as
# 2.0, True as 1.0 and drop the imaginary part of a complex array with only a
# warning; each raises TypeError naming the keyword instead.
@pytest.mark.parametrize("call, keyword", [
    (lambda bad: MODEL.sigma(bad), "e_nu"),
    (lambda bad: MODEL.dsigma_dq2(bad, 1.0), "Q2"),
    (lambda bad: MODEL.dsigma_dq2(0.1, bad), "e_nu"),
    (lambda bad: MODEL.form_factors(bad), "Q2"),
    (lambda bad: MODEL.q2_range(bad), "e_nu"),
])
@pytest.mark.parametrize("bad, what", [
    (None, "NoneType"),
    ("2", "str"),
    (1.0 + 0.5j, "complex"),
    (True, "bool"),
    (np.array([1.0, 2.0 + 1e-3j]), "an array of complex128"),
    ([1.0, None], "an array of object"),
    (["1.0"], "an array of <U3"),
])
def test_arguments_that_are_not_real_numbers_raise_type_error(call, keyword, bad, what):
    with pytest.raises(TypeError) as error:
        call(bad)
    assert str(error.value) == f"{keyword}: must be a real number or an array of real numbers, not {what}"


def test_integer_arguments_are_numbers():
    assert_same_bits(MODEL.sigma(np.array([1, 2])), MODEL.sigma([1.0, 2.0]))
    assert_same_bits(MODEL.dsigma_dq2(0, 2), MODEL.dsigma_dq2(0.0, 2.0))


# Every function of points, with its points as a tuple of numbers (one per
# argument of points) and the call on them; the result as a list of arrays
# (a tuple's items, a dict's values in order).  The points are whole numbers
# where the function has a value there, so that Python's int is among the
# forms of a number.
RFG = qekit.Model(nuclear="rfg", lepton="mu")
BAND = qekit.Model(axial="zexp_deuterium", lepton="mu")


def parts(value):
    if isinstance(value, dict):
        return list(value.values())
    return list(value) if isinstance(value, tuple) else [value]


POINT_FUNCTIONS = {
    "dsigma_dq2": ((1, 2), lambda Q2, e: MODEL.dsigma_dq2(Q2, e)),
    "dsigma_dq2 threads=3": ((1, 2), lambda Q2, e: MODEL.dsigma_dq2(Q2, e, threads=3)),
    "dsigma_dq2 band": ((1, 2), lambda Q2, e: BAND.dsigma_dq2(Q2, e, band=True)),
    "dsigma_dq2 rfg": ((1, 2), lambda Q2, e: RFG.dsigma_dq2(Q2, e)),
    "dsigma_dq2qe": ((1, 2), lambda Q2, e: RFG.dsigma_dq2qe(Q2, e)),
    "sigma": ((2,), lambda e: MODEL.sigma(e)),
    "sigma band": ((2,), lambda e: BAND.sigma(e, band=True)),
    "sigma rfg": ((2,), lambda e: RFG.sigma(e)),
    "form_factors": ((1,), lambda Q2: MODEL.form_factors(Q2)),
    "form_factors band": ((1,), lambda Q2: BAND.form_factors(Q2, band=True)),
    "q2_range": ((2,), lambda e: MODEL.q2_range(e)),
    "q2_range rfg": ((2,), lambda e: RFG.q2_range(e)),
    "d2sigma_dtdcos": ((1, 0.5), lambda T, cos: qekit.d2sigma_dtdcos(RFG, T, cos, e_nu=2.0)),
    "dsigma_dt": ((1,), lambda T: qekit.dsigma_dt(RFG, T, e_nu=2.0)),
    "dsigma_dcos": ((1,), lambda cos: qekit.dsigma_dcos(RFG, cos, e_nu=2.0)),
}

# The forms of a number that give a number: a float, an int, numpy's float64
# and float32 scalars, a 0-d array, a float subclass.  The forms of whole
# numbers are named "int".
NUMBER_FORMS = {
    "float": float,
    "int": int,
    "numpy.float64": np.float64,
    "numpy.float32": np.float32,
    "0-d array": lambda x: np.array(float(x)),
    "0-d int array": lambda x: np.array(int(x)),
    "float subclass": type("Real", (float,), {}),
}
# The forms of one point that give arrays of shape (1,).
ONE_POINT_FORMS = {
    "list": lambda x: [float(x)],
    "tuple of int": lambda x: (int(x),),
    "list of numpy.float64": lambda x: [np.float64(x)],
    "list of a 0-d array": lambda x: [np.array(float(x))],
    "array": lambda x: np.array([float(x)]),
    "int array": lambda x: np.array([int(x)]),
}


@pytest.mark.parametrize("name", POINT_FUNCTIONS)
def test_every_form_of_one_point_gives_the_value_of_an_array(name):
    points, f = POINT_FUNCTIONS[name]
    # The point in the middle of arrays of three (the muon grid's cell [1, 1]).
    arrays = [np.array([0.5 * x, float(x), 0.5 + 0.25 * x]) for x in points]
    whole = parts(f(*arrays))
    expected = [w[(1,) * w.ndim] for w in whole]
    assert any(e != 0.0 for e in expected)  # a point inside the kinematic range
    whole_numbers = all(float(x).is_integer() for x in points)
    for form, make in NUMBER_FORMS.items():
        if "int" in form and not whole_numbers:
            continue
        values = parts(f(*[make(x) for x in points]))
        # numpy.float64 for numbers, as numpy's ufuncs give for scalars.
        assert [type(v) for v in values] == [np.float64] * len(expected), form
        assert_same_bits(values, expected)
    for form, make in ONE_POINT_FORMS.items():
        if "int" in form and not whole_numbers:
            continue
        values = parts(f(*[make(x) for x in points]))
        one = (1,) * (2 if name == "d2sigma_dtdcos" else 1)
        assert all(type(v) is np.ndarray and v.shape == one for v in values), form
        assert_same_bits([v.item() for v in values], expected)


@pytest.mark.parametrize("given", [
    [1, 0.5, np.float64(2.5)],
    (3, 2),
    [np.array(1.5), 2],
    [np.float32(0.1), 1.0],          # numpy reads it as float32's value
    [2**63, 1.0],                    # beyond the int64s: numpy reads a float
    [-(2**63), 1.0],                 # the int64 at the bottom end
    [],
], ids=["mixed", "int tuple", "with a 0-d array", "with float32", "uint64 int", "lowest int64", "empty"])
def test_sequences_are_read_as_numpy_reads_them(given):
    # The same values, or the same refusal, as the float64 array numpy makes.
    def outcome(value):
        try:
            return MODEL.q2_range(value)
        except ValueError as error:
            return str(error)
    read, by_numpy = outcome(given), outcome(np.asarray(given, dtype=np.float64))
    assert type(read) is type(by_numpy)
    if isinstance(read, str):
        assert read == by_numpy and read.startswith("e_nu[")
    else:
        assert_same_bits(read, by_numpy)


@pytest.mark.parametrize("call, keyword, bad", [
    (lambda x: MODEL.dsigma_dq2(x, 2.0), "Q2", -0.5),
    (lambda x: MODEL.dsigma_dq2(1.0, x), "e_nu", 2e6),
    (lambda x: RFG.dsigma_dq2qe(1.0, x), "e_nu", 300.0),
    (lambda x: MODEL.sigma(x), "e_nu", -1),
    (lambda x: MODEL.sigma(x), "e_nu", 2**63),      # numpy reads it as uint64
    (lambda x: MODEL.form_factors(x), "Q2", float("nan")),
    (lambda x: MODEL.q2_range(x), "e_nu", float("inf")),
    (lambda x: qekit.dsigma_dt(RFG, x, e_nu=2.0), "T", -0.1),
    (lambda x: qekit.dsigma_dcos(RFG, x, e_nu=2.0), "cos", 1.5),
])
def test_a_number_out_of_range_is_refused_as_an_array_of_one(call, keyword, bad):
    # One element: the message names the keyword without an index.
    messages = []
    for form in (bad, np.float64(bad), np.array(bad), [bad]):
        with pytest.raises(ValueError) as error:
            call(form)
        messages.append(str(error.value))
    assert messages[0].startswith(keyword + ": ")
    assert messages == [messages[0]] * 4
