"""Prints the cut point of a sample in a file: ``python -m modesplit FILE``.

    python -m modesplit FILE --threshold T
    python -m modesplit FILE --alpha A
    python -m modesplit data.csv --column 2 --skip-header --alpha 0.05

FILE is a text file of numbers, one value a line (as ``np.loadtxt`` and
MATLAB's ``load`` read it), or one row of values separated by white space or
commas; or an Mda file (its name ends in ``.mda``) of one row or one column.
A table, rows of more than one field (a CSV file of several columns, a
matrix), is refused unless ``--column K`` picks its K-th field (1 for the
first) as the sample; ``--skip-header`` leaves out the first line (a line
of column names). ``--ties keep`` tests tied values as they are instead of
spread over their rounding cells. The cut point is printed as ``modesplit.modesplit`` gives
it at the threshold T, or as ``modesplit.modesplit_test`` gives it at the
significance level A, with as many digits as it takes to read back the same
double; 0.0 means no cut. At a level a second line gives the p-value, the
statistic and the count of values tested. Warnings (many ties, a threshold
that reads like a level) go to standard error.

Exit status 0 with the cut printed, 1 when the file cannot be read, 2 for a
usage error.

Example
-------
>>> import os, tempfile
>>> folder = tempfile.TemporaryDirectory()
>>> path = os.path.join(folder.name, "x.txt")
>>> with open(path, "w") as f:
...     _ = f.write("\\n".join(str(v) for v in [*range(1, 9), *range(20, 28)]))
>>> status = main([path, "--threshold", "1.0"])
14.0
>>> status = main([path, "--threshold", "1.5"])
0.0
>>> status = main([path, "--alpha", "0.05"])
14.0
p-value 0.00042 (statistic 1.25, n 16, level 0.05)
>>> folder.cleanup()
"""

import argparse
import os
import sys
import warnings

import numpy as np

import modesplit


class SampleError(ValueError):
    """A file that holds no sample of one row or column as asked."""


def _fields(line):
    return line.replace(",", " ").split()


def read_sample(path, column=None, skip_header=False):
    """The values of a text or Mda file, as a 1-D float64 array: the file's
    one row or column, or its `column`-th (1-based) field of every row."""
    shown = repr(os.fsdecode(path))
    if os.fsdecode(path).lower().endswith(".mda"):
        a = modesplit.read_mda(path)
        a = a.reshape(a.shape[:2] if a.size else (0, 0), order="F") if a.ndim > 2 and \
            all(s == 1 for s in a.shape[2:]) else a
        if a.ndim > 2:
            raise SampleError(f"{shown} holds an array of {a.ndim} dimensions; "
                              "a sample is one row or column")
        rows, columns = a.shape
        if column is None:
            if rows > 1 and columns > 1:
                raise SampleError(f"{shown} holds a {rows}x{columns} matrix: give --column K "
                                  "for its column K (1 for the first)")
            return a.ravel(order="F")
        if not 1 <= column <= columns:
            raise SampleError(f"{shown} has {columns} columns, no column {column}")
        return a[:, column - 1]
    with open(path, "r") as f:
        lines = f.read().splitlines()
    first = 1
    if skip_header and lines:
        lines, first = lines[1:], 2
    rows = [(k, _fields(line)) for k, line in enumerate(lines, first) if line.strip()]
    if column is None:
        wide = next(((k, len(f)) for k, f in rows if len(f) > 1), None)
        if wide is not None and len(rows) > 1:
            k, count = wide
            raise SampleError(f"{shown} has rows of more than one field (line {k}: {count} "
                              "fields): give --column K for the K-th field of every row (1 for "
                              "the first), or a file of one value a line or of one row")
        words = [w for _, f in rows for w in f]
    else:
        words = []
        for k, f in rows:
            if column > len(f):
                raise SampleError(f"{shown} has no field {column} on line {k} ({len(f)} "
                                  "fields)")
            words.append(f[column - 1])
    try:
        return np.array(words, dtype=np.float64)
    except ValueError as error:
        hint = "" if skip_header else " (a line of column names? --skip-header leaves it out)"
        raise SampleError(f"{shown} holds something that is not a number ({error}){hint}") \
            from None


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python -m modesplit",
        description="Prints the cut point of the sample in FILE (a text or Mda file), "
        "or 0.0 when no cut was found.",
    )
    parser.add_argument("file", metavar="FILE", help="a text file of numbers, or an Mda file (.mda)")
    level = parser.add_mutually_exclusive_group(required=True)
    level.add_argument("--threshold", type=float, metavar="T",
                       help="the smallest scaled distance that counts as significant")
    level.add_argument("--alpha", type=float, metavar="A",
                       help="the significance level (modesplit_test)")
    parser.add_argument("--column", type=int, metavar="K",
                        help="the K-th field of every row is the sample (1 for the first)")
    parser.add_argument("--ties", choices=["spread", "keep"], default="spread",
                        help="at a level: spread tied values over their rounding cells (the "
                        "default) or keep them as they are (modesplit_test's ties)")
    parser.add_argument("--skip-header", action="store_true",
                        help="leave out the first line of a text file (column names)")
    parser.add_argument("--version", action="version", version=f"modesplit {modesplit.__version__}")
    args = parser.parse_args(argv)
    if args.column is not None and args.column < 1:
        parser.error(f"--column must be 1 or more, not {args.column}")
    try:
        x = read_sample(args.file, args.column, args.skip_header)
    except (OSError, ValueError) as error:
        print(f"modesplit: cannot read the sample: {error}", file=sys.stderr)
        return 1
    # The warnings as a message of this command's own, without the Python
    # source line that the default display shows.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if args.alpha is not None:
            try:
                r = modesplit.modesplit_test(x, alpha=args.alpha, ties=args.ties)
            except ValueError as error:
                parser.error(str(error))
            print(r.cutpoint)
            print(f"p-value {r.pvalue:.2g} (statistic {r.statistic:.6g}, n {r.n}, "
                  f"level {args.alpha:g})")
        else:
            print(modesplit.modesplit(x, args.threshold))
    for w in caught:
        print(f"modesplit: warning: {w.message}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
