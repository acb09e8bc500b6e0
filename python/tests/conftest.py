"""Shared helpers: the libraries called directly, seeded samples, bitwise equality."""

import os
import pathlib

import numpy as np
import pytest

import _modesplit_testing

SOURCE_DIR = pathlib.Path(os.environ.get("MODESPLIT_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
MDA_DATA = SOURCE_DIR / "tests" / "mda" / "data"


@pytest.fixture
def lib():
    return _modesplit_testing


def raw(values):
    """Native float64 bytes of `values`, converted by NumPy's own rules."""
    return np.ascontiguousarray(values, dtype=np.float64).tobytes()


def from_raw(data):
    return np.frombuffer(data, dtype=np.float64)


def same_bits(a, b):
    """Equal to the bit: NaN equals NaN, 0.0 differs from -0.0."""
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and a.tobytes() == b.tobytes()


def seeded_samples(seed):
    """Named samples that reach every branch: two groups, one group, ties,
    NaN, signed zeros, infinities, and the short ones."""
    rng = np.random.default_rng(seed)
    two = np.r_[rng.normal(0, 1, 300), rng.normal(6, 1, 200)]
    rng.shuffle(two)
    ties = np.round(np.r_[rng.normal(0, 1, 200), rng.normal(4, 1, 200)] * 2) / 2
    with_nan = two.copy()
    with_nan[rng.integers(0, two.size, 5)] = np.nan
    zeros = np.r_[np.zeros(20), -np.zeros(20), rng.normal(10, 1, 40)]
    rng.shuffle(zeros)
    infinite = np.r_[two[:100], np.inf, -np.inf, np.inf]
    return {
        "two groups": two,
        "one group": rng.normal(0, 1, 1000),
        "uniform": rng.uniform(-1, 1, 777),
        "ties": ties,
        "all equal": np.full(64, 3.25),
        "NaN": with_nan,
        "signed zeros": zeros,
        "infinities": infinite,
        "ascending gaps": np.cumsum(rng.exponential(1, 129)) * np.r_[np.ones(64), 5 * np.ones(65)],
        "empty": np.empty(0),
        "one": np.array([1.5]),
        "seven": np.arange(7.0),
        "eight": np.r_[0.0, 0.1, 0.2, 0.3, 10.0, 10.1, 10.2, 10.3],
    }
