"""examples/many_samples.py: on a cluster of 2 local workers it gives the cut
points of one-by-one calls, in column order; the cluster listens on the
loopback interface alone; the samples travel apart from the task graph; and
--timeout ends a run whose cluster never comes up."""

import json
import os
import runpy
import subprocess
import sys

import numpy as np
import pytest

import modesplit
from conftest import SOURCE_DIR, same_bits

pytest.importorskip("distributed", reason="Dask's distributed scheduler (python3-distributed)")
import psutil  # noqa: E402  (distributed needs it)

EXAMPLE = SOURCE_DIR / "examples" / "many_samples.py"


def run_example(args, timeout=180, **environment):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), **environment)
    return subprocess.run([sys.executable, str(EXAMPLE)] + args, capture_output=True, text=True,
                          timeout=timeout, env=env)


def test_columns_of_an_mda_file_on_a_local_cluster(tmp_path):
    rng = np.random.default_rng(10)
    size, count = 400, 37
    columns = rng.normal(0, 1, (size, count)) + (rng.random((size, count)) < 0.5) * rng.uniform(0, 6, count)
    columns[:, 3] = np.nan
    path, out = tmp_path / "columns.mda", tmp_path / "cuts.npy"
    modesplit.write_mda(path, columns, "float32")
    # Batches of 5: eight tasks over both workers, the last one short.
    run = run_example(["--input", str(path), "--threshold", "0.9", "--minsize", "3", "--batch", "5",
                       "--workers", "2", "--timeout", "60", "--output", str(out)])
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith(f"{count} samples, ")
    stored = modesplit.read_mda(path)
    want = [modesplit.modesplit(stored[:, j], 0.9, 3) for j in range(count)]
    assert same_bits(np.load(out), want)
    assert np.count_nonzero(want) > count // 3  # the check would be weak without cuts


def test_batches_travel_apart_from_the_task_graph(tmp_path):
    # One batch of 1.9 MB, which Dask would report as a large object in the
    # task graph if the task carried it.
    out = tmp_path / "cuts.npy"
    args = ["--generate", "24", "--size", "10000", "--seed", "5", "--threshold", "1.0"]
    run = run_example(args + ["--batch", "24", "--workers", "1", "--timeout", "60", "--output", str(out)])
    assert run.returncode == 0, run.stderr
    assert "Large object" not in run.stderr, run.stderr
    samples = runpy.run_path(str(EXAMPLE))["load_samples"](
        runpy.run_path(str(EXAMPLE))["parse_arguments"](args))
    assert same_bits(np.load(out), [modesplit.modesplit(s, 1.0) for s in samples])


LISTENERS = """
import json, runpy, sys
import psutil

if __name__ == "__main__":
    example = runpy.run_path(sys.argv[1])
    with example["local_cluster"](2, 1) as cluster:
        me = psutil.Process()
        print(json.dumps([[p.pid, c.laddr.ip] for p in [me] + me.children(recursive=True)
                          for c in p.connections(kind="inet") if c.status == psutil.CONN_LISTEN]))
"""


def test_the_local_cluster_listens_on_the_loopback_interface_alone(tmp_path):
    script = tmp_path / "listeners.py"
    script.write_text(LISTENERS)
    run = subprocess.run([sys.executable, str(script), str(EXAMPLE)], capture_output=True, text=True,
                         timeout=180, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert run.returncode == 0, run.stderr
    listening = json.loads(run.stdout)
    assert [ip for _, ip in listening if ip != "127.0.0.1"] == [], listening
    # The scheduler's process and both workers' are among them.
    assert len({pid for pid, _ in listening}) == 3, listening


# A worker that never finishes starting: the cluster never comes up, and its
# start takes no timeout of its own.
HANG = """
import os, time

def dask_setup(worker):
    open(os.path.join(os.environ["HUNG_WORKERS"], str(os.getpid())), "w").close()
    time.sleep(600)
"""


def test_the_timeout_bounds_a_cluster_that_never_starts(tmp_path):
    hang = tmp_path / "hang.py"
    hang.write_text(HANG)
    pids = tmp_path / "pids"
    pids.mkdir()
    run = run_example(["--generate", "4", "--size", "100", "--workers", "2", "--timeout", "5"],
                      timeout=120, HUNG_WORKERS=str(pids),
                      DASK_DISTRIBUTED__WORKER__PRELOAD=json.dumps([str(hang)]))
    assert run.returncode == 3, run.stderr
    assert "the --timeout of 5 s passed while starting the cluster; gave up" in run.stderr
    assert run.stdout == ""
    # The worker processes went with the run: none that inherited its
    # environment is left, hung or not yet so far.
    left = []
    for process in psutil.process_iter():
        try:
            if (process.environ().get("HUNG_WORKERS") == str(pids)
                    and process.status() != psutil.STATUS_ZOMBIE):
                left.append(process.pid)
        except psutil.Error:
            pass
    assert left == [], (left, sorted(p.name for p in pids.iterdir()))


# Loaded into every worker process (a replacement too): the batch whose first
# value is KILL_FIRST takes down the worker that runs it, with SIGKILL, as a
# machine lost mid-run would: the first time only when KILL_MARKER names a
# file that does not exist yet (the marker then says that it happened), else
# every time.
KILLER = """
import os, signal
import modesplit

# Dask may load a preload twice: the call wrapped is always the package's own.
_cut = getattr(modesplit, "_unwrapped_many", modesplit.modesplit_many)
modesplit._unwrapped_many = _cut

def _killing(rows, *args, **kwargs):
    if float(rows[0][0]) == float(os.environ["KILL_FIRST"]):
        marker = os.environ.get("KILL_MARKER")
        try:
            if marker:
                os.close(os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
            os.kill(os.getpid(), signal.SIGKILL)
        except FileExistsError:
            pass
    return _cut(rows, *args, **kwargs)

modesplit.modesplit_many = _killing
"""

GENERATE = ["--generate", "40", "--size", "2000", "--seed", "9", "--threshold", "1.0"]


def generated():
    example = runpy.run_path(str(EXAMPLE))
    return example["load_samples"](example["parse_arguments"](GENERATE))


def run_with_killer(tmp_path, batch_index, **environment):
    killer = tmp_path / "killer.py"
    killer.write_text(KILLER)
    samples = generated()
    out = tmp_path / "cuts.npy"
    run = run_example(GENERATE + ["--batch", "5", "--workers", "2", "--timeout", "150",
                                  "--output", str(out)],
                      timeout=240, KILL_FIRST=repr(float(samples[5 * batch_index][0])),
                      DASK_DISTRIBUTED__WORKER__PRELOAD=json.dumps([str(killer)]), **environment)
    return run, samples, np.load(out) if out.exists() else None


def test_a_worker_lost_mid_run_costs_no_batch(tmp_path):
    marker = tmp_path / "killed"
    run, samples, cuts = run_with_killer(tmp_path, 3, KILL_MARKER=str(marker))
    assert marker.exists(), "no worker was killed: the test shows nothing"
    assert run.returncode == 0, run.stderr
    assert "could not be done" not in run.stderr
    assert same_bits(cuts, [modesplit.modesplit(s, 1.0) for s in samples])


def test_a_batch_that_kills_every_worker_is_reported_and_the_rest_done(tmp_path):
    # The scheduler gives up on a task once it has taken down two workers,
    # and gives each worker one task at a time, so that no other task is
    # held by a worker as it dies.
    run, samples, cuts = run_with_killer(tmp_path, 2,
                                         DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES="1",
                                         DASK_DISTRIBUTED__SCHEDULER__WORKER_SATURATION="1.0")
    assert run.returncode == 4, run.stderr
    assert "batch of samples 10 to 14 could not be done: KilledWorker" in run.stderr, run.stderr
    assert run.stderr.count("could not be done") == 1, run.stderr
    assert run.stdout.startswith("40 samples, ") and "; 5 not done" in run.stdout
    want = np.array([modesplit.modesplit(s, 1.0) for s in samples])
    want[10:15] = np.nan
    assert same_bits(cuts, want)
