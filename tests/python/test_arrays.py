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
