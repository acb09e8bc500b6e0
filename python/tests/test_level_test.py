"""modesplit_test, modesplit_test_many and threshold: their refusals, the
rule that a sample is rejected exactly when it is cut at the level's
threshold, NaN left out or refused, the simulation's seed, and many samples
at once against one at a time."""

import dataclasses
import os

import warnings

import numpy as np
import pytest

import modesplit
from conftest import same_bits, seeded_samples

X = np.r_[1:9, 20:28].astype(np.float64)
one, many, threshold = modesplit.modesplit_test, modesplit.modesplit_test_many, modesplit.threshold


def call(f, *args, **kwargs):
    return lambda: f(*args, **kwargs)


def same_result(a, b):
    """Every field the same, floats to the bit (NaN equal to NaN)."""
    return all(same_bits(u, v) if isinstance(u, float) else u == v
               for u, v in zip(dataclasses.astuple(a), dataclasses.astuple(b)))


REFUSALS = [
    ("complex x", call(one, X + 1j), TypeError, "x must hold real numbers, not complex"),
    ("2-D x", call(one, X.reshape(4, 4)), ValueError, "x must be 1-D"),
    ("text alpha", call(one, X, "0.05"), TypeError, "alpha must be a real number, not str"),
    ("alpha 0", call(one, X, 0.0), ValueError, "alpha must be above 0 and below 1, not 0.0"),
    ("alpha 1", call(one, X, 1), ValueError, "alpha must be above 0 and below 1, not 1"),
    ("NaN alpha", call(one, X, float("nan")), ValueError, "alpha must be above 0 and below 1, not nan"),
    ("unknown null", call(one, X, null="normal"), ValueError, "null must be one of 'uniform' or 'conservative', not 'normal'"),
    ("null in capitals", call(one, X, null="Uniform"), ValueError, "null must be one of 'uniform' or 'conservative', not 'Uniform'"),
    ("null with a NUL", call(one, X, null="uniform\0"), ValueError, "null must be one of 'uniform'"),
    ("number null", call(one, X, null=1), TypeError, "null must be a string, one of 'uniform' or 'conservative'; not int"),
    ("conservative simulated", call(one, X, null="conservative", simulate=10), ValueError, "null='conservative' has no simulation"),
    ("minsize 0", call(one, X, minsize=0), ValueError, "minsize must be at least 1"),
    ("minsize without simulate", call(one, X, minsize=3), ValueError, "minsize 3 needs simulate=R"),
    ("negative simulate", call(one, X, simulate=-1), ValueError, "simulate must be at least 0 and at most 2147483647, not -1"),
    ("float simulate", call(one, X, simulate=100.0), TypeError, "simulate must be an integer, not float"),
    ("negative seed", call(one, X, simulate=10, seed=-1), ValueError, "seed must be at least 0 and at most 18446744073709551615, not -1"),
    ("huge seed", call(one, X, simulate=10, seed=2**64), ValueError, "seed must be at least 0"),
    ("text seed", call(one, X, seed="7"), TypeError, "seed must be an integer or None, not str"),
    ("unknown nan_policy", call(one, X, nan_policy="propagate"), ValueError, "nan_policy must be 'omit' or 'raise', not 'propagate'"),
    ("NaN raised", call(one, np.r_[X, np.nan], nan_policy="raise"), ValueError, "x holds NaN values, which nan_policy='raise' refuses"),
    ("many: NaN raised", call(many, [X, np.r_[np.nan, X]], nan_policy="raise"), ValueError, "samples[1] holds NaN values"),
    ("many: one bad sample", call(many, [X, X + 1j]), TypeError, "samples[1] must hold real numbers, not complex"),
    ("many: alpha", call(many, [X], 2.0), ValueError, "alpha must be above 0 and below 1"),
    ("many: workers", call(many, [X], workers=0), ValueError, "workers must be at least 1"),
    ("threshold: negative n", call(threshold, -1, 0.05), ValueError, "n must be at least 0 and at most 2147483647, not -1"),
    ("threshold: float n", call(threshold, 16.0, 0.05), TypeError, "n must be an integer, not float"),
    ("threshold: alpha", call(threshold, 16, 1.5), ValueError, "alpha must be above 0 and below 1, not 1.5"),
    ("threshold: null", call(threshold, 16, 0.05, "normal"), ValueError, "null must be one of 'uniform' or 'conservative', not 'normal'"),
]


@pytest.mark.parametrize("name, f, error, message", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusal(name, f, error, message):
    with pytest.raises(error) as info:
        f()
    assert message in str(info.value)


ALPHAS = [0.2, 0.05, 0.01, 1e-4]


@pytest.mark.parametrize("seed, null", [(1, "uniform"), (2, "uniform"), (3, "conservative")])
def test_rejected_exactly_when_cut_at_the_threshold(seed, null):
    for name, x in seeded_samples(seed).items():
        for alpha in ALPHAS:
            r = one(x, alpha, null, ties="keep")
            n = int(np.count_nonzero(~np.isnan(x)))
            assert r.n == n and r.source == "table", name
            assert same_bits(r.threshold, threshold(n, alpha, null)), (name, alpha)
            assert r.reject == (r.pvalue <= alpha), (name, alpha)
            # A cut is found exactly when rejected; only a cut exactly at 0
            # is 0.0 all the same.
            assert r.reject == (r.window != 0), (name, alpha, r)
            assert r.reject or r.cutpoint == 0, (name, alpha, r)
            assert same_bits(r.cutpoint, modesplit.modesplit(x, r.threshold)), (name, alpha)
            assert r.reject == (r.statistic >= r.threshold), (name, alpha, r)
            assert (r.left_count > 0) <= r.reject and 0 <= r.left_count <= n, (name, r)


def test_nan_values_are_left_out_or_refused():
    rng = np.random.default_rng(4)
    clean = np.r_[rng.normal(0, 1, 200), rng.normal(5, 1, 150)]
    dirty = np.insert(clean, rng.integers(0, clean.size, 12), np.nan)
    for options in [{}, {"alpha": 0.01}, {"simulate": 99, "seed": 3}, {"minsize": 6, "simulate": 49}]:
        omitted, alone = one(dirty, **options), one(clean, **options)
        assert same_result(omitted, alone), options
        assert same_result(one(clean, nan_policy="raise", **options), alone), options
    # Too few values left to cut: no statistic, no p-value, no cut.
    short = one(np.r_[np.nan, 1.0, 2.0, np.nan])
    assert short.n == 2 and np.isnan(short.statistic) and np.isnan(short.pvalue)
    assert (short.reject, short.cutpoint, short.window, short.threshold) == (False, 0.0, 0, np.inf)


def test_ties_warn_when_kept():
    rng = np.random.default_rng(12)
    exact = rng.normal(size=300)
    with pytest.warns(UserWarning, match="distinct values among 300, kept as they are"):
        one(np.round(3 * exact), ties="keep")
    # The first tied sample is named, and the caller's line is the one
    # warned of, not the package's.
    with pytest.warns(UserWarning, match="samples\\[1\\]") as caught:
        modesplit.modesplit_test_many([exact, np.round(3 * exact), np.round(2 * exact)],
                                      ties="keep")
    assert [w.filename for w in caught] == [__file__]
    with pytest.warns(UserWarning) as caught:
        one(np.round(3 * exact), ties="keep")
    assert [w.filename for w in caught] == [__file__]
    # NaN are no values: 100 of which 56 differ are not tied enough for the
    # rule, with or without 50 NaN beside them; 55 are.
    values = np.r_[np.arange(56.0), np.arange(44.0)]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        one(values, ties="keep", alpha=1e-9)
        one(np.r_[values, np.full(50, np.nan)], ties="keep", alpha=1e-9)
    with pytest.warns(UserWarning, match="55 distinct values among 100"):
        one(np.r_[np.arange(55.0), np.arange(45.0), np.full(50, np.nan)], ties="keep")
    # A cut of tied values is warned of, however few the ties.
    groups = np.r_[rng.normal(size=200), 6 + rng.normal(size=200)]
    groups[:2] = groups[2]
    with pytest.warns(UserWarning, match="kept as they are"):
        assert one(groups, ties="keep").reject
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        one(exact, ties="keep")
        one(np.round(3 * exact))
        modesplit.modesplit_test_many([exact, np.round(3 * exact)])
        # Too few values for any window (2 * 9 > 16): no p-value for ties to
        # lower, however tied the values.
        for x16 in (np.arange(16.0), np.repeat([1.0, 2.0], 8)):
            assert np.isnan(one(x16, minsize=9, simulate=20, ties="keep").pvalue)
            modesplit.modesplit_test_many([x16, x16], minsize=9, simulate=20, ties="keep")


@pytest.mark.parametrize("seed, null", [(1, "uniform"), (3, "conservative")])
def test_spread_ties_are_the_untied_sample_tested(seed, null):
    """The default tests the values modesplit_untie gives, to the bit, and
    moves a cut inside a run of equal values to its end; a sample without
    ties is tested as it is."""
    tied = 0
    for name, x in seeded_samples(seed).items():
        for alpha in ALPHAS:
            r, kept = one(x, alpha, null), one(x, alpha, null, ties="keep")
            y, q = modesplit.modesplit_untie(x)
            assert same_bits(r.resolution, q), name
            present = x[~np.isnan(x)]
            if np.unique(present).size == present.size:
                assert q == 0.0 and same_result(r, kept), name
                continue
            tied += 1
            if np.unique(present).size == 1:
                assert np.isnan(r.pvalue) and not r.reject, name
                continue
            u = one(y, alpha, null, ties="keep")
            for field in ("statistic", "pvalue", "threshold", "window"):
                assert same_bits(getattr(r, field), getattr(u, field)), (name, field)
            assert r.reject == u.reject
            if r.reject:
                # No value equals the cut: its sides are X < cut and X > cut.
                assert not np.any(present == r.cutpoint), name
                assert r.left_count == np.count_nonzero(present < r.cutpoint), name
    assert tied > 10


def test_spread_ties_are_order_free_and_untie_keeps_cells():
    rng = np.random.default_rng(31)
    for scale in (1, 2, 10, 100):
        x = np.round(scale * rng.normal(size=1500)) / scale
        y, q = modesplit.modesplit_untie(x)
        assert abs(q - 1 / scale) < 1e-12
        assert np.all(np.abs(y - x) <= q / 2 * (1 + 1e-9))
        order = np.argsort(x, kind="stable")
        assert np.all(np.diff(y[order]) >= 0)  # the order of distinct values, and of runs, kept
        shuffled = rng.permutation(x)
        a, b = one(x), one(shuffled)
        assert same_result(a, b), scale
        assert same_bits(np.sort(modesplit.modesplit_untie(shuffled)[0]), np.sort(y))
    ints = rng.integers(0, 40, 500).astype(np.int64) * 3 + 7
    assert modesplit.modesplit_untie(ints)[1] == 3.0
    assert modesplit.modesplit_untie(np.r_[1.0, 2.0, 3.5])[1] == 0.0


def test_a_simulated_p_value_at_the_level_rejects():
    # (1 + 0) / (1 + 19) = 0.05 exactly: p <= alpha rejects, and the cut is
    # the statistic's.
    r = one(X, simulate=19, seed=1)
    assert (r.pvalue, r.reject, r.cutpoint) == (0.05, True, 14.0)


@pytest.mark.skipif(os.environ.get("MODESPLIT_LONG_TESTS") != "1",
                    reason="2**24 values, some 10 s and 1 GB: set MODESPLIT_LONG_TESTS=1")
def test_sizes_beyond_the_checked_ones_warn():
    checked = np.linspace(0, 1, 2**24)
    beyond = np.append(checked, 0.5)
    with pytest.warns(UserWarning, match=f"{2**24 + 1} values: the p-value's table is checked"):
        assert one(beyond).unchecked_n
    with pytest.warns(UserWarning, match="the first: samples\\[1\\]\\) have more than 2"):
        assert list(many([X, beyond]).unchecked_n) == [False, True]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert not one(checked).unchecked_n
        assert not one(beyond, simulate=1, seed=1).unchecked_n


def test_a_simulation_is_fixed_by_its_seed():
    rng = np.random.default_rng(5)
    x = np.r_[rng.normal(0, 1, 60), rng.normal(2.5, 1, 40)]
    runs = {seed: one(x, simulate=300, seed=seed) for seed in [None, 0, 1, 2**64 - 1]}
    assert same_result(runs[None], runs[0])
    assert all(r.source == "simulation" and np.isnan(r.threshold) for r in runs.values())
    # (1 + the replicates at or above the statistic) / (1 + R), and the
    # same again on a second call.
    for seed, r in runs.items():
        at_least = r.pvalue * 301 - 1
        assert at_least == round(at_least) and 0 <= at_least <= 300, (seed, r.pvalue)
        assert same_result(one(x, simulate=300, seed=seed), r)
        assert r.reject == (r.window != 0) and r.reject == (r.pvalue <= 0.05)
    assert len({r.pvalue for r in runs.values()}) > 1
    assert one(x, minsize=8, simulate=300).source == "simulation"


OPTION_SETS = [
    {},
    {"null": "conservative"},
    {"alpha": 0.01},
    {"alpha": 0.3, "simulate": 40, "seed": 11},
    {"minsize": 2, "simulate": 25},
]


@pytest.mark.parametrize("options", OPTION_SETS, ids=[str(o) for o in OPTION_SETS])
def test_many_samples_are_the_one_by_one_calls(options):
    samples = list(seeded_samples(6).values())
    rng = np.random.default_rng(6)
    rows = rng.normal(0, 1, (7, 40))
    rows[2, 5] = np.nan
    for batch in [samples, rows]:
        alone = [one(s, **options) for s in batch]
        for workers in [1, 3]:
            got = many(batch, workers=workers, **options)
            assert got.source == alone[0].source
            for field in dataclasses.fields(modesplit.ModesplitTestResult):
                if field.name == "source":
                    continue
                column = getattr(got, field.name)
                want = np.array([getattr(r, field.name) for r in alone], dtype=column.dtype)
                assert column.shape == (len(batch),), field.name
                assert column.tobytes() == want.tobytes(), (field.name, workers)
    empty = many([], **options)
    assert empty.pvalue.shape == (0,) and empty.reject.dtype == np.bool_
