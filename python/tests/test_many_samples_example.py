"""examples/many_samples.py on a 2-worker LocalCluster gives the cut points of
one-by-one calls, in column order."""

import os
import subprocess
import sys

import numpy as np
import pytest

import modesplit
from conftest import SOURCE_DIR, same_bits

pytest.importorskip("distributed", reason="Dask's distributed scheduler (python3-distributed)")

EXAMPLE = SOURCE_DIR / "examples" / "many_samples.py"


def test_columns_of_an_mda_file_on_a_local_cluster(tmp_path):
    rng = np.random.default_rng(10)
    size, count = 400, 37
    columns = rng.normal(0, 1, (size, count)) + (rng.random((size, count)) < 0.5) * rng.uniform(0, 6, count)
    columns[:, 3] = np.nan
    path, out = tmp_path / "columns.mda", tmp_path / "cuts.npy"
    modesplit.write_mda(path, columns, "float32")
    # Batches of 5: eight tasks over both workers, the last one short.
    command = [sys.executable, str(EXAMPLE), "--input", str(path), "--threshold", "0.9",
               "--minsize", "3", "--batch", "5", "--workers", "2", "--timeout", "60",
               "--output", str(out)]
    run = subprocess.run(command, capture_output=True, text=True, timeout=180,
                         env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith(f"{count} samples, ")
    stored = modesplit.read_mda(path)
    want = [modesplit.modesplit(stored[:, j], 0.9, 3) for j in range(count)]
    assert same_bits(np.load(out), want)
    assert np.count_nonzero(want) > count // 3  # the check would be weak without cuts
