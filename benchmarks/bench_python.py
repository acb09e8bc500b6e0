#!/usr/bin/env python3
"""The Python package against its baselines, as ratios from one run.

    PYTHONPATH=build/release/python /usr/bin/python3 benchmarks/bench_python.py [--rounds R]

1. modesplit.modesplit against the direct C++ call on the same samples: the
   direct calls are timed inside the extension itself (a loop over the rows
   of one array calling the same library code, no Python in the interval);
   the Python calls by a Python loop over the same rows, given as 1-D arrays
   made before timing. The difference per call is
   everything Python adds: the loop, the call, the argument checks, the GIL
   release and the float returned.
2. modesplit_many on 1, 2, 4 and 8 threads over 1000 samples of 10^4 values:
   speed-up against 1 thread.
3. read_mda and write_mda of 10^7 values encoded as float32, against
   numpy.fromfile(...).astype(float64) and float64 -> float32 -> tofile of the
   same bytes.

Every contender gets a different sample on each call; contenders alternate
within a round, and which goes first alternates between rounds. Figures are
the median over rounds with the range (min..max) beside it. The machine this
runs on may be shared: read the spread before the median.
"""

import argparse
import os
import statistics
import tempfile
import time

import numpy as np

import modesplit
from modesplit import _core


def summary(values, scale=1.0, digits=2):
    values = [v * scale for v in values]
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}..{max(values):.{digits}f})"


def two_group_rows(rng, count, n):
    low = rng.normal(0.0, 1.0, (count, n))
    return np.where(rng.random((count, n)) < 0.5, low, low + 4.0)


def per_call_overhead(rng, rounds):
    print("modesplit.modesplit against the direct C++ call (per call, median (min..max) over rounds)")
    print(f"{'N':>9} {'calls':>6} {'C++ us':>22} {'Python us':>22} {'overhead us':>22} {'ratio':>20}")
    for n, calls in [(10**2, 4000), (10**4, 400), (10**6, 8)]:
        rows = two_group_rows(rng, calls, n)
        samples = list(rows)
        f = modesplit.modesplit
        cpp, py = [], []
        for r in range(rounds):
            def time_cpp():
                seconds, cuts = _core._time_cut_points(rows, 1.0, 4)
                cpp.append(seconds / calls)
                return cuts

            def time_py():
                start = time.perf_counter()
                cuts = [f(s, 1.0) for s in samples]
                py.append((time.perf_counter() - start) / calls)
                return cuts

            first, second = (time_cpp, time_py) if r % 2 == 0 else (time_py, time_cpp)
            a, b = first(), second()
            assert np.array_equal(np.asarray(a), np.asarray(b), equal_nan=True)
        overhead = [p - c for p, c in zip(py, cpp)]
        ratio = [p / c for p, c in zip(py, cpp)]
        print(f"{n:>9} {calls:>6} {summary(cpp, 1e6):>22} {summary(py, 1e6):>22} "
              f"{summary(overhead, 1e6, 3):>22} {summary(ratio, 1, 4):>20}")


def many_speedup(rng, rounds):
    print("\nmodesplit_many over 1000 samples of 10^4 values (speed-up against 1 thread)")
    rows = two_group_rows(rng, 1000, 10**4)
    threads = [1, 2, 4, 8]
    seconds = {w: [] for w in threads}
    want = modesplit.modesplit_many(rows, 1.0, workers=1)
    for r in range(rounds):
        order = threads if r % 2 == 0 else threads[::-1]
        for w in order:
            start = time.perf_counter()
            got = modesplit.modesplit_many(rows, 1.0, workers=w)
            seconds[w].append(time.perf_counter() - start)
            assert np.array_equal(got, want, equal_nan=True)
    print(f"{'threads':>8} {'seconds':>24} {'speed-up':>22}")
    for w in threads:
        speedup = [a / b for a, b in zip(seconds[1], seconds[w])]
        print(f"{w:>8} {summary(seconds[w], 1, 3):>24} {summary(speedup):>22}")
    print(f"(os.cpu_count() = {os.cpu_count()}, load average {os.getloadavg()[0]:.1f})")


def mda_files(rng, rounds, folder):
    n = 10**7
    print(f"\nMda files of {n} float32 values ({4 * n // 10**6} MB; seconds, median (min..max))")
    values = [rng.normal(0.0, 1.0, n) for _ in range(2)]
    ours = [os.path.join(folder, f"ours{i}.mda") for i in range(2)]
    theirs = [os.path.join(folder, f"theirs{i}.f32") for i in range(2)]
    header = 20  # type, bytes per element, 2 dimensions, n, 1
    times = {k: [] for k in ["write_mda", "astype+tofile", "read_mda", "fromfile+astype"]}
    for r in range(rounds):
        i = r % 2  # a different sample and file on each call

        def write_ours():
            start = time.perf_counter()
            modesplit.write_mda(ours[i], values[i], "float32")
            times["write_mda"].append(time.perf_counter() - start)

        def write_theirs():
            start = time.perf_counter()
            values[i].astype(np.float32).tofile(theirs[i])
            times["astype+tofile"].append(time.perf_counter() - start)

        def read_ours():
            start = time.perf_counter()
            a = modesplit.read_mda(ours[i])
            times["read_mda"].append(time.perf_counter() - start)
            return a.ravel(order="F")

        def read_theirs():
            start = time.perf_counter()
            a = np.fromfile(theirs[i], dtype="<f4").astype(np.float64)
            times["fromfile+astype"].append(time.perf_counter() - start)
            return a

        pairs = [(write_ours, write_theirs), (read_ours, read_theirs)]
        for a, b in pairs:
            if r % 2:
                a, b = b, a
            a(), b()
        with open(ours[i], "rb") as f:
            f.seek(header)
            assert f.read() == open(theirs[i], "rb").read()
        assert np.array_equal(read_ours(), read_theirs())
    for ours_name, theirs_name in [("write_mda", "astype+tofile"), ("read_mda", "fromfile+astype")]:
        ratio = [a / b for a, b in zip(times[ours_name], times[theirs_name])]
        print(f"{ours_name:>10} {summary(times[ours_name], 1, 4):>26}   {theirs_name:>16} "
              f"{summary(times[theirs_name], 1, 4):>26}   ratio {summary(ratio)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed)
    per_call_overhead(rng, args.rounds)
    many_speedup(rng, max(3, args.rounds // 2))
    with tempfile.TemporaryDirectory() as folder:
        mda_files(rng, args.rounds, folder)


if __name__ == "__main__":
    main()
