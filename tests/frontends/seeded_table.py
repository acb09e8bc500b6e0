"""The front ends' table: seeded cases (the cut at a threshold, the test at
a level, every mode and its labels) computed by the C++ library and by each
front end given, compared token for token; the doubles as their bits (any
NaN matches any NaN, whose payload no front end promises).

    seeded_table.py --cxx PROGRAM [--python PYTHONPATH] [--octave TOOLBOX [--octave-cli OCTAVE]]
                    [--r LIBRARY] [--seed S] [--count K]

Exit status 0 when every front end's table is the library's.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from seeded_samples import is_nan_bits, seeded_samples  # noqa: E402

NULLS = ["uniform", "conservative"]
TIES = ["spread", "keep"]
ALPHAS = [0.01, 0.05, 0.2]


def cases(seed, count):
    """(x, threshold, alpha, null index, ties index): the seeded samples,
    each kind under every level, null and treatment of ties in turn, and
    the example that every page shows."""
    table = [(list(range(1, 9)) + list(range(20, 28)), 1.0, 0.05, 0, 0)]
    for k, (x, threshold) in enumerate(seeded_samples(seed, count)):
        table.append((x, threshold, ALPHAS[k % len(ALPHAS)], (k // len(ALPHAS)) % len(NULLS),
                      (k // (len(ALPHAS) * len(NULLS))) % len(TIES)))
    return table


def write_cases(path, table):
    with open(path, "wb") as f:
        for x, threshold, alpha, null, ties in table:
            f.write(struct.pack("<iddii", len(x), threshold, alpha, null, ties))
            f.write(struct.pack(f"<{len(x)}d", *x))


def bits(v):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", v))[0]


def python_table(path, table):
    sys.path.insert(0, path)
    import warnings

    import modesplit

    lines = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for k, (x, threshold, alpha, null, ties) in enumerate(table, 1):
            cut = modesplit.modesplit(x, threshold)
            t = modesplit.modesplit_test(x, alpha, NULLS[null], ties=TIES[ties])
            m = modesplit.modesplit_modes(x, alpha, NULLS[null], ties=TIES[ties])
            words = [str(k)] + [bits(v) for v in (cut, t.statistic, t.pvalue, t.cutpoint, t.threshold,
                                                          t.resolution)]
            words += ["|"] + [bits(v) for v in m.cutpoints] + ["|"] + [str(v) for v in m.labels]
            lines.append(" ".join(words))
    return lines


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"seeded_table: {command[0]} failed ({done.returncode}):\n{done.stderr}")
    return done.stdout.strip().splitlines()


def same(a, b):
    return a == b or (is_nan_bits(a) and is_nan_bits(b))


def compare(name, lines, reference):
    if len(lines) != len(reference):
        return [f"{name}: {len(lines)} rows, the library {len(reference)}"]
    faults = []
    for line, ref in zip(lines, reference):
        got, want = line.split(), ref.split()
        if len(got) != len(want) or not all(same(a, b) for a, b in zip(got, want)):
            faults.append(f"{name}, case {want[0]}:\n  {line}\n  library: {ref}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--python")
    parser.add_argument("--octave")
    parser.add_argument("--octave-cli", default="octave-cli")
    parser.add_argument("--r")
    parser.add_argument("--seed", type=int, default=31)
    parser.add_argument("--count", type=int, default=84)
    args = parser.parse_args()
    table = cases(args.seed, args.count)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "cases.bin")
        write_cases(path, table)
        reference = run([args.cxx, path])
        rows = {}
        if args.python:
            rows["Python"] = python_table(args.python, table)
        if args.octave:
            rows["Octave"] = run([args.octave_cli, "--norc", "--quiet", "--no-history", "--eval",
                                  f"addpath('{args.octave}'); addpath('{here}'); "
                                  f"seeded_table('{path}')"])
        if args.r:
            rows["R"] = run(["Rscript", "--vanilla", os.path.join(here, "seeded_table.R"), path,
                             args.r])
    if not rows:
        sys.exit("seeded_table: no front end given")
    faults = [f for name, lines in rows.items() for f in compare(name, lines, reference)]
    for fault in faults[:10]:
        print(fault)
    cut = sum(1 for line in reference if line.split()[4] != bits(0.0))
    print(f"seeded_table: {len(reference)} cases ({cut} cut at their level), "
          f"{', '.join(rows)} against the library: {len(faults)} differ")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
