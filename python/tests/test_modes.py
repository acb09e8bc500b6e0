"""modesplit_modes and modesplit_modes_many: their refusals (those of
modesplit_test for the same input), every field against the library's own
modesplit_modes and modesplit_mode_labels, the labels against the cut points
and sizes, samples without a cut, and many samples at once against one at a
time."""

import dataclasses
import sys
import warnings

import numpy as np
import pytest

import modesplit
from conftest import SOURCE_DIR, raw, seeded_samples

sys.path.insert(0, str(SOURCE_DIR / "tests" / "support"))
from seeded_samples import seeded_samples as support_samples  # noqa: E402

X = np.r_[1:9, 20:28, 40:48].astype(np.float64)
modes, many, single = modesplit.modesplit_modes, modesplit.modesplit_modes_many, modesplit.modesplit_test


def call(f, *args, **kwargs):
    return lambda: f(*args, **kwargs)


# Each refusal of modesplit_modes beside the call of modesplit_test that
# refuses the same input (None where modesplit_test has no such option).
REFUSALS = [
    ("complex x", call(modes, X + 1j), call(single, X + 1j), TypeError, "x must hold real numbers, not complex"),
    ("2-D x", call(modes, X.reshape(4, 6)), call(single, X.reshape(4, 6)), ValueError, "x must be 1-D"),
    ("text x", call(modes, "abc"), call(single, "abc"), TypeError, "x must hold real numbers"),
    ("text alpha", call(modes, X, "0.05"), call(single, X, "0.05"), TypeError, "alpha must be a real number, not str"),
    ("alpha 0", call(modes, X, 0.0), call(single, X, 0.0), ValueError, "alpha must be above 0 and below 1, not 0.0"),
    ("alpha 1", call(modes, X, 1), call(single, X, 1), ValueError, "alpha must be above 0 and below 1, not 1"),
    ("unknown null", call(modes, X, null="normal"), call(single, X, null="normal"), ValueError, "null must be one of 'uniform' or 'conservative', not 'normal'"),
    ("number null", call(modes, X, null=1), call(single, X, null=1), TypeError, "null must be a string"),
    ("minsize 0", call(modes, X, minsize=0), call(single, X, minsize=0), ValueError, "minsize must be at least 1"),
    ("float minsize", call(modes, X, minsize=4.0), call(single, X, minsize=4.0), TypeError, "minsize must be an integer, not float"),
    ("minsize 3", call(modes, X, minsize=3), call(single, X, minsize=3), ValueError, "minsize 3 has no p-values"),
    ("max_modes 0", call(modes, X, max_modes=0), None, ValueError, "max_modes must be at least 1"),
    ("float max_modes", call(modes, X, max_modes=2.0), None, TypeError, "max_modes must be an integer, not float"),
    ("bool max_modes", call(modes, X, max_modes=True), None, TypeError, "max_modes must be an integer, not bool"),
    ("unknown nan_policy", call(modes, X, nan_policy="propagate"), call(single, X, nan_policy="propagate"), ValueError, "nan_policy must be 'omit' or 'raise', not 'propagate'"),
    ("NaN raised", call(modes, np.r_[X, np.nan], nan_policy="raise"), call(single, np.r_[X, np.nan], nan_policy="raise"), ValueError, "x holds NaN values, which nan_policy='raise' refuses"),
    ("many: NaN raised", call(many, [X, np.r_[np.nan, X]], nan_policy="raise"), None, ValueError, "samples[1] holds NaN values"),
    ("many: one bad sample", call(many, [X, X + 1j]), None, TypeError, "samples[1] must hold real numbers, not complex"),
    ("many: a 3-D array", call(many, np.zeros((2, 2, 2))), None, ValueError, "samples must be a 2-D array"),
    ("many: alpha", call(many, [X], 2.0), None, ValueError, "alpha must be above 0 and below 1"),
    ("many: workers", call(many, [X], workers=0), None, ValueError, "workers must be at least 1"),
    ("number pvalues", call(modes, X, pvalues=1), None, TypeError, "pvalues must be True, False or None, not int"),
    ("many: pvalues", call(many, [X], pvalues="yes"), None, TypeError, "pvalues must be True, False or None, not str"),
]


@pytest.mark.parametrize("name, f, single, error, message", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusal(name, f, single, error, message):
    with pytest.raises(error) as info:
        f()
    assert message in str(info.value)
    if single is not None:
        with pytest.raises(error):
            single()


def samples_of_many_modes(seed):
    rng = np.random.default_rng(seed)
    named = dict(seeded_samples(seed))
    for k in (3, 5):
        centres = np.arange(k) * 8.0
        named[f"{k} normal modes"] = np.concatenate([rng.normal(c, 1, 150) for c in centres])
    named["uniform and skewed modes"] = np.r_[rng.uniform(0, 2, 200), 6 + rng.exponential(1, 300),
                                             -rng.gamma(2, 1, 100) - 5]
    for x in named.values():
        rng.shuffle(x)
    return named


@pytest.mark.parametrize("seed, null, alpha", [(1, "uniform", 0.05), (2, "uniform", 0.3),
                                               (3, "conservative", 0.05), (4, "uniform", 1e-4)])
def test_the_answer_is_the_librarys(lib, seed, null, alpha):
    """Every field against the library called on the same float64 values
    through none of the package's conversions, bit for bit; and a sample of
    another dtype as its values converted to float64."""
    found_several = 0
    for name, x in samples_of_many_modes(seed).items():
        for max_modes, ties in ((None, "spread"), (2, "spread"), (None, "keep")):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")  # kept ties warn
                r = modes(x, alpha, null, max_modes=max_modes, ties=ties)
            cuts, labels, pvalues, statistics, sizes, n, resolutions = lib.modes(
                raw(x), alpha, null == "conservative", max_modes or 0, ties == "keep")
            assert r.resolutions.tobytes() == resolutions, name
            assert r.cutpoints.tobytes() == cuts, name
            assert r.pvalues.tobytes() == pvalues, name
            assert r.statistics.tobytes() == statistics, name
            assert r.labels.tolist() == labels and r.sizes.tolist() == sizes, name
            assert r.n == n == int(np.count_nonzero(~np.isnan(x))) == r.sizes.sum(), name
            assert np.all(np.diff(r.cutpoints) >= 0), name  # ties may cut twice at a value
            found_several += r.cutpoints.size >= 2
    assert found_several >= 2
    whole = np.round(samples_of_many_modes(seed)["3 normal modes"] * 100)
    for dtype in (np.int32, np.float32, np.int64):
        got, want = modes(whole.astype(dtype), alpha, null), modes(whole, alpha, null)
        assert got.cutpoints.tobytes() == want.cutpoints.tobytes(), dtype
        assert got.labels.tolist() == want.labels.tolist(), dtype


@pytest.mark.parametrize("seed", [5, 6])
def test_labels_follow_the_cut_points_and_sizes(seed):
    for name, x in samples_of_many_modes(seed).items():
        for max_modes in (None, 1, 2, 3):
            r = modes(x, max_modes=max_modes)
            k = r.cutpoints.size
            assert max_modes is None or k + 1 <= max_modes, name
            assert r.labels.shape == x.shape and r.labels.dtype == np.int64, name
            assert np.array_equal(r.labels == 0, np.isnan(x)), name
            assert np.bincount(r.labels, minlength=k + 2)[1:].tolist() == r.sizes.tolist(), name
            # Below a cut is left of it, above right of it.
            for j, cut in enumerate(r.cutpoints):
                assert np.all(r.labels[x < cut] <= j + 1), (name, j)
                assert np.all(r.labels[x > cut] >= j + 2), (name, j)


def test_samples_without_a_cut():
    rows = [
        ("empty", np.zeros(0), [], [0], 0),
        ("one value", [3.0], [1], [1], 1),
        ("seven values", [1.0, 2, 3, 4, 50, 60, 70], [1] * 7, [7], 7),
        ("all NaN", [np.nan, np.nan], [0, 0], [0], 0),
        ("NaN among too few", [1.0, np.nan, 2.0], [1, 0, 1], [2], 2),
        ("one mode", np.arange(16.0), [1] * 16, [16], 16),
    ]
    for name, x, labels, sizes, n in rows:
        r = modes(x)
        assert r.cutpoints.size == r.pvalues.size == r.statistics.size == 0, name
        assert r.cutpoints.dtype == np.float64, name
        assert r.labels.tolist() == labels and r.sizes.tolist() == sizes and r.n == n, name


def test_the_result_is_frozen():
    r = modes(X)
    with pytest.raises(dataclasses.FrozenInstanceError):
        r.n = 3


OPTION_SETS = [{}, {"null": "conservative"}, {"alpha": 0.3}, {"max_modes": 2}]


@pytest.mark.parametrize("options", OPTION_SETS, ids=[str(o) for o in OPTION_SETS])
def test_many_samples_are_the_one_by_one_calls(options):
    samples = list(samples_of_many_modes(7).values())
    rng = np.random.default_rng(7)
    rows = np.concatenate([rng.normal(0, 1, (6, 30)), rng.normal(6, 1, (6, 30))], axis=1)
    rows[2, 5] = np.nan
    for batch in [samples, rows]:
        alone = [modes(s, **options) for s in batch]
        for workers in [1, 3]:
            got = many(batch, workers=workers, **options)
            assert len(got) == len(batch)
            for a, b in zip(got, alone):
                for field in dataclasses.fields(modesplit.ModesplitModesResult):
                    u, v = getattr(a, field.name), getattr(b, field.name)
                    if isinstance(u, np.ndarray):
                        assert u.dtype == v.dtype and u.tobytes() == v.tobytes(), field.name
                    else:
                        assert u == v, field.name
    assert many([], **options) == []


def test_masked_values_are_left_out_of_every_sample_function():
    # Masked values are the far ones (which would make a mode of their own)
    # and one NaN: each function gives what it gives for the values left,
    # whatever nan_policy says, and the modes' labels stay in place, 0 for a
    # masked value.
    rng = np.random.default_rng(3)
    kept = np.r_[rng.normal(0, 1, 40), rng.normal(8, 1, 40)]
    given = np.r_[kept[:30], [1e3, np.nan, 1e3, 1e3, 2e3, 1e3, 1e3, 1e3], kept[30:]]
    mask = np.zeros(given.size, bool)
    mask[30:38] = True
    masked = np.ma.masked_array(given, mask=mask)
    rows = np.ma.masked_array([given, given[::-1]], mask=[mask, mask[::-1]])
    for policy in ("omit", "raise"):
        test = modesplit.modesplit_test(masked, nan_policy=policy)
        assert test == modesplit.modesplit_test(kept) and test.n == 80, policy
        both = modesplit.modesplit_test_many([masked, kept], nan_policy=policy)
        assert both.statistic.tolist() == [test.statistic] * 2 and both.n.tolist() == [80, 80]
        modes = modesplit.modesplit_modes(masked, nan_policy=policy)
        alone = modesplit.modesplit_modes(kept)
        assert modes.cutpoints.tolist() == alone.cutpoints.tolist() and modes.cutpoints.size == 1
        assert modes.labels.tolist() == alone.labels[:30].tolist() + [0] * 8 + alone.labels[30:].tolist()
        for r in modesplit.modesplit_modes_many(rows, nan_policy=policy):
            assert r.cutpoints.tolist() == alone.cutpoints.tolist() and r.n == 80
    assert modesplit.modesplit(masked, 1.0) == modesplit.modesplit(kept, 1.0)
    assert modesplit.modesplit_many(rows, 1.0).tolist() == [modesplit.modesplit(kept, 1.0)] * 2
    # A mask with nothing masked changes nothing.
    assert modesplit.modesplit(np.ma.masked_array(kept), 1.0) == modesplit.modesplit(kept, 1.0)


def test_untie_is_the_librarys(lib):
    """modesplit_untie against the library on the same float64 values, bit
    for bit; and the split of rounded data: one part for a rounded unimodal
    sample, spread, and a warned split into many, kept."""
    rng = np.random.default_rng(41)
    for scale in (1, 3, 20, 1000):
        x = np.round(scale * rng.normal(size=700)) / scale
        x[5] = np.nan
        y, q = modesplit.modesplit_untie(x)
        want, want_q = lib.untie(raw(x))
        assert y.tobytes() == want and q == want_q, scale
    rounded = np.round(2 * rng.normal(size=2000)) / 2
    assert modes(rounded).cutpoints.size == 0
    with pytest.warns(UserWarning, match="cuts part values that hold ties"):
        assert modes(rounded, ties="keep").cutpoints.size > 2
    with pytest.warns(UserWarning, match="kept as they are"):
        modesplit.modesplit_modes_many([rounded, rounded], ties="keep")


def test_the_repr_summarises_the_labels():
    x = np.r_[np.arange(1.0, 9), np.arange(20.0, 28), np.arange(40.0, 48), np.nan]
    r = modesplit.modesplit_modes(np.tile(x, 100))
    text = repr(r)
    assert "labels=<2500 labels, 1 to " in text and ", 0 for NaN>" in text, text
    assert repr(r.cutpoints) in text and repr(r.sizes) in text and f"n={r.n}" in text
    assert len(text) < 40 * (r.sizes.size + 10), text
    assert "0 for NaN" not in repr(modesplit.modesplit_modes(x[:-1]))


def greedy_cuts(x, max_modes):
    """The cuts of modesplit_modes made as documented: each part's test is
    modesplit_test of its values, and of the parts whose test cuts, the one
    of least p-value (of equal ones, the leftmost) is cut next."""
    x = np.sort(x)
    pending, made = [], []

    def test(begin, count):
        r = modesplit.modesplit_test(x[begin:begin + count])
        if r.reject:
            pending.append((r.pvalue, begin, count, r.cutpoint, r.left_count))

    test(0, x.size)
    while pending and (max_modes is None or len(made) + 1 < max_modes):
        cut = min(pending, key=lambda c: (c[0], c[1]))
        pending.remove(cut)
        made.append(cut)
        p, begin, count, _, left = cut
        test(begin, left)
        test(begin + left, count - left)
    return sorted(c[3] for c in made)


def test_under_a_limit_the_most_significant_cuts_come_first():
    # Two copies of one sample of distinct integers, far apart: the first cut
    # parts them, and the cuts of the two, of equal p-values, wait together
    # (the leftmost goes first). Four groups at random distances: cuts of
    # different p-values wait together.
    rng = np.random.default_rng(0)
    one = np.unique(np.round(100 * np.r_[rng.normal(0, 1, rng.integers(30, 90)),
                                         rng.normal(rng.uniform(3, 6), 1, rng.integers(30, 90))]))
    rng = np.random.default_rng(12)
    gaps, sizes = rng.uniform(3, 8, 3), rng.integers(40, 120, 4)
    samples = {
        "two copies": np.r_[one, one + 100000],
        "four groups": np.concatenate([rng.normal(sum(gaps[:i]), 1, s) for i, s in enumerate(sizes)]),
    }
    for name, x in samples.items():
        everything = modesplit.modesplit_modes(x).cutpoints
        assert everything.size >= 2, name
        for limit in range(1, everything.size + 2):
            assert modesplit.modesplit_modes(x, max_modes=limit).cutpoints.tolist() == \
                greedy_cuts(x, limit), (name, limit)


@pytest.mark.parametrize("seed", [11, 12, 13])
def test_without_pvalues_the_split_is_the_same(seed):
    # Many small groups, peeled off one at a time, and a few large ones.
    rng = np.random.default_rng(seed)
    groups = (np.arange(300)[:, None] * 1000.0 + rng.normal(0, 1, (300, 8))).ravel()
    for x in [groups, rng.permutation(groups), np.r_[rng.normal(0, 1, 3000), rng.normal(9, 1, 2000)]]:
        full, fast = modes(x, pvalues=True), modes(x, pvalues=False)
        assert fast.cutpoints.tobytes() == full.cutpoints.tobytes()
        assert fast.labels.tobytes() == full.labels.tobytes()
        assert fast.sizes.tobytes() == full.sizes.tobytes()
        assert np.isnan(fast.pvalues).all() and np.isnan(fast.statistics).all()
        assert len(fast.pvalues) == len(full.pvalues) == len(full.cutpoints)
        # The order of the cuts under max_modes needs the p-values: given.
        capped = modes(x, max_modes=3, pvalues=False)
        assert capped.pvalues.tobytes() == modes(x, max_modes=3).pvalues.tobytes()
    assert len(modes(groups, pvalues=False).cutpoints) > 250


def same_result(a, b):
    for field in dataclasses.fields(modesplit.ModesplitModesResult):
        u, v = getattr(a, field.name), getattr(b, field.name)
        if isinstance(u, np.ndarray):
            assert u.dtype == v.dtype and u.tobytes() == v.tobytes(), field.name
        else:
            assert u == v, field.name


LAZY_OPTIONS = [{}, {"ties": "keep"}, {"null": "conservative"}, {"alpha": 0.3},
                {"max_modes": 3}, {"minsize": 4}, {"nan_policy": "raise"}]


@pytest.mark.parametrize("options", LAZY_OPTIONS, ids=[str(o) for o in LAZY_OPTIONS])
def test_pvalues_measured_on_access_are_those_of_the_call(options):
    # The seeded kinds (ties, NaN, infinities, signed zeros, wide
    # magnitudes), many small groups, rounded groups with ties, and a masked
    # array: the result measured on first access (pvalues or statistics
    # first) is the eager one to the bit, alone and many at once.
    rng = np.random.default_rng(21)
    groups = (np.arange(60)[:, None] * 1000.0 + rng.normal(0, 1, (60, 8))).ravel()
    samples = [*seeded_samples(2031).values(), *seeded_samples(2032).values()]
    samples += [np.asarray(x, dtype=np.float64) for x, _ in support_samples(2031, 28)]
    samples += [groups, np.round(groups / 4), np.r_[groups, np.nan, groups[:40] + 0.5]]
    samples.append(np.ma.masked_array(groups, mask=np.arange(groups.size) % 9 == 0))
    if options.get("nan_policy") == "raise":
        samples = [s for s in samples if not np.isnan(np.ma.filled(s, 0)).any()]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        eager = [modes(s, pvalues=True, **options) for s in samples]
        for k, (s, want) in enumerate(zip(samples, eager)):
            got = modes(s, **options)
            if k % 2:
                got.statistics
            same_result(got, want)
        for got, want in zip(many(samples, workers=3, **options), eager):
            same_result(got, want)
    # Splits into many parts, where the lazy and eager paths differ most.
    assert sum(r.cutpoints.size >= min(20, options.get("max_modes", 21) - 1) for r in eager) >= 3


def test_the_default_split_measures_no_part(monkeypatch):
    # The split itself takes the path of the cuts alone (NaN p-values from
    # the library); the parts are measured once, on the first access, and
    # not by the repr.
    calls, splits = [], []
    measure, split = modesplit._core.modes_pvalues, modesplit._core.modesplit_modes
    monkeypatch.setattr(modesplit._core, "modes_pvalues",
                        lambda *a: calls.append(a) or measure(*a))
    monkeypatch.setattr(modesplit._core, "modesplit_modes",
                        lambda *a: splits.append(split(*a)) or splits[-1])
    groups = (np.arange(50)[:, None] * 1000.0 + np.arange(8.0)).ravel()
    r = modes(groups)
    assert np.isnan(splits[-1][2]).all() and splits[-1][2].size == 49
    assert "on first access" in repr(r) and not calls
    assert r.pvalues.size == 49 and len(calls) == 1
    r.statistics, r.pvalues, repr(r)
    assert len(calls) == 1 and "on first access" not in repr(r)
    assert not np.isnan(r.pvalues).any() and not np.isnan(r.statistics).any()
    # max_modes orders the cuts by p-value: measured in the call.
    capped = modes(groups, max_modes=4)
    assert not np.isnan(splits[-1][2]).any() and capped.pvalues.size == 3 and len(calls) == 1
    # False leaves them out for good.
    assert np.isnan(modes(groups, pvalues=False).pvalues).all() and len(calls) == 1
