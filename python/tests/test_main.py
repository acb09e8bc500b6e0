"""python -m modesplit FILE: the cut point of a text or Mda file, as a user runs it."""

import os
import subprocess
import sys

import numpy as np
import pytest

import modesplit
from conftest import SOURCE_DIR

EXAMPLE = SOURCE_DIR / "examples" / "two_groups.txt"
WORKED = [*range(1, 9), *range(20, 28)]


def run(*args):
    done = subprocess.run([sys.executable, "-m", "modesplit", *map(str, args)],
                          capture_output=True, text=True, env=os.environ)
    return done.returncode, done.stdout, done.stderr


def test_the_cut_of_each_kind_of_file(tmp_path):
    x = np.loadtxt(EXAMPLE)
    expected = modesplit.modesplit(x, 1.0)
    modesplit.write_mda(tmp_path / "column.mda", WORKED, dtype="int16")
    modesplit.write_mda(tmp_path / "matrix.mda", np.reshape(WORKED, (4, 4)), dtype="int32")
    (tmp_path / "commas.txt").write_text(",".join(map(str, WORKED)) + "\n")
    (tmp_path / "rows.txt").write_text("1 2 3 4 5 6 7 8\n20 21 22 23\n24 25 26 27\n")
    (tmp_path / "empty.txt").write_text("")
    cases = [
        (EXAMPLE, "1.0", repr(expected)),
        (EXAMPLE, "1e9", "0.0"),
        (tmp_path / "column.mda", "1", "14.0"),
        (tmp_path / "matrix.mda", "1", "14.0"),  # every element, as one sample
        (tmp_path / "commas.txt", "1", "14.0"),
        (tmp_path / "rows.txt", "1", "14.0"),  # ragged rows: every value counts
        (tmp_path / "empty.txt", "1", "0.0"),
    ]
    for path, threshold, printed in cases:
        assert run(path, "--threshold", threshold) == (0, printed + "\n", ""), path
    # At a level: the cut that modesplit_test gives.
    assert run(EXAMPLE, "--alpha", "0.05") == (0, repr(expected) + "\n", "")


def test_refusals(tmp_path):
    (tmp_path / "words.txt").write_text("1 2 three\n")
    cases = [
        ([EXAMPLE, "--alpha", "1.5"], 2, "alpha must be above 0 and below 1"),
        ([EXAMPLE], 2, "one of the arguments --threshold --alpha is required"),
        ([EXAMPLE, "--threshold", "1", "--alpha", "0.05"], 2, "not allowed with argument"),
        ([tmp_path / "missing.txt", "--threshold", "1"], 1, "No such file or directory"),
        ([tmp_path, "--threshold", "1"], 1, "Is a directory"),
        ([tmp_path / "words.txt", "--threshold", "1"], 1, "not a number"),
    ]
    for args, status, message in cases:
        got_status, out, err = run(*args)
        assert (got_status, out) == (status, ""), args
        assert message in err, (args, err)


def test_the_version_is_the_projects():
    status, out, _ = run("--version")
    assert (status, out) == (0, f"modesplit {modesplit.__version__}\n")
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    assert f"project(modesplit VERSION {modesplit.__version__} " in cmake
