#!/usr/bin/env python3
"""A call of modesplit.mexw64 through mexrun.exe under Wine against the same
call of modesplit.mexa64 through the Linux mexrun, as ratios from one run.

    benchmarks/bench_wine.py [--samples S] [--n N]
        [--linux build/release] [--windows build/windows]

Each of S distinct seeded samples of N values (two groups, 60 % around 0 and
40 % around 6, which the whole sample cuts at threshold 1) is written once as
exact hexadecimal floats and cut once by each build, each call in a fresh
process of its own, so that both contenders meet the allocator in the same
state; which goes first alternates from sample to sample. The time is the one
`mexrun --time` gives: the call alone, without starting the process or
reading the file. Each sample's ratio is Windows' time over Linux'; the
result is the median of the ratios with their range, beside the median time
of each. Both must give the same cut point to the bit, or the run stops.
Wine's own server is kept up for the run (and stopped after it), as the
tests do, with a prefix of its own under the Windows build.
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile

TIME = re.compile(r"median call time ([0-9.]+) s")


def call(command):
    done = subprocess.run(command, capture_output=True, text=True)
    match = TIME.search(done.stderr)
    if done.returncode != 0 or not match:
        sys.exit(f"failed: {' '.join(command)}\n{done.stderr}")
    return float(match.group(1)), done.stdout.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--samples", type=int, default=15)
    parser.add_argument("--n", type=int, default=10 ** 6)
    parser.add_argument("--linux", default="build/release")
    parser.add_argument("--windows", default="build/windows")
    args = parser.parse_args()

    linux = [os.path.join(args.linux, "bin", "mexrun"), "--time", "--hex",
             os.path.join(args.linux, "toolbox", "modesplit.mexa64")]
    windows = ["wine", os.path.join(args.windows, "bin", "mexrun.exe"), "--time", "--hex",
               os.path.join(args.windows, "toolbox", "modesplit.mexw64")]
    prefix = os.path.abspath(os.path.join(args.windows, "wine-bench"))
    os.environ.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                      DISPLAY="")
    os.makedirs(prefix, exist_ok=True)
    with open(prefix + ".log", "w") as log:
        quiet = {"stdin": subprocess.DEVNULL, "stdout": log, "stderr": log}
        subprocess.run(["wineserver", "-p"], check=True, **quiet)
        subprocess.run(["wine", "wineboot", "--init"], check=True, **quiet)

    rng = random.Random(2014)
    ratios, linux_times, windows_times = [], [], []
    try:
        with tempfile.TemporaryDirectory() as work:
            for k in range(args.samples):
                path = os.path.join(work, f"sample{k}.txt")
                with open(path, "w") as f:
                    f.write(" ".join((rng.gauss(0, 1) if rng.random() < 0.6 else rng.gauss(6, 1)).hex()
                                     for _ in range(args.n)))
                order = [(linux, linux_times), (windows, windows_times)]
                if k % 2:
                    order.reverse()
                cuts = {}
                for command, times in order:
                    seconds, cut = call(command + [path, "1.0"])
                    times.append(seconds)
                    cuts[id(times)] = cut
                if cuts[id(linux_times)] != cuts[id(windows_times)]:
                    sys.exit(f"sample {k}: Linux cut {cuts[id(linux_times)]}, "
                             f"Windows cut {cuts[id(windows_times)]}")
                ratios.append(windows_times[-1] / linux_times[-1])
                os.remove(path)
    finally:
        subprocess.run(["wineserver", "-k"], capture_output=True)

    def spread(values, scale=1.0, unit=""):
        values = [v * scale for v in values]
        return (f"{statistics.median(values):.3f}{unit} "
                f"[{min(values):.3f}-{max(values):.3f}]")

    print(f"{args.samples} samples of {args.n} values, one call each per build:")
    print(f"  Linux mexrun:            {spread(linux_times, 1e3, ' ms')}")
    print(f"  mexrun.exe under Wine:   {spread(windows_times, 1e3, ' ms')}")
    print(f"  Windows / Linux ratio:   {spread(ratios)}")


if __name__ == "__main__":
    main()
