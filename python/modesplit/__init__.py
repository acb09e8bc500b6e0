"""Cut-point test for one-dimensional samples, and Mda array files.

``modesplit(x, threshold)`` tells whether the sample ``x`` is significantly
far from unimodal and, if it is, where to cut it in two: it returns the cut
point, halfway between two adjacent values of the sorted sample, or 0.0 when
no cut was found. ``modesplit_many`` does the same for many samples on several
threads. The least-squares fits behind the test are here too (``isotonic``,
``isotonic_updown``, ``isotonic_downup``), and the reader and writer of Mda
files (``read_mda``, ``write_mda``, ``mda_info``).

Every result is computed by the project's C++ libraries, to the bit the same
as from C++, MATLAB or Octave; the GIL is released while they run.

Example
-------
>>> import modesplit
>>> modesplit.modesplit(list(range(1, 9)) + list(range(20, 28)), 1.0)
14.0
>>> modesplit.modesplit(list(range(1, 9)) + list(range(20, 28)), 1.5)
0.0
"""

import os

from . import _core

__all__ = [
    "modesplit",
    "modesplit_many",
    "isotonic",
    "isotonic_updown",
    "isotonic_downup",
]

__version__ = "0.1.0"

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
        NaN and infinities are not refused.
    threshold : float
        The smallest scaled distance that counts as significant. Larger
        values ask for stronger evidence; 0 or less lets every window pass,
        NaN none.
    minsize : int, optional
        The fewest window values on each side of a cut, at least 1
        (default 4).

    Returns
    -------
    float
        The cut point, or 0.0 when no window qualifies (always when
        ``len(x) < 2 * minsize``). A cut that falls exactly at 0 also gives
        0.0.

    Raises
    ------
    TypeError
        `x` is complex, of objects or of a non-numeric dtype; `threshold` is
        not a real number; `minsize` is not an integer.
    ValueError
        `x` is not 1-D (a 2-D array of one row or column is not: ravel it) or
        has more than 2**31 - 1 values; `minsize` is below 1.

    Examples
    --------
    >>> modesplit([1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27], 1.0)
    14.0
    """
    return _core.modesplit(x, threshold, minsize)


def modesplit_many(samples, threshold, minsize=DEFAULT_MINSIZE, workers=None):
    """Cut points of many samples, computed on several threads.

    Gives exactly ``[modesplit(s, threshold, minsize) for s in samples]``, in
    the same order, with the samples shared out among `workers` threads that
    run without the GIL.

    Parameters
    ----------
    samples : 2-D array_like, or sequence of 1-D array_like
        The rows of a 2-D array (read in place when it is C-ordered float64),
        or the items of a list, tuple or other iterable, each converted as
        `modesplit` converts `x`. Samples may differ in length.
    threshold : float
        As for `modesplit`, the same for every sample.
    minsize : int, optional
        As for `modesplit` (default 4).
    workers : int, optional
        The number of threads, the calling one included; default
        ``os.cpu_count()``. Never more threads than samples are used.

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

    Examples
    --------
    >>> import numpy as np
    >>> two_groups = np.r_[1:9, 20:28]
    >>> modesplit_many([two_groups, two_groups[:8]], 1.0)
    array([14.,  0.])
    """
    if workers is None:
        workers = os.cpu_count() or 1
    return _core.modesplit_many(samples, threshold, minsize, workers)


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

    The peak is the first index of least total error; its own value comes
    from the rising side. Arguments and errors as for `isotonic`.

    Returns
    -------
    numpy.ndarray
        float64, the fitted values.

    Examples
    --------
    >>> isotonic_updown([1, 4, 2, 3, 0])
    array([1. , 4. , 2.5, 2.5, 0. ])
    """
    return _core.isotonic_updown(values, weights)


def isotonic_downup(values, weights=None):
    """Best least-squares fit that falls to a trough and rises after it.

    The up-down fit of the negated values, negated again (so 0 and -0 trade
    places twice). Arguments and errors as for `isotonic`.

    Returns
    -------
    numpy.ndarray
        float64, the fitted values.

    Examples
    --------
    >>> isotonic_downup([4, 1, 3, 2, 5])
    array([4. , 1. , 2.5, 2.5, 5. ])
    """
    return _core.isotonic_downup(values, weights)
