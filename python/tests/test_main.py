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
    modesplit.write_mda(tmp_path / "row.mda", np.reshape(WORKED, (1, 16)), dtype="int32")
    table = np.c_[np.arange(16.0), WORKED, np.zeros(16)]
    modesplit.write_mda(tmp_path / "matrix.mda", table, dtype="int32")
    (tmp_path / "commas.txt").write_text(",".join(map(str, WORKED)) + "\n")
    (tmp_path / "table.csv").write_text(
        "index,value,other\n" + "".join(f"{k},{v},0\n" for k, v in enumerate(WORKED)))
    (tmp_path / "spaces.txt").write_text("".join(f"{k}  {v}\n" for k, v in enumerate(WORKED)))
    (tmp_path / "empty.txt").write_text("")
    cases = [
        ([EXAMPLE, "--threshold", "1.0"], repr(expected)),
        ([EXAMPLE, "--threshold", "1e9"], "0.0"),
        ([tmp_path / "column.mda", "--threshold", "1"], "14.0"),
        ([tmp_path / "row.mda", "--threshold", "1"], "14.0"),
        ([tmp_path / "matrix.mda", "--threshold", "1", "--column", "2"], "14.0"),
        ([tmp_path / "commas.txt", "--threshold", "1"], "14.0"),  # one row
        ([tmp_path / "table.csv", "--threshold", "1", "--column", "2", "--skip-header"], "14.0"),
        ([tmp_path / "spaces.txt", "--threshold", "1", "--column", "2"], "14.0"),
        ([tmp_path / "empty.txt", "--threshold", "1"], "0.0"),
    ]
    for args, printed in cases:
        assert run(*args) == (0, printed + "\n", ""), args


def test_at_a_level_the_p_value_is_printed_beside_the_cut():
    x = np.loadtxt(EXAMPLE)
    r = modesplit.modesplit_test(x, 0.05)
    status, out, err = run(EXAMPLE, "--alpha", "0.05")
    assert (status, err) == (0, "")
    cut, detail = out.splitlines()
    assert cut == repr(r.cutpoint)
    assert detail == f"p-value {r.pvalue:.2g} (statistic {r.statistic:.6g}, n 500, level 0.05)"


def test_warnings_are_the_commands_own_lines(tmp_path):
    (tmp_path / "tied.txt").write_text("\n".join(str(v % 4) for v in range(200)))
    assert run(tmp_path / "tied.txt", "--alpha", "0.05")[2] == ""  # spread: no warning
    status, out, err = run(tmp_path / "tied.txt", "--alpha", "0.05", "--ties", "keep")
    assert status == 0 and len(out.splitlines()) == 2
    assert err.startswith("modesplit: warning: 4 distinct values among 200"), err
    assert len(err.splitlines()) == 1 and ".py" not in err, err
    status, out, err = run(EXAMPLE, "--threshold", "0.05")
    assert (status, len(out.splitlines())) == (0, 1)
    assert err.startswith("modesplit: warning: threshold 0.05 cuts more than half"), err
    assert len(err.splitlines()) == 1, err


def test_refusals(tmp_path):
    (tmp_path / "words.txt").write_text("1 2 three\n")
    (tmp_path / "table.csv").write_text("a,b\n1,2\n3,4\n5,6\n")
    (tmp_path / "ragged.txt").write_text("1 2 3 4 5 6 7 8\n20 21 22 23\n")
    modesplit.write_mda(tmp_path / "matrix.mda", np.ones((4, 4)))
    cases = [
        ([EXAMPLE, "--alpha", "1.5"], 2, "alpha must be above 0 and below 1"),
        ([EXAMPLE], 2, "one of the arguments --threshold --alpha is required"),
        ([EXAMPLE, "--threshold", "1", "--alpha", "0.05"], 2, "not allowed with argument"),
        ([EXAMPLE, "--threshold", "1", "--column", "0"], 2, "--column must be 1 or more"),
        ([tmp_path / "missing.txt", "--threshold", "1"], 1, "No such file or directory"),
        ([tmp_path, "--threshold", "1"], 1, "Is a directory"),
        ([tmp_path / "words.txt", "--threshold", "1"], 1, "not a number"),
        ([tmp_path / "table.csv", "--threshold", "1"], 1, "rows of more than one field (line 1: 2 fields)"),
        ([tmp_path / "table.csv", "--threshold", "1", "--column", "1"], 1, "--skip-header"),
        ([tmp_path / "table.csv", "--threshold", "1", "--column", "3", "--skip-header"], 1,
         "no field 3 on line 2"),
        ([tmp_path / "ragged.txt", "--threshold", "1"], 1, "give --column K"),
        ([tmp_path / "matrix.mda", "--threshold", "1"], 1, "4x4 matrix: give --column K"),
        ([tmp_path / "matrix.mda", "--threshold", "1", "--column", "5"], 1, "no column 5"),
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
