"""modesplit, modesplit_many and the fits give the library's results to the bit,
whatever form the input comes in."""

import numpy as np
import pytest

import modesplit
from conftest import SOURCE_DIR, from_raw, raw, same_bits, seeded_samples

SEEDS = [1, 2, 3]
THRESHOLDS = [1.0, 0.6, 0.0, -1.0, np.inf, np.nan]
MINSIZES = [1, 4, 9]


@pytest.mark.parametrize("seed", SEEDS)
def test_cut_point_is_the_library_one(lib, seed):
    for name, x in seeded_samples(seed).items():
        for threshold in THRESHOLDS:
            for minsize in MINSIZES:
                got = modesplit.modesplit(x, threshold, minsize)
                want = lib.cut_point(raw(x), threshold, minsize)
                assert type(got) is float
                assert same_bits(got, want), (seed, name, threshold, minsize, got, want)
        assert same_bits(modesplit.modesplit(x, 1.0), lib.cut_point(raw(x), 1.0, 4)), name


def test_the_example_sample():
    x = list(range(1, 9)) + list(range(20, 28))
    assert modesplit.modesplit(x, 1.0) == 14.0
    assert modesplit.modesplit(x, 1.5) == 0.0
    assert modesplit.DEFAULT_MINSIZE == 4


def test_a_threshold_that_reads_like_a_level_warns_and_cuts_as_before(lib):
    import warnings

    x = list(range(1, 9)) + list(range(20, 28))
    for threshold, warns in [(0.05, True), (0.3, True), (0.5, False), (1.0, False), (0.0, False),
                             (-1.0, False), (np.nan, False)]:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            cut = modesplit.modesplit(x, threshold)
            cuts = modesplit.modesplit_many([x, x[:10]], threshold)
            rows = modesplit.modesplit_many(np.array([x]), threshold)
        assert same_bits(cut, lib.cut_point(raw(x), threshold, 4)), threshold
        assert same_bits(cuts[0], cut) and same_bits(rows[0], cut)
        assert len(caught) == (3 if warns else 0), (threshold, [str(w.message) for w in caught])
        for w in caught:
            assert "modesplit_test(x, alpha=" in str(w.message)
            assert w.filename == __file__, w.filename
    # At N = 10 the threshold of level 0.5 is 1/sqrt(10): 0.4 cuts fewer.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        modesplit.modesplit(x[:10], 0.4)
    with pytest.warns(UserWarning, match="samples of 10 uniform values"):
        modesplit.modesplit(x[:10], 0.3)


def test_the_example_file_read_with_loadtxt(lib):
    # One value a line, as np.loadtxt (and MATLAB's load) read it.
    x = np.loadtxt(SOURCE_DIR / "examples" / "two_groups.txt")
    assert x.shape == (500,)
    assert modesplit.modesplit(x, 1.0) == pytest.approx(13.64095, abs=1e-12)
    assert same_bits(modesplit.modesplit(x, 1.0), lib.cut_point(raw(x), 1.0, 4))


# Every way a sample may arrive, against the library fed NumPy's own float64
# conversion of it.
def _forms(x):
    wide = np.vstack([x, -x]).T.copy()  # C order: its first column is strided
    return {
        "float32": x.astype(np.float32),
        "float16": x.astype(np.float16),
        "int8": np.clip(x * 10, -128, 127).astype(np.int8),
        "int16": (x * 100).astype(np.int16),
        "int32": (x * 1000).astype(np.int32),
        "int64": (x * 1e6).astype(np.int64),
        "uint8": np.abs(x * 10).astype(np.uint8),
        "uint64": np.abs(x * 1e6).astype(np.uint64),
        "bool": x > 3,
        "big-endian float64": x.astype(">f8"),
        "big-endian int32": (x * 1000).astype(">i4"),
        "every other value": x[::2],
        "reversed": x[::-1],
        "a column of a C-ordered array": wide[:, 0],
        "read-only": np.frombuffer(x.tobytes(), dtype=np.float64),
        "list of floats": x.tolist(),
        "list of ints": [int(v) for v in x * 100],
        "tuple": tuple(x.tolist()),
        "longdouble": x.astype(np.longdouble),
    }


def test_every_real_form_is_converted_as_numpy_converts_it(lib):
    x = seeded_samples(4)["two groups"]
    for name, form in _forms(x).items():
        want = lib.cut_point(raw(np.asarray(form).astype(np.float64)), 1.0, 4)
        assert same_bits(modesplit.modesplit(form, 1.0), want), name


def test_threshold_and_minsize_forms(lib):
    x = seeded_samples(5)["two groups"]
    want = lib.cut_point(raw(x), 0.75, 3)
    for threshold in [0.75, np.float64(0.75), np.float32(0.75), np.array(0.75), 0.75]:
        for minsize in [3, np.int64(3), np.uint8(3)]:
            assert same_bits(modesplit.modesplit(x, threshold, minsize), want)
    assert same_bits(modesplit.modesplit(x, 1, 3), lib.cut_point(raw(x), 1.0, 3))
    assert same_bits(modesplit.modesplit(x, True, 3), lib.cut_point(raw(x), 1.0, 3))


def _one_by_one(samples, threshold, minsize=4):
    return np.array([modesplit.modesplit(s, threshold, minsize) for s in samples], dtype=np.float64)


def test_many_equals_one_by_one_in_input_order():
    rng = np.random.default_rng(6)
    ragged = [np.r_[rng.normal(0, 1, n), rng.normal(5, 1, n)] for n in rng.integers(0, 300, 40)]
    ragged += list(seeded_samples(6).values())
    rows = rng.normal(0, 1, (50, 200)) + (rng.random((50, 200)) < 0.4) * 6.0
    collections = {
        "ragged list": ragged,
        "tuple": tuple(ragged),
        "generator": (s for s in ragged),
        "object array": np.array(ragged, dtype=object),
        "mixed dtypes": [s.astype(np.float32) if i % 2 else (s * 100).astype(np.int32)
                         for i, s in enumerate(ragged)],
        "2-D float64": rows,
        "2-D Fortran order": np.asfortranarray(rows),
        "2-D int16": (rows * 100).astype(np.int16),
        "2-D strided": rows[::2, ::3],
        "list of lists": rows[:5].tolist(),
        # Buffers of their own shape, which iterate to no rows.
        "2-D memoryview": memoryview(rows),
        "2-D strided memoryview of int16": memoryview((rows * 100).astype(np.int16)[::2, ::3]),
    }
    for name, samples in collections.items():
        if name == "generator":
            listed = ragged
        else:
            listed = list(np.asarray(samples) if isinstance(samples, memoryview) else samples)
        for workers in [1, 2, 7, 64, None]:
            if name == "generator" and workers != 1:
                continue
            got = modesplit.modesplit_many(samples, 0.8, 3, workers=workers)
            assert got.dtype == np.float64 and got.shape == (len(listed),)
            assert same_bits(got, _one_by_one(listed, 0.8, 3)), (name, workers)


def test_many_of_none():
    for empty in [[], (), np.empty((0, 10))]:
        got = modesplit.modesplit_many(empty, 1.0)
        assert got.shape == (0,) and got.dtype == np.float64


def _weights(rng, n):
    return {"none": None, "positive": rng.uniform(0.1, 3, n), "integers": rng.integers(1, 5, n),
            "with zeros": np.where(rng.random(n) < 0.2, 0.0, 1.0)}


@pytest.mark.parametrize("seed", SEEDS)
def test_fits_are_the_library_ones(lib, seed):
    rng = np.random.default_rng(seed)
    for name, x in seeded_samples(seed).items():
        for wname, w in _weights(rng, x.size).items():
            raw_w = b"" if w is None else raw(w)
            fit, error = modesplit.isotonic(x, w)
            want_fit, want_error = lib.isotonic(raw(x), raw_w)
            assert same_bits(fit, from_raw(want_fit)), (name, wname)
            assert same_bits(error, from_raw(want_error)), (name, wname)
            for ours, theirs in [(modesplit.isotonic_updown, lib.isotonic_updown),
                                 (modesplit.isotonic_downup, lib.isotonic_downup)]:
                got = ours(x, weights=w)
                assert got.dtype == np.float64
                assert same_bits(got, from_raw(theirs(raw(x), raw_w))), (ours.__name__, name, wname)


def test_fits_give_new_arrays():
    x = np.array([1.0, 3.0, 2.0, 4.0])
    fit, error = modesplit.isotonic(x)
    assert not np.shares_memory(fit, x) and not np.shares_memory(error, x)
    assert x.tolist() == [1.0, 3.0, 2.0, 4.0]
    assert fit.flags.writeable and fit.flags.owndata


def test_the_documented_examples_hold(tmp_path, monkeypatch):
    import doctest

    import modesplit.__main__

    monkeypatch.chdir(tmp_path)  # the Mda examples write a.mda
    for module, least in [(modesplit, 10), (modesplit.__main__, 5)]:
        result = doctest.testmod(module, extraglobs={"np": np}, optionflags=doctest.NORMALIZE_WHITESPACE)
        assert result.attempted >= least and result.failed == 0, module
