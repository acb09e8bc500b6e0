"""Prints the cut point of a sample in a file: ``python -m modesplit FILE``.

    python -m modesplit FILE --threshold T
    python -m modesplit FILE --alpha A

FILE is a text file of numbers separated by white space or commas (one
value a line, as ``np.loadtxt`` and MATLAB's ``load`` read it, or any other
layout), or an Mda file (its name ends in ``.mda``), whose elements are read
in file order. All the values form one sample. The cut point is printed as
``modesplit.modesplit`` gives it at the threshold T, or as
``modesplit.modesplit_test`` gives it at the significance level A, with as
many digits as it takes to read back the same double; 0.0 means no cut.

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
>>> folder.cleanup()
"""

import argparse
import os
import sys

import numpy as np

import modesplit


def read_sample(path):
    """The values of a text or Mda file, as a 1-D float64 array."""
    if os.fsdecode(path).lower().endswith(".mda"):
        return modesplit.read_mda(path).ravel(order="F")
    with open(path, "r") as f:
        text = f.read()
    try:
        return np.array(text.replace(",", " ").split(), dtype=np.float64)
    except ValueError as error:
        raise ValueError(f"{os.fsdecode(path)!r} holds something that is not a number ({error})") from None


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
    parser.add_argument("--version", action="version", version=f"modesplit {modesplit.__version__}")
    args = parser.parse_args(argv)
    try:
        x = read_sample(args.file)
    except (OSError, ValueError) as error:
        print(f"modesplit: cannot read the sample: {error}", file=sys.stderr)
        return 1
    if args.alpha is not None:
        try:
            print(modesplit.modesplit_test(x, alpha=args.alpha).cutpoint)
        except ValueError as error:
            parser.error(str(error))
    else:
        print(modesplit.modesplit(x, args.threshold))
    return 0


if __name__ == "__main__":
    sys.exit(main())
