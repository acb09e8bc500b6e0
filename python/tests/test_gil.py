"""The GIL is released while the libraries work: another Python thread keeps
running during a long call."""

import threading
import time

import numpy as np
import pytest

import modesplit

rng = np.random.default_rng(9)
BIG = rng.normal(0, 1, 3_000_000)
ROWS = rng.normal(0, 1, (300, 10_000))


def write_and_read(tmp_path):
    path = tmp_path / "big.mda"
    modesplit.write_mda(path, BIG, "int16")
    modesplit.read_mda(path)


CALLS = {
    "modesplit": lambda tmp_path: modesplit.modesplit(BIG, 1.0),
    "modesplit_many": lambda tmp_path: modesplit.modesplit_many(ROWS, 1.0, workers=1),
    "modesplit_modes": lambda tmp_path: modesplit.modesplit_modes(BIG),
    "modesplit_modes_many": lambda tmp_path: modesplit.modesplit_modes_many(ROWS, workers=1),
    "isotonic": lambda tmp_path: [modesplit.isotonic(BIG) for _ in range(5)],
    "write_mda and read_mda": write_and_read,
}


@pytest.mark.parametrize("name", list(CALLS))
def test_another_thread_runs_during_the_call(name, tmp_path):
    span = {}

    def work():
        span["start"] = time.perf_counter()
        CALLS[name](tmp_path)
        span["end"] = time.perf_counter()

    worker = threading.Thread(target=work)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    start, end = span["start"], span["end"]
    inside = [start] + [t for t in ticks if start < t < end] + [end]
    longest_pause = max(b - a for a, b in zip(inside, inside[1:]))
    # With the GIL held, this thread would stand still for the whole call.
    assert longest_pause < 0.5 * (end - start), (longest_pause, end - start)
