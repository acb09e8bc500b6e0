"""The GIL is released while the libraries work: another Python thread keeps
running during a long call."""

import sys
import threading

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
    # With a switch interval longer than any call, the worker gives the GIL up
    # only where the call releases it: this thread, waiting for the worker to
    # start, then runs while the call is still under way exactly when the
    # call released the GIL, and only after it when not. No clock is read.
    # On a loaded machine this thread may not be scheduled before a short
    # call ends; a few tries make that unlikely, and only a held GIL fails
    # every one.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        for attempt in range(3):
            state = {"done": False}
            started = threading.Event()

            def work():
                started.set()
                CALLS[name](tmp_path)
                state["done"] = True

            worker = threading.Thread(target=work)
            worker.start()
            started.wait()
            during = not state["done"]
            worker.join()
            if during:
                break
    finally:
        sys.setswitchinterval(interval)
    assert during, f"{name} held the GIL for the whole call"
