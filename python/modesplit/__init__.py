"""Cut-point test for one-dimensional samples, and Mda array files.

``modesplit_test(x)`` tests whether the sample ``x`` is significantly far from
unimodal at a significance level (5 % by default) and says how sure: it
returns the test's statistic, its p-value, and the cut point, halfway between
two adjacent values of the sorted sample, when the p-value is at most the
level (0.0 otherwise). ``threshold(n, alpha)`` is the threshold of that level,
and ``modesplit(x, threshold)`` the cut at a threshold of one's own.
``modesplit_modes(x)`` splits a sample into all its modes, testing each side
of every cut again. Both test rounded (tied) data as the continuous values
they were rounded from (``ties="spread"``); ``modesplit_untie(x)`` is that
treatment on its own, for ``modesplit``. ``modesplit_many``, ``modesplit_test_many`` and
``modesplit_modes_many`` do the same for many samples on several threads. NaN values are missing values: every function leaves them
out and tests the others. The least-squares fits behind the test are here too
(``isotonic``, ``isotonic_updown``, ``isotonic_downup``), and the reader and
writer of Mda files (``read_mda``, ``write_mda``, ``mda_info``).

Every result is computed by the project's C++ libraries, to the bit the same
as from C++, MATLAB or Octave; the GIL is released while they run. Ctrl-C
stops the long calls (a p-value by simulation, the split of a large sample
into its modes, the calls over many samples) within about a second, between
two replicates or two parts: KeyboardInterrupt is raised once every thread of
the call has stopped.

Example
-------
>>> import modesplit
>>> x = list(range(1, 9)) + list(range(20, 28))
>>> r = modesplit.modesplit_test(x)
>>> r.statistic, r.cutpoint, r.reject
(1.25, 14.0, True)
>>> modesplit.modesplit(x, 1.0)
14.0
>>> modesplit.modesplit(x, 1.5)
0.0
"""

import errno
import os
import warnings
from dataclasses import dataclass, fields

import numpy as np

from . import _core
from ._version import __version__

__all__ = [
    "modesplit",
    "modesplit_many",
    "modesplit_test",
    "modesplit_test_many",
    "modesplit_modes",
    "modesplit_modes_many",
    "modesplit_untie",
    "threshold",
    "ModesplitTestResult",
    "ModesplitModesResult",
    "isotonic",
    "isotonic_updown",
    "isotonic_downup",
    "read_mda",
    "write_mda",
    "mda_info",
    "MDA_TYPES",
]

DEFAULT_MINSIZE = _core.DEFAULT_MINSIZE


def modesplit(x, threshold, minsize=DEFAULT_MINSIZE):
    """Cut point of a one-dimensional sample, or 0.0 when there is none.

    The sample is sorted, and windows of the sorted values are tried in a
    fixed order (4, 8, 16, ... values at the low end, then at the high end,
    the whole sample last). A window passes when sqrt(size) times the
    Kolmogorov-Smirnov distance between it and the sample rebuilt from a
    down-up fit of its spacings reaches `threshold`. The first window that
    passes and holds at least ``2 * minsize`` values is cut at the peak of an
    up-down fit of observed over fitted spacings.

    Parameters
    ----------
    x : array_like, 1-D
        The sample, in any order. float64 arrays are read in place; other
        real dtypes (the floats, the integers, bool) are converted to float64.
        NaN values are left out: the answer is that of the other values,
        wherever the NaN sat, and so are the masked values of a masked
        array. Infinities are values like any other (they sort
        to the ends, and a cut near one may be infinite or NaN).
    threshold : float
        The smallest scaled distance that counts as significant. Larger
        values ask for stronger evidence; 0 or less lets every window pass,
        NaN none. ``threshold(len(x), alpha)`` is the one of a significance
        level; `modesplit_test` gives the cut at it with its p-value.
    minsize : int, optional
        The fewest window values on each side of a cut, at least 1
        (default 4).

    Returns
    -------
    float
        The cut point, or 0.0 when no window qualifies (always when fewer
        than ``2 * minsize`` values are not NaN). A cut that falls exactly
        at 0 also gives 0.0.

    Raises
    ------
    TypeError
        `x` is complex, of objects or of a non-numeric dtype; `threshold` is
        not a real number; `minsize` is not an integer.
    ValueError
        `x` is not 1-D (a 2-D array of one row or column is not: ravel it) or
        has more than 2**31 - 1 values; `minsize` is below 1.

    Warns
    -----
    UserWarning
        `threshold` is above 0 and below 0.5 and cuts more than half of all
        samples of ``len(x)`` uniform values: it reads like a significance
        level (0.05), which `modesplit_test` takes. The cut is returned all
        the same.

    See Also
    --------
    modesplit_test : the cut at a significance level, with its p-value.

    Examples
    --------
    >>> modesplit([1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27], 1.0)
    14.0
    >>> modesplit([1, 2, 3, 4, 5, 6, 7, 8, float("nan"), 20, 21, 22, 23, 24, 25, 26, 27], 1.0)
    14.0
    """
    cut = _core.modesplit(x, threshold, minsize)
    _warn_level_like(threshold, [len(x)])
    return cut


def _warn_level_like(threshold, lengths):
    """Warns of a threshold that reads like a significance level (above 0,
    below 0.5) and cuts more than half of all uniform samples of one of the
    `lengths` (None: of any length)."""
    t = float(threshold)
    if not 0 < t < 0.5:
        return
    if lengths is None:
        lengths = [_core.MAX_COUNT]
    n = next((n for n in lengths if _core.reads_like_level(t, n)), None)
    if n is not None:
        warnings.warn(f"threshold {t:g} cuts more than half of all samples of {n} uniform values; "
                      f"for a significance level, use modesplit_test(x, alpha={t:g})",
                      UserWarning, stacklevel=3)


def _sample_lengths(samples):
    # What modesplit_many will read, without taking an iterator apart.
    if isinstance(samples, np.ndarray) and samples.ndim == 2:
        return [samples.shape[1]]
    if isinstance(samples, (list, tuple)):
        return [len(s) for s in samples]
    return None


def _usable_cores():
    # The cores this process may run on, which a cgroup or taskset can make
    # fewer than the machine has.
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def modesplit_many(samples, threshold, minsize=DEFAULT_MINSIZE, workers=None):
    """Cut points of many samples, computed on several threads.

    Gives exactly ``[modesplit(s, threshold, minsize) for s in samples]``, in
    the same order, with the samples shared out among `workers` threads that
    run without the GIL. The calling thread waits for them and answers
    signals meanwhile: on Ctrl-C the threads take no more samples and
    KeyboardInterrupt is raised once the samples under way are done.

    Parameters
    ----------
    samples : 2-D array_like, or sequence of 1-D array_like
        The rows of a 2-D array, or of any object with a 2-D buffer such as
        a memoryview (read in place when it is C-ordered float64), or the
        items of a list, tuple or other iterable, each converted as
        `modesplit` converts `x`. Samples may differ in length.
    threshold : float
        As for `modesplit`, the same for every sample.
    minsize : int, optional
        As for `modesplit` (default 4).
    workers : int, optional
        The number of threads that compute (the calling thread only waits);
        default: the cores this process may run on
        (``os.sched_getaffinity``). Never more threads than samples are
        used.

    Returns
    -------
    numpy.ndarray
        float64, one cut point per sample, in input order.

    Raises
    ------
    TypeError, ValueError
        As for `modesplit`, naming the sample (``samples[3]``); `samples` is
        neither a 2-D array nor a sequence; `workers` is not an integer of at
        least 1.
    MemoryError
        A sample's work memory could not be obtained.
    KeyboardInterrupt
        Ctrl-C (or what any other signal handler raises) during the call;
        the cut points are then lost.

    Examples
    --------
    >>> import numpy as np
    >>> two_groups = np.r_[1:9, 20:28]
    >>> modesplit_many([two_groups, two_groups[:8]], 1.0)
    array([14.,  0.])
    """
    if workers is None:
        workers = _usable_cores()
    cuts = _core.modesplit_many(samples, threshold, minsize, workers)
    if cuts.size:
        _warn_level_like(threshold, _sample_lengths(samples))
    return cuts


@dataclass(frozen=True)
class ModesplitTestResult:
    """What `modesplit_test` (one sample) and `modesplit_test_many` (arrays,
    one entry per sample) give.

    Attributes
    ----------
    statistic : float
        The largest threshold at which `modesplit` with the same `minsize`
        cuts the sample: the largest ``sqrt(count) * distance`` over the
        windows that can cut. NaN when none can (fewer than ``2 * minsize``
        values that are not NaN).
    pvalue : float
        The probability that the statistic of `n` independent uniform values
        is at least `statistic`; NaN with the statistic.
    cutpoint : float
        When `reject`, the cut point, halfway between two adjacent values of
        the sorted sample; 0.0 otherwise.
    threshold : float
        ``threshold(n, alpha, null)``, at which `cutpoint` is
        ``modesplit(x, threshold, minsize)``; NaN when p came from a
        simulation.
    reject : bool
        ``pvalue <= alpha``: the sample is significantly far from unimodal
        at the level, exactly when `modesplit` at `threshold` cuts it (a cut
        that falls exactly at 0 is then 0.0 all the same).
    n : int
        The values tested: the sample's length less its NaN values.
    window : int
        The window that gave the cut, as the test lists them: k for the k
        smallest values, -k for the k largest, `n` for the whole sample; 0
        with no cut.
    left_count : int
        The tested values that sort left of the cut, which settles a cut
        that falls inside a run of equal values (those values then go to
        both sides); 0 with no cut.
    source : str
        Where p came from: "table" or "simulation".
    resolution : float
        The width of the cells the sample's ties were spread over
        (``ties="spread"``, `modesplit_untie`); 0.0 when nothing was spread.
    unchecked_n : bool
        p came from the table at an `n` above 2**24, the largest n at which
        the table was checked against fresh simulation: p is then likely
        too small (a warning says so).
    """

    statistic: float
    pvalue: float
    cutpoint: float
    threshold: float
    reject: bool
    n: int
    window: int
    left_count: int
    source: str
    resolution: float
    unchecked_n: bool


def modesplit_test(x, alpha=0.05, null="uniform", minsize=DEFAULT_MINSIZE, simulate=0, seed=None,
                   nan_policy="omit", ties="spread"):
    """Test a sample at a significance level: its statistic, p-value and cut.

    The statistic is the largest threshold at which `modesplit` cuts the
    sample; its p-value is the probability that the statistic of as many
    independent uniform values is at least as large. When ``pvalue <=
    alpha`` the sample is significantly far from unimodal at that level, and
    the cut is ``modesplit(x, threshold(n, alpha), minsize)``: the threshold
    holds the false-cut rate of uniform samples to `alpha`, and it cuts
    exactly the samples whose p-value is at most `alpha`.

    The uniform is the null that is cut most often of the smooth unimodal
    families that were measured (normal, Laplace, Student t3, exponential,
    Beta(2,2) stay below it), not of every unimodal shape: a dense flat core
    on a flat plateau is cut more often than `alpha`, which the
    conservative null allows for. The p-value assumes continuous data: by
    default a sample with ties (rounded values) is tested as the continuous
    values it was rounded from (`ties`).

    Parameters
    ----------
    x : array_like, 1-D
        The sample, as for `modesplit`.
    alpha : float, optional
        The significance level, above 0 and below 1 (default 0.05).
    null : {"uniform", "conservative"}, optional
        The null distribution of the p-value: "uniform" (the default), `n`
        independent uniform values; or "conservative", the largest tail
        over the uniform and nine dense flat cores on a flat plateau (core
        weights 0.3, 0.5 and 0.7 of the values by core widths 0.02, 0.1 and
        0.2 of the plateau), which holds each of those shapes to `alpha` too
        (at every n, within its Monte Carlo error: docs/calibration.md) and
        asks for more evidence. A simulation is of the uniform only.
    minsize : int, optional
        As for `modesplit` (default 4). The table of p-values is that of
        minsize 4: any other minsize needs `simulate`.
    simulate : int, optional
        0 (the default): p from the table, made by simulation for every n
        from 8 to 1023 and on a grid of n up to 10**6, interpolated between
        its sizes (the conservative null takes the larger p of the two), and
        at each power of two from 2**20 to 2**24, which stands for its
        octave (the conservative null reads its shapes at n / 2**k there);
        below the table's resolution (1/100000 up to n = 65535, 1/50000 to
        10**6, 1/20000 to 2**22, 1/5000 above and 1/2000 from 2**24) p is
        that bound. Above 2**24 the table of 2**24
        stands in, unchecked, with a warning. R > 0: p from R uniform samples of
        the sample's own n, ``(1 + the count at or above the statistic) /
        (1 + R)``, whose standard error is about ``sqrt(p * (1 - p) / R)``;
        it costs R statistics of n values, computed on every core this
        process may use.
    seed : int, optional
        The seed of the simulation, 0 to 2**64 - 1. None (the default) is
        seed 0: the same call gives the same p every time, in every front
        end and on any number of threads.
    nan_policy : {"omit", "raise"}, optional
        "omit" (the default): NaN values are left out and the others tested,
        `n` saying how many. "raise": a sample with NaN is refused. The
        masked values of a masked array are left out whatever the policy.
    ties : {"spread", "keep"}, optional
        "spread" (the default): a sample with tied values is tested as its
        values spread over their rounding cells, as `modesplit_untie`
        spreads them (the resolution is found from the data and given as
        `resolution`), so that rounded data are tested as the continuous
        values they were rounded from; a cut that falls inside a run of
        equal values moves to its nearer end, so that ``x < cutpoint`` and
        ``x > cutpoint`` are the two sides. The same values give the same
        result, in any order. A sample without ties is tested as it is, to
        the bit; one of a single repeated value is not cut (`pvalue` NaN).
        "keep": the values as they are, whose ties make the p-value too
        small, with a warning.

    Returns
    -------
    ModesplitTestResult
        `statistic`, `pvalue`, `cutpoint`, `threshold`, `reject`, `n`,
        `window`, `left_count`, `source`, `resolution` and `unchecked_n`,
        as floats, a bool, ints, a str, a float and a bool.

    Raises
    ------
    TypeError
        As for `modesplit`; `alpha` is not a real number; `null` or
        `nan_policy` is not a string; `minsize`, `simulate` or `seed` is not
        an integer; `ties` is not a string.
    ValueError
        As for `modesplit`; `alpha` is not above 0 and below 1; `null`,
        `nan_policy` or `ties` is none of the accepted names; `simulate` is negative,
        or positive with a null other than "uniform";
        `seed` is outside 0 to 2**64 - 1; `minsize` is not 4 and `simulate`
        is 0; ``nan_policy="raise"`` and `x` holds NaN.
    MemoryError
        The work memory could not be obtained.

    Warns
    -----
    UserWarning
        With ``ties="keep"``: the sample has so many ties that its p-value
        is too small, or its cut parts tied values (see Notes). And when p
        came from the table at an n above 2**24, where it was not checked
        (`unchecked_n`).

    See Also
    --------
    threshold : the threshold of a level.

    Notes
    -----
    The p-value assumes continuous values. Under ``ties="spread"`` rounded
    samples of the smooth families are held to the level (measured at
    resolutions from 0.01 to 1 standard deviation and n = 30 to 10**5,
    docs/calibration.md). Kept as they are, ties make it too small: on
    rounded normal samples the rate of p <= 0.05 passed 0.10 once the
    sample had more than about 1.3 values per distinct value at N = 16,
    1.85 at N = 100, 6.6 at N = 1000 and 75 at N = 10**5. With
    ``ties="keep"`` a sample with more than max(1.25, 0.18 * sqrt(n)) values
    per distinct value, or whose cut parts tied values, gets the warning.
    modesplit_test_many : many samples on several threads.

    Examples
    --------
    >>> x = list(range(1, 9)) + list(range(20, 28))
    >>> r = modesplit_test(x)
    >>> r.statistic, r.n, r.cutpoint, r.reject, r.source
    (1.25, 16, 14.0, True, 'table')
    >>> r.pvalue <= 0.05
    True
    >>> modesplit(x, r.threshold) == r.cutpoint
    True
    >>> modesplit_test(x + [float("nan")]).n
    16
    >>> s = modesplit_test(x, simulate=2000, seed=7)
    >>> s.source, s.pvalue == modesplit_test(x, simulate=2000, seed=7).pvalue
    ('simulation', True)
    """
    *result, warn, distinct = _core.modesplit_test(x, alpha, null, minsize, simulate, _seed(seed),
                                                   nan_policy, ties, _usable_cores())
    if warn:
        warnings.warn(f"{distinct} distinct values among {result[5]}, kept as they are "
                      "(ties='keep'): ties make the p-value too small (see modesplit_test's "
                      "Notes)", UserWarning, stacklevel=2)
    if result[-1]:
        warnings.warn(f"{result[5]} values: the p-value's table is checked up to 2**24 values; "
                      "above, its p-value is likely too small (simulate gives it at n)",
                      UserWarning, stacklevel=2)
    return ModesplitTestResult(*result)


def modesplit_test_many(samples, alpha=0.05, null="uniform", minsize=DEFAULT_MINSIZE, simulate=0,
                        seed=None, nan_policy="omit", ties="spread", workers=None):
    """`modesplit_test` of many samples, on several threads.

    Gives, bit for bit, what ``[modesplit_test(s, ...) for s in samples]``
    gives, as arrays, with the samples shared out among `workers` threads
    that run without the GIL. A simulation runs on the sample's own thread,
    with the same seed for every sample.

    Parameters
    ----------
    samples : 2-D array_like, or sequence of 1-D array_like
        As for `modesplit_many`.
    alpha, null, minsize, simulate, seed, nan_policy, ties
        As for `modesplit_test`, the same for every sample.
    workers : int, optional
        As for `modesplit_many`.

    Returns
    -------
    ModesplitTestResult
        Each attribute but `source` an array with one entry per sample, in
        input order: float64 for `statistic`, `pvalue`, `cutpoint`,
        `threshold` and `resolution`, bool for `reject` and `unchecked_n`,
        int64 for `n`, `window` and `left_count`.

    Raises
    ------
    TypeError, ValueError, MemoryError
        As for `modesplit_test` and `modesplit_many`, naming the sample
        (``samples[3]``).

    Examples
    --------
    >>> two_groups = np.r_[1:9, 20:28]
    >>> r = modesplit_test_many([two_groups, two_groups[:8]])
    >>> r.cutpoint, r.reject, r.n
    (array([14.,  0.]), array([ True, False]), array([16,  8]))
    """
    if workers is None:
        workers = _usable_cores()
    *result, warn, _ = _core.modesplit_test_many(samples, alpha, null, minsize, simulate,
                                                 _seed(seed), nan_policy, ties, workers)
    tied = np.flatnonzero(warn)
    if tied.size:
        warnings.warn(f"{tied.size} of the samples (the first: samples[{tied[0]}]) have ties, "
                      "kept as they are (ties='keep'), that make their p-values too small (see "
                      "modesplit_test's Notes)", UserWarning, stacklevel=2)
    unchecked = np.flatnonzero(result[-1])
    if unchecked.size:
        warnings.warn(f"{unchecked.size} of the samples (the first: samples[{unchecked[0]}]) have "
                      "more than 2**24 values, above which the p-value's table is not checked: "
                      "their p-values are likely too small", UserWarning, stacklevel=2)
    return ModesplitTestResult(*result)


@dataclass(frozen=True)
class ModesplitModesResult:
    """What `modesplit_modes` gives for one sample (and `modesplit_modes_many`
    for each).

    Attributes
    ----------
    cutpoints : numpy.ndarray of float64
        The cut points, ascending (K of them; empty when the sample is not
        significantly far from unimodal), each halfway between two adjacent
        values of the sorted sample.
    labels : numpy.ndarray of int64
        The part of each value of the sample, in the sample's own order: 1
        to K + 1 from left to right, 0 for a NaN. Of the values equal to a
        cut point, the first in the sample's order go left, as many as
        `sizes` puts there.
    pvalues : numpy.ndarray of float64
        The p-value of each cut, beside it in `cutpoints`; NaN when
        ``pvalues=False`` left them out. By default they are measured on
        first access (one test of each cut's part, without the GIL, which
        Ctrl-C interrupts), the same values as ``pvalues=True`` gives.
    statistics : numpy.ndarray of float64
        The statistic of the part each cut split; NaN with the p-values, and
        measured with them.
    sizes : numpy.ndarray of int64
        The values in each part, left to right (K + 1 of them).
    n : int
        The values used: the sample's length less its NaN values.
    resolution : float
        The width of the cells the whole sample's ties were spread over
        (``ties="spread"``); 0.0 when nothing was spread.
    resolutions : numpy.ndarray of float64
        That of each part's own test, beside `sizes`.
    """

    cutpoints: np.ndarray
    labels: np.ndarray
    pvalues: np.ndarray
    statistics: np.ndarray
    sizes: np.ndarray
    n: int
    resolution: float
    resolutions: np.ndarray

    @classmethod
    def _measured_later(cls, fields, later):
        # pvalues and statistics are left out of the instance, so that their
        # first access falls to __getattr__, which measures them.
        self = cls.__new__(cls)
        for name, value in fields.items():
            object.__setattr__(self, name, value)
        object.__setattr__(self, "_later", later)
        return self

    def __getattr__(self, name):
        later = self.__dict__.get("_later")
        if name not in ("pvalues", "statistics") or later is None:
            raise AttributeError(f"'{type(self).__name__}' object has no attribute '{name}'")
        pvalues, statistics = _core.modes_pvalues(*later)
        object.__setattr__(self, "pvalues", pvalues)
        object.__setattr__(self, "statistics", statistics)
        object.__setattr__(self, "_later", None)
        return self.__dict__[name]

    def __repr__(self):
        # Every label of a large sample would fill the screen: they are
        # summarised, the rest shown as NumPy shows it; p-values not yet
        # measured are not measured for a look at the result.
        labels = (f"<{self.labels.size} labels, 1 to {self.sizes.size}"
                  f"{', 0 for NaN' if self.n < self.labels.size else ''}>")
        if "pvalues" in self.__dict__:
            measured = f"pvalues={self.pvalues!r}, statistics={self.statistics!r}"
        else:
            measured = f"pvalues=<{self.cutpoints.size} on first access>, statistics=<with them>"
        return (f"ModesplitModesResult(cutpoints={self.cutpoints!r}, labels={labels}, "
                f"{measured}, sizes={self.sizes!r}, n={self.n}, "
                f"resolution={self.resolution!r}, resolutions={self.resolutions!r})")


def _modes_result(core_result, lazy, options, stacklevel):
    *result, tied_cuts, later = core_result
    if tied_cuts:
        warnings.warn(f"{tied_cuts} of the cuts part values that hold ties, kept as they are "
                      "(ties='keep'): ties make their p-values too small", UserWarning,
                      stacklevel=stacklevel + 1)
    if not lazy or later is None:
        return ModesplitModesResult(*result)
    names = [f.name for f in fields(ModesplitModesResult)]
    kept = {k: v for k, v in zip(names, result) if k not in ("pvalues", "statistics")}
    return ModesplitModesResult._measured_later(kept, (*later, *options))


def modesplit_modes(x, alpha=0.05, null="uniform", minsize=DEFAULT_MINSIZE, max_modes=None,
                    nan_policy="omit", ties="spread", pvalues=None):
    """Split a sample into all its modes: the test at a level, again on each
    side of every cut.

    The whole sample is tested at `alpha` as `modesplit_test` tests it; where
    it cuts, each side is tested again as a sample of its own (its own n,
    the same `alpha` and `minsize`), and so on until no part cuts. Each
    part's test is exactly `modesplit_test` of its values. The first test is
    at `alpha`, so on a unimodal sample the chance of any cut is that of one
    test. A sample too small to cut, or empty, gives no cut and one part.

    Parameters
    ----------
    x : array_like, 1-D
        The sample, as for `modesplit`.
    alpha : float, optional
        The significance level of every test, above 0 and below 1 (default
        0.05).
    null : {"uniform", "conservative"}, optional
        As for `modesplit_test` (default "uniform").
    minsize : int, optional
        As for `modesplit` (default 4). The table of p-values is that of
        minsize 4 only, and there is no simulation here: any other is
        refused.
    max_modes : int, optional
        The most parts to make, at least 1; None (the default) for no limit.
        The most significant cut (the least p-value; of equal ones, the
        leftmost) is made first.
    nan_policy : {"omit", "raise"}, optional
        "omit" (the default): NaN values are left out of every test and get
        label 0. "raise": a sample with NaN is refused. The masked values
        of a masked array are left out, with label 0, whatever the policy.
    ties : {"spread", "keep"}, optional
        "spread" (the default): each part with tied values is tested as
        `modesplit_test` tests it, as its own values spread over their
        rounding cells with its own resolution (`resolutions`), and cut
        between two of its distinct values, so that no run of equal values
        is parted: rounded samples are split as the continuous values they
        were rounded from. A sample without ties is split as it is, to the
        bit. "keep": the values as they are, whose ties make each p-value
        too small, with a warning for every split of a part with ties.
    pvalues : bool or None, optional
        None (the default): the cuts, labels and sizes are found without any
        p-value, for a fraction of the cost (a part is cut at the first of
        its windows that passes the level's threshold, without its
        statistic, which fits every window of it): a sample of thousands of
        small groups, split one group at a time, takes a few tests' time
        instead of one test per group. Each cut's p-value and statistic are
        then measured on the first access to `pvalues` or `statistics` (one
        test of each cut's part; the sample is copied for it), the same
        values as True gives. True: measured during the call. False: NaN in
        their place. With `max_modes`, which orders the cuts by p-value,
        they are measured during the call whatever this says.

    Returns
    -------
    ModesplitModesResult
        `cutpoints`, `labels`, `pvalues`, `statistics`, `sizes`, `n`,
        `resolution` and `resolutions`.

    Raises
    ------
    TypeError
        As for `modesplit_test`; `max_modes` is not an integer or None;
        `pvalues` is not True or False.
    ValueError
        As for `modesplit_test`; `max_modes` is below 1; `minsize` is not 4;
        ``nan_policy="raise"`` and `x` holds NaN.
    MemoryError
        The work memory could not be obtained.

    Warns
    -----
    UserWarning
        With ``ties="keep"``: a cut parts values that hold ties.

    See Also
    --------
    modesplit_test : one test at a level.
    modesplit_modes_many : many samples on several threads.
    modesplit_untie : the spread of ties on its own.

    Examples
    --------
    >>> x = np.r_[1:9, 20:28, 40:48]
    >>> r = modesplit_modes(x)
    >>> r.cutpoints, r.sizes, r.n
    (array([14. , 33.5]), array([8, 8, 8]), 24)
    >>> r.labels
    array([1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3])
    >>> modesplit_modes(x, max_modes=2).cutpoints.size
    1
    >>> modesplit_modes([3.0, float("nan"), 1.0]).labels
    array([1, 0, 1])
    >>> modesplit_modes(np.arange(16.0)).cutpoints
    array([], dtype=float64)
    """
    return _modes_result(_core.modesplit_modes(x, alpha, null, minsize, max_modes, nan_policy,
                                               ties, pvalues),
                         pvalues is None, (null, minsize, ties), stacklevel=2)


def modesplit_modes_many(samples, alpha=0.05, null="uniform", minsize=DEFAULT_MINSIZE,
                         max_modes=None, nan_policy="omit", ties="spread", pvalues=None,
                         workers=None):
    """`modesplit_modes` of many samples, on several threads.

    Gives, bit for bit, what ``[modesplit_modes(s, ...) for s in samples]``
    gives, with the samples shared out among `workers` threads that run
    without the GIL.

    Parameters
    ----------
    samples : 2-D array_like, or sequence of 1-D array_like
        As for `modesplit_many`.
    alpha, null, minsize, max_modes, nan_policy, ties, pvalues
        As for `modesplit_modes`, the same for every sample.
    workers : int, optional
        As for `modesplit_many`.

    Returns
    -------
    list of ModesplitModesResult
        One per sample, in input order.

    Raises
    ------
    TypeError, ValueError, MemoryError
        As for `modesplit_modes` and `modesplit_many`, naming the sample
        (``samples[3]``).

    Examples
    --------
    >>> three_groups = np.r_[1:9, 20:28, 40:48]
    >>> [r.cutpoints for r in modesplit_modes_many([three_groups, three_groups[:16]])]
    [array([14. , 33.5]), array([14.])]
    """
    if workers is None:
        workers = _usable_cores()
    return [_modes_result(r, pvalues is None, (null, minsize, ties), stacklevel=2) for r in
            _core.modesplit_modes_many(samples, alpha, null, minsize, max_modes, nan_policy, ties,
                                       pvalues, workers)]


def modesplit_untie(x):
    """The sample with its tied values spread over their rounding cells.

    What `modesplit_test` and `modesplit_modes` do to a sample with ties by
    default (``ties="spread"``), for `modesplit`, which takes the values as
    they are: ``modesplit(modesplit_untie(x)[0], t)`` cuts a rounded sample
    as the continuous values it was rounded from would be cut.

    The resolution is found from the values: the step of the lattice their
    distinct values lie on (0.01 for values rounded to two decimals, 1 for
    counts), or, for values on no lattice, the smallest gap between two of
    them. Each value then moves to a point of its cell, the step's width
    about it (no further than halfway to an adjacent value), drawn from a
    density that is linear across the cell and follows the counts of the
    cells beside it. The draws are seeded from the values themselves: the
    same values, in any order, give the same result, in every front end
    and on every platform. The order of distinct values is kept.

    Parameters
    ----------
    x : array_like, 1-D
        The sample, as for `modesplit`.

    Returns
    -------
    untied : numpy.ndarray of float64
        The values, in `x`'s order: `x` itself (as float64) when it holds no
        ties or a single distinct value; NaN and infinities stay as they
        are. Of a run of equal values the first in `x`'s order takes the
        least spread value.
    resolution : float
        The cell width used; 0.0 when nothing was spread.

    Raises
    ------
    TypeError, ValueError, MemoryError
        As for `modesplit`.

    Examples
    --------
    >>> x = np.round(np.random.default_rng(1).normal(size=1000), 1)
    >>> y, q = modesplit_untie(x)
    >>> round(q, 12)
    0.1
    >>> bool(np.all(np.abs(y - x) <= 0.05 + 1e-12))
    True
    >>> cut = modesplit(y, threshold(1000, 0.05))
    >>> left, right = x[y < cut], x[y > cut]
    """
    return _core.modesplit_untie(x)


def threshold(n, alpha, null="uniform"):
    """The threshold of a significance level for samples of `n` values.

    The smallest threshold whose false-cut rate on `n` independent uniform
    values is at most `alpha`: for every statistic s, ``pvalue <= alpha``
    exactly when ``s >= threshold(n, alpha)``, so that ``modesplit(x,
    threshold(len(x), alpha))`` cuts exactly the samples that `modesplit_test`
    rejects at `alpha` (with NaN left out, `n` is the count of the others).

    Parameters
    ----------
    n : int
        The number of values, at least 0.
    alpha : float
        The significance level, above 0 and below 1.
    null : {"uniform", "conservative"}, optional
        As for `modesplit_test` (default "uniform"); the conservative
        threshold is never the lower.

    Returns
    -------
    float
        The threshold; inf for ``n < 8`` (no sample that small is cut) and
        for an `alpha` below the table's resolution.

    Raises
    ------
    TypeError
        `n` is not an integer; `alpha` is not a real number; `null` is not
        a string.
    ValueError
        `n` is negative; `alpha` is not above 0 and below 1; `null` is none
        of the accepted names.

    Examples
    --------
    >>> t = threshold(16, 0.05)
    >>> 0 < t <= 1.25
    True
    >>> threshold(7, 0.05)
    inf
    """
    return _core.threshold(n, alpha, null)


def _seed(seed):
    return 0 if seed is None else seed


def isotonic(values, weights=None):
    """Best non-decreasing least-squares fit, and the error of every prefix.

    Pools adjacent violators in one pass.

    Parameters
    ----------
    values : array_like, 1-D
        Converted as `modesplit` converts `x`.
    weights : array_like, 1-D, optional
        One weight per value; none means a weight of 1.0 on every value.
        Zero weights are not refused (every later prefix error is then NaN).

    Returns
    -------
    fit : numpy.ndarray
        float64, the fitted values.
    prefix_error : numpy.ndarray
        float64; entry j is the total weighted squared error of the best
        non-decreasing fit of ``values[:j + 1]`` taken alone. It is never
        clamped and can come out a few ulps below zero.

    Raises
    ------
    TypeError, ValueError
        As for `modesplit`, naming `values` or `weights`; `weights` has
        another length than `values`.

    Examples
    --------
    >>> fit, err = isotonic([1, 3, 2, 4])
    >>> fit, err
    (array([1. , 2.5, 2.5, 4. ]), array([0. , 0. , 0.5, 0.5]))
    """
    return _core.isotonic(values, weights)


def isotonic_updown(values, weights=None):
    """Best least-squares fit that rises to a peak and falls after it.

    The peak is the first index of least total error, as exact arithmetic
    finds it: where rounding could have decided between two candidates
    (heavy tails, values far from the rest), it is chosen again from errors
    formed without cancellation. Its own value comes from the rising side.

    Parameters
    ----------
    values, weights : array_like, 1-D
        As for `isotonic`.

    Returns
    -------
    numpy.ndarray
        float64, the fitted values.

    Raises
    ------
    TypeError, ValueError
        As for `isotonic`.

    Examples
    --------
    >>> isotonic_updown([1, 4, 2, 3, 0])
    array([1. , 4. , 2.5, 2.5, 0. ])
    """
    return _core.isotonic_updown(values, weights)


def isotonic_downup(values, weights=None):
    """Best least-squares fit that falls to a trough and rises after it.

    The up-down fit of the negated values, negated again (so 0 and -0 trade
    places twice).

    Parameters
    ----------
    values, weights : array_like, 1-D
        As for `isotonic`.

    Returns
    -------
    numpy.ndarray
        float64, the fitted values.

    Raises
    ------
    TypeError, ValueError
        As for `isotonic`.

    Examples
    --------
    >>> isotonic_downup([4, 1, 3, 2, 5])
    array([4. , 1. , 2.5, 2.5, 5. ])
    """
    return _core.isotonic_downup(values, weights)


# --- Mda files --------------------------------------------------------------

#: The encodings of an Mda file, by the names `write_mda` takes and
#: `mda_info` gives: ("complex", "byte", "float32", "int16", "int32",
#: "uint16"), from the library's table of data types.
MDA_TYPES = _core.MDA_TYPES

# Elements handed to the writer at a time: 4 MiB of float64, so that writing
# a converted or strided array never holds more than this much extra memory.
_WRITE_BLOCK = 1 << 19

# NumPy's limit on the number of dimensions of an array.
_NUMPY_MAX_DIMS = 32


def _path_bytes(path, argument="path"):
    try:
        return os.fsencode(path)
    except TypeError:
        raise TypeError(
            f"{argument} must be a path (str, bytes or os.PathLike), not {type(path).__name__}"
        ) from None


def _mda_error(status, path, os_error, what, detail=""):
    """The exception for a file operation that stopped with `status`."""
    reason = _core.mda_status_text(status)
    shown = os.fsdecode(path)
    if status == "cannotOpen" and os_error:
        return OSError(os_error, f"{what}: {os.strerror(os_error)}", shown)
    # What open() raises for a directory, which is then what it is.
    if status == "notRegularFile" and detail == " (a directory)":
        return IsADirectoryError(errno.EISDIR, f"{what}: {os.strerror(errno.EISDIR)}", shown)
    message = f"{what}: {shown!r} {reason}{detail}"
    if status in ("badHeader", "unknownType"):
        return ValueError(message)
    if os_error:
        return OSError(os_error, f"{message} ({os.strerror(os_error)})", shown)
    return OSError(message)


def _open_reader(path, what):
    encoded = _path_bytes(path)
    reader = _core.MdaReader(encoded)
    status = reader.status
    if status == "ok" or status == "tooLarge":
        return encoded, reader
    detail = ""
    if status == "unknownType":
        detail = f" ({reader.data_type})"
    elif status == "notRegularFile":
        detail = f" ({reader.file_kind})"
    elif status == "truncated":
        detail = f" (sizes {_sizes_text(reader.sizes)})"
    raise _mda_error(status, encoded, reader.os_error, what, detail)


def _sizes_text(sizes):
    return "x".join(str(s) for s in sizes)


def mda_info(path):
    """The data type and the sizes of an Mda file, from its header alone.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file.

    Returns
    -------
    dtype_name : str
        How the elements are encoded: one of `MDA_TYPES` ("complex" for the
        untyped header).
    shape : tuple of int
        The header's sizes, as many as it gives (sizes of 0 or less count as
        1). Files written by `write_mda` give at least two.

    Raises
    ------
    OSError
        The file cannot be opened (`FileNotFoundError`, `PermissionError`,
        ...), is not a regular file (`IsADirectoryError` for a directory; a
        FIFO or a device is not waited on), ends within its header or is
        shorter than its header says.
    ValueError
        The header is malformed: a dimension count outside 1 to 50 (an empty
        file) or an unknown data type code; `path` holds a NUL byte.

    Examples
    --------
    >>> write_mda("a.mda", [[1, 2, 3], [4, 5, 6]], dtype="int16")
    >>> mda_info("a.mda")
    ('int16', (2, 3))
    """
    _, reader = _open_reader(path, "mda_info")
    return _core.mda_type_name(reader.data_type), reader.sizes


def read_mda(path):
    """The elements of an Mda file, as a float64 array in Fortran order.

    The file is read as the C++ ``Mda::read`` reads it, element for element;
    complex elements give their real parts. Nothing is printed.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file.

    Returns
    -------
    numpy.ndarray
        float64, Fortran-ordered (the file's first index varies fastest), of
        the header's sizes. Sizes past NumPy's 32 dimensions are dropped when
        they are all 1.

    Raises
    ------
    OSError
        As for `mda_info`, or the file holds more than 2**27 elements. A file
        shorter than its header says is refused from its size, before any
        memory is taken for its elements.
    ValueError
        As for `mda_info`, or the header has a size other than 1 past
        NumPy's 32 dimensions.

    Examples
    --------
    >>> write_mda("a.mda", np.arange(6.0).reshape(2, 3, order="F"))
    >>> read_mda("a.mda")
    array([[0., 2., 4.],
           [1., 3., 5.]])
    """
    encoded, reader = _open_reader(path, "read_mda")
    sizes = reader.sizes
    if reader.status == "tooLarge":
        raise _mda_error("tooLarge", encoded, 0, "read_mda", f" (sizes {_sizes_text(sizes)})")
    if len(sizes) > _NUMPY_MAX_DIMS:
        if any(s != 1 for s in sizes[_NUMPY_MAX_DIMS:]):
            raise ValueError(
                f"read_mda: {os.fsdecode(encoded)!r} has {len(sizes)} dimensions "
                f"(sizes {_sizes_text(sizes)}); a NumPy array has at most {_NUMPY_MAX_DIMS}, "
                f"and only sizes of 1 past them can be dropped"
            )
        sizes = sizes[:_NUMPY_MAX_DIMS]
    status, array = reader.read(list(sizes))
    if status != "ok":
        raise _mda_error(status, encoded, 0, "read_mda", f" (sizes {_sizes_text(reader.sizes)})")
    return array


def write_mda(path, array, dtype="float32"):
    """Writes an array to an Mda file, encoded as the C++ ``Mda::write`` does.

    The header gives the array's sizes up to the last one above 1, and at
    least two (a 1-D array of n values is written as n x 1); the elements
    follow in Fortran order. Nothing is printed.

    The file is written whole or not at all: the bytes go to a new file in
    the same folder, which takes the place of `path` once it is complete, so
    that a reader of `path` sees the old file or the new one, never part of
    each, and a failed write leaves the old file as it was. The new file
    keeps the old one's permission bits, and a symbolic link at `path` stays:
    the file it names is replaced. Of writers that replace one file at the
    same time, the last to finish wins, each file whole. The folder must
    allow a new file in it. A device such as /dev/null, or a pipe with a
    reader, is written in place; a FIFO with no reader, or a socket, is
    refused at once. An interrupted or failed write leaves nothing beside
    the target.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file.
    array : array_like
        Real values (bool, integers or floats), of any shape with no size of
        0 and at most 2**27 elements; a scalar is written as 1 x 1.
    dtype : str, optional
        The encoding, one of `MDA_TYPES` (default "float32"). "float32" and
        "complex" round each value to the nearest float32 ("complex" writes
        a zero imaginary part); the integer types truncate toward zero to
        int32 (NaN and values outside int32 give -2**31) and keep the low 16
        or 8 bits.

    Raises
    ------
    TypeError
        `array` is complex, of objects or of a non-numeric dtype; `dtype` is
        not a string.
    ValueError
        `dtype` is not one of `MDA_TYPES`; `array` has masked values, a size
        of 0, a size above 2**31 - 1, or more than 2**27 elements; `path`
        holds a NUL byte.
    OSError
        The file cannot be created (`IsADirectoryError` for a directory,
        `PermissionError` for a file that may not be written), is a FIFO
        with no reader or a socket, or a write, the flush, the close or the
        rename failed (a full device: errno ENOSPC). The old file is then as
        it was.

    Examples
    --------
    >>> write_mda("a.mda", np.arange(6).reshape(2, 3), dtype="int32")
    >>> mda_info("a.mda")
    ('int32', (2, 3))
    """
    encoded = _path_bytes(path)
    if not isinstance(dtype, str):
        raise TypeError(f"dtype must be a string, one of {', '.join(MDA_TYPES)}; not {type(dtype).__name__}")
    code = _core.mda_type_code(dtype)
    if code == 0:
        raise ValueError(f"dtype must be one of {', '.join(MDA_TYPES)}; not {dtype!r}")
    if np.ma.is_masked(array):
        raise ValueError("array has masked values, which an Mda file cannot hold: fill them "
                         "(filled()) first")
    try:
        values = np.asarray(array)
    except (TypeError, ValueError) as error:
        raise type(error)(f"array cannot be made an array: {error}") from None
    kind = values.dtype.kind
    if kind == "c":
        raise TypeError(
            f"array must hold real numbers, not complex ones (dtype {values.dtype}); "
            f"an Mda file written from Python holds real values"
        )
    if kind not in "biuf":
        raise TypeError(f"array must hold real numbers, not dtype {values.dtype}")
    sizes = values.shape or (1,)
    if 0 in sizes:
        raise ValueError(
            f"array must have no size of 0 (shape {values.shape}): an Mda file holds at least "
            f"one element along each dimension"
        )
    if max(sizes) > 2**31 - 1:
        raise ValueError(f"array has a size above 2**31 - 1 (shape {values.shape})")
    count = values.size
    if count > _core.MDA_MAX_ELEMENTS:
        raise ValueError(
            f"array has {count} elements; an Mda file holds at most {_core.MDA_MAX_ELEMENTS} (2**27)"
        )
    writer = _core.MdaWriter(encoded, code, list(sizes))
    if writer.status != "ok":
        detail = f" ({writer.file_kind})" if writer.status == "notRegularFile" else ""
        raise _mda_error(writer.status, encoded, writer.os_error, "write_mda", detail)
    # Fortran order in blocks: an array that already is Fortran-ordered
    # float64 is handed over in place, anything else is converted one block
    # at a time.
    try:
        blocks = np.nditer(
            values.reshape(sizes),
            flags=["external_loop", "buffered", "zerosize_ok"],
            op_dtypes=[np.float64],
            order="F",
            casting="unsafe",
            buffersize=_WRITE_BLOCK,
        )
        for block in blocks:
            writer.write(block)
            if writer.status != "ok":
                break
    except BaseException:
        # KeyboardInterrupt or a failed conversion: closed short of its count,
        # the writer removes its new file now, not when the traceback that
        # holds it goes.
        writer.close()
        raise
    status = writer.close()
    if status != "ok":
        raise _mda_error(status, encoded, writer.os_error, "write_mda")
