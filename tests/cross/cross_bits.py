"""A program of the cross-build, run under its emulator, against the same
program of a native Linux build of this tree (MODESPLIT_LINUX_BUILD_DIR):
their outputs must be the same to the bit.

    cross_bits.py probe WORK_DIR NATIVE CROSS EMULATOR...
    cross_bits.py modes WORK_DIR NATIVE CROSS EMULATOR...
    cross_bits.py calibrate WORK_DIR NATIVE CROSS EMULATOR...

The samples are seeded ones, written once as binary records. probe:
tests/cross/bits_probe.cpp over them, every double printed exactly. modes:
modesplit_modes_cli over them at several levels under both nulls, each cut
point printed with 17 significant digits, so that equal lines are equal
bits. In both any NaN matches any NaN: which NaN an operation gives when
both of its operands are NaN is not fixed, and x86-64 and aarch64 make
default NaNs of different signs. calibrate: modesplit_calibrate's small run
with --check, every table it writes, all but the line with the run time.
Prints what differed and exits 1.
"""

import os
import random
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from seeded_samples import seeded_samples  # noqa: E402

# The level and null of each run of the modes program.
MODES_SETTINGS = [("0.05", "uniform"), ("0.01", "conservative"), ("0.3", "uniform")]
# Larger samples than seeded_samples makes, where many windows are fitted:
# two groups and three at each size, and heavy ties at the smaller ones (a
# tied sample of 20000 takes seconds natively, and ten times that emulated).
LARGE_SIZES = [1000, 4000, 20000]
LARGE_TIED_SIZES = [1000, 4000]

CALIBRATE_ARGS = ["--threads", "2", "--check", "--samples", "7", "--samples-large", "2",
                  "--n", "30,100,300", "--power-n", "30,100"]
CALIBRATE_FILES = ["tables.md", "false_cut.tsv", "safe.tsv", "power.tsv", "ties.tsv",
                   "tie_examples.tsv"]


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited with {done.returncode}:\n{done.stderr}")
    return done.stdout


def large_samples(seed):
    rng = random.Random(seed)
    samples = []
    for n in LARGE_SIZES:
        samples.append([rng.gauss(0, 1) + rng.choice([0.0, 5.0]) for _ in range(n)])
        samples.append([rng.gauss(0, 1) + rng.choice([0.0, 4.0, 9.0]) for _ in range(n)])
    for n in LARGE_TIED_SIZES:
        samples.append([float(round(rng.gauss(0, 2))) for _ in range(n)])
    return samples


def same_line(native, cross):
    if native == cross:
        return True
    a, b = native.split(" "), cross.split(" ")
    return len(a) == len(b) and all(
        x == y or (x.lstrip("-") == "nan" and y.lstrip("-") == "nan") for x, y in zip(a, b))


def write_samples(work_dir):
    """The seeded samples as binary records, in a file of WORK_DIR."""
    seed = 2014
    samples = [x for x, _ in seeded_samples(seed, 420)] + large_samples(seed)
    os.makedirs(work_dir, exist_ok=True)
    path = os.path.join(work_dir, "samples.bin")
    with open(path, "wb") as f:
        for x in samples:
            f.write(struct.pack(f"<i{len(x)}d", len(x), *x))
    return path, f"{len(samples)} samples of seed {seed}"


def compare_lines(label, native, cross, args):
    """The lines that `native` and `cross` print for `args`; the count of
    those that differ, each said."""
    native_lines = run([native] + args).split("\n")
    cross_lines = run(cross + args).split("\n")
    if len(native_lines) != len(cross_lines):
        print(f"{label}: {len(native_lines)} lines natively, {len(cross_lines)} in the cross-build")
        return 1
    failures = 0
    for k, (a, b) in enumerate(zip(native_lines, cross_lines)):
        if not same_line(a, b):
            failures += 1
            print(f"{label}, line {k + 1}:\n  native {a!r}\n  cross  {b!r}")
    return failures


def check_probe(work_dir, native, cross):
    path, samples = write_samples(work_dir)
    failures = compare_lines("cross_bits_probe", native, cross, [path])
    print(f"{samples}: {failures} lines of cross_bits_probe that differ")
    return 1 if failures else 0


def check_modes(work_dir, native, cross):
    path, samples = write_samples(work_dir)
    failures = 0
    for alpha, null in MODES_SETTINGS:
        failures += compare_lines(f"alpha {alpha}, {null}", native, cross,
                                  ["--binary", "--alpha", alpha, "--null", null, path])
    print(f"{samples}, {len(MODES_SETTINGS)} levels: {failures} samples whose cut points differ")
    return 1 if failures else 0


def calibrate_tables(out_dir):
    tables = {}
    for name in CALIBRATE_FILES:
        with open(os.path.join(out_dir, name)) as f:
            tables[name] = [line for line in f if not line.startswith("Run time:")]
    return tables


def check_calibrate(work_dir, native, cross):
    os.makedirs(work_dir, exist_ok=True)
    got = {}
    for side, command in (("native", [native]), ("cross", cross)):
        out_dir = os.path.join(work_dir, side)
        run(command + ["--out", out_dir] + CALIBRATE_ARGS)
        got[side] = calibrate_tables(out_dir)
    failures = 0
    for name in CALIBRATE_FILES:
        a, b = got["native"][name], got["cross"][name]
        if a != b:
            failures += 1
            first = next((k for k, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            print(f"{name} differs from line {first + 1}:\n"
                  f"  native {a[first:first + 1]!r}\n  cross  {b[first:first + 1]!r}")
    print(f"{len(CALIBRATE_FILES)} tables of modesplit_calibrate: {failures} differ")
    return 1 if failures else 0


def main(argv):
    commands = {"probe": check_probe, "modes": check_modes, "calibrate": check_calibrate}
    if len(argv) < 6 or argv[1] not in commands:
        print(__doc__)
        return 2
    _, command, work_dir, native, cross_program, *emulator = argv
    return commands[command](work_dir, native, emulator + [cross_program])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
