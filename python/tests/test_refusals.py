"""Every refusal: the exception type, and a message that names the argument
and says what it must be. Nothing refused leaves a file behind."""

import numpy as np
import pytest

import modesplit

X = np.r_[1:9, 20:28].astype(np.float64)


def call(f, *args, **kwargs):
    return lambda: f(*args, **kwargs)


ms, many = modesplit.modesplit, modesplit.modesplit_many
iso, updown, downup = modesplit.isotonic, modesplit.isotonic_updown, modesplit.isotonic_downup

REFUSALS = [
    # x
    ("complex x", call(ms, X + 1j, 1.0), TypeError, "x must hold real numbers, not complex"),
    ("object x", call(ms, np.array([1, "a", None], dtype=object), 1.0), TypeError, "x must hold real numbers, not Python objects"),
    ("text x", call(ms, ["a", "b"], 1.0), TypeError, "x must hold real numbers, not dtype <U1"),
    ("dates x", call(ms, np.array(["2020-01-01"], dtype="datetime64[D]"), 1.0), TypeError, "x must hold real numbers"),
    ("one row", call(ms, X.reshape(1, -1), 1.0), ValueError, "x must be 1-D, not an array of shape (1, 16); for one row or column"),
    ("one column", call(ms, X.reshape(-1, 1), 1.0), ValueError, "x must be 1-D, not an array of shape (16, 1); for one row or column"),
    ("2-D x", call(ms, X.reshape(4, 4), 1.0), ValueError, "x must be 1-D, not an array of shape (4, 4)"),
    ("scalar x", call(ms, 3.0, 1.0), ValueError, "x must be 1-D, not a scalar"),
    ("ragged x", call(ms, [[1.0], [1.0, 2.0]], 1.0), ValueError, "x cannot be made an array"),
    # threshold
    ("text threshold", call(ms, X, "1"), TypeError, "threshold must be a real number, not str"),
    ("no threshold", call(ms, X, None), TypeError, "threshold must be a real number, not NoneType"),
    ("complex threshold", call(ms, X, 1j), TypeError, "threshold must be a real number, not complex"),
    ("array threshold", call(ms, X, np.array([1.0])), TypeError, "threshold must be a real number, not an array of shape (1,)"),
    ("complex NumPy threshold", call(ms, X, np.complex128(1)), TypeError, "threshold must hold real numbers"),
    ("huge threshold", call(ms, X, 10**400), ValueError, "threshold does not fit a float64"),
    # minsize
    ("minsize 0", call(ms, X, 1.0, 0), ValueError, "minsize must be at least 1 and at most 2147483647, not 0"),
    ("negative minsize", call(ms, X, 1.0, -3), ValueError, "minsize must be at least 1"),
    ("huge minsize", call(ms, X, 1.0, 2**40), ValueError, "minsize must be at least 1 and at most 2147483647, not 1099511627776"),
    ("float minsize", call(ms, X, 1.0, 4.0), TypeError, "minsize must be an integer, not float"),
    ("bool minsize", call(ms, X, 1.0, True), TypeError, "minsize must be an integer, not bool"),
    ("NumPy bool minsize", call(ms, X, 1.0, np.True_), TypeError, "minsize must be an integer, not numpy.bool_"),
    ("NumPy bool workers", call(many, [X], 1.0, workers=np.True_), TypeError, "workers must be an integer, not numpy.bool_"),
    # samples and workers
    ("text samples", call(many, "abc", 1.0), TypeError, "samples must be a 2-D array or a sequence of 1-D samples, not str"),
    ("number samples", call(many, 5, 1.0), TypeError, "samples must be a 2-D array or a sequence of 1-D samples, not int"),
    ("3-D samples", call(many, np.zeros((2, 2, 2)), 1.0), ValueError, "samples must be a 2-D array (one sample per row) or a sequence of 1-D samples, not an array of shape (2, 2, 2)"),
    ("1-D samples", call(many, X, 1.0), ValueError, "samples must be a 2-D array"),
    ("1-D memoryview samples", call(many, memoryview(X), 1.0), ValueError, "samples must be a 2-D array (one sample per row) or a sequence of 1-D samples, not an array of shape (16,)"),
    ("complex 2-D samples", call(many, np.zeros((2, 3), complex), 1.0), TypeError, "samples must hold real numbers, not complex"),
    ("one complex sample", call(many, [X, X + 1j], 1.0), TypeError, "samples[1] must hold real numbers, not complex"),
    ("one 2-D sample", call(many, [X, X, X.reshape(2, 8)], 1.0), ValueError, "samples[2] must be 1-D, not an array of shape (2, 8)"),
    ("one scalar sample", call(many, [X, 1.0], 1.0), ValueError, "samples[1] must be 1-D, not a scalar"),
    ("workers 0", call(many, [X], 1.0, workers=0), ValueError, "workers must be at least 1"),
    ("float workers", call(many, [X], 1.0, workers=1.5), TypeError, "workers must be an integer, not float"),
    ("many threshold", call(many, [X], "high"), TypeError, "threshold must be a real number"),
    ("many minsize", call(many, [X], 1.0, 0), ValueError, "minsize must be at least 1"),
    # the fits
    ("complex values", call(iso, X + 1j), TypeError, "values must hold real numbers, not complex"),
    ("2-D values", call(updown, X.reshape(2, 8)), ValueError, "values must be 1-D"),
    ("short weights", call(iso, [1, 2, 3, 4], [1, 1, 1]), ValueError, "weights must have as many values as values (4), not 3"),
    ("long weights", call(downup, [1, 2, 3, 4], np.ones(5)), ValueError, "weights must have as many values as values (4), not 5"),
    ("2-D weights", call(updown, [1, 2, 3, 4], np.ones((1, 4))), ValueError, "weights must be 1-D, not an array of shape (1, 4); for one row or column"),
    ("complex weights", call(downup, [1, 2], [1j, 1]), TypeError, "weights must hold real numbers, not complex"),
    ("object weights", call(iso, [1, 2], [object(), 1]), TypeError, "weights must hold real numbers, not Python objects"),
    ("masked values", call(updown, np.ma.masked_array([1, 2, 3], mask=[0, 1, 0])), ValueError, "values has masked values, which a fit cannot leave out"),
    ("masked weights", call(iso, [1, 2], np.ma.masked_array([1, 1], mask=[1, 0])), ValueError, "weights has masked values"),
    ("masked 2-D x", call(ms, np.ma.masked_array(X.reshape(4, 4), mask=X.reshape(4, 4) > 20), 1.0), ValueError, "x must be 1-D, not an array of shape (4, 4)"),
]


@pytest.mark.parametrize("name, f, error, message", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusal(name, f, error, message):
    with pytest.raises(error) as info:
        f()
    assert message in str(info.value)


def test_refused_writes_leave_no_file(tmp_path):
    path = tmp_path / "refused.mda"
    cases = [
        ((X + 1j,), {}, TypeError, "array must hold real numbers, not complex"),
        ((np.array([object()]),), {}, TypeError, "array must hold real numbers, not dtype object"),
        ((["a"],), {}, TypeError, "array must hold real numbers, not dtype <U1"),
        ((X,), {"dtype": "float64"}, ValueError, "dtype must be one of complex, byte, float32, int16, int32, uint16; not 'float64'"),
        ((X,), {"dtype": -3}, TypeError, "dtype must be a string"),
        ((np.zeros((0, 3)),), {}, ValueError, "array must have no size of 0 (shape (0, 3))"),
        ((np.broadcast_to(0.0, (2**27 + 1,)),), {}, ValueError, "array has 134217729 elements; an Mda file holds at most 134217728"),
        ((np.broadcast_to(0.0, (2**31, 1)),), {}, ValueError, "array has a size above 2**31 - 1"),
        (([[1.0], [1.0, 2.0]],), {}, ValueError, "array cannot be made an array"),
        ((np.ma.masked_array(X, mask=X > 20),), {}, ValueError, "array has masked values, which an Mda file cannot hold"),
    ]
    for args, kwargs, error, message in cases:
        with pytest.raises(error) as info:
            modesplit.write_mda(path, *args, **kwargs)
        assert message in str(info.value), message
        assert not path.exists(), message


@pytest.mark.parametrize("f", [modesplit.read_mda, modesplit.mda_info,
                               lambda p: modesplit.write_mda(p, X)])
def test_a_path_must_be_a_path(f):
    with pytest.raises(TypeError, match="path must be a path"):
        f(3)


def test_the_largest_count_is_accepted(tmp_path):
    # 2**31 - 1 values are read, 2**31 refused: a sparse file mapped read-only
    # holds them at no cost, and an argument refused after the sample keeps
    # anything from being computed.
    for count, accepted in ((2**31 - 1, True), (2**31, False)):
        path = tmp_path / f"{count}.bin"
        with open(path, "wb") as f:
            f.truncate(8 * count)
        x = np.memmap(path, dtype=np.float64, mode="r", shape=(count,))
        calls = [("x", lambda: ms(x, "high"), "threshold must be a real number"),
                 ("each row of samples", lambda: many(x.reshape(1, -1), "high"),
                  "threshold must be a real number")]
        for name, f, message in calls:
            with pytest.raises((TypeError, ValueError)) as info:
                f()
            if accepted:
                assert message in str(info.value), (count, name)
            else:
                assert f"{name} has {count} values; at most {2**31 - 1}" in str(info.value)
        del x
