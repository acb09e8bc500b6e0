"""Ctrl-C during a call over many samples: the workers stop taking samples and
the call raises KeyboardInterrupt, instead of finishing every sample first."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import modesplit

# The same sample 10^5 times over: a millisecond or more each, so a minute or
# more of work on two threads, interrupted half a second in.
ROW = np.random.default_rng(3).normal(0, 1, 20_000)
SAMPLES = [ROW] * 100_000


@pytest.mark.parametrize(
    "call",
    [
        lambda: modesplit.modesplit_many(SAMPLES, 1.0, workers=2),
        lambda: modesplit.modesplit_test_many(SAMPLES, workers=2),
        lambda: modesplit.modesplit_modes_many(SAMPLES, workers=2),
    ],
    ids=["modesplit_many", "modesplit_test_many", "modesplit_modes_many"],
)
def test_ctrl_c_stops_the_call(call):
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    start = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
        raised = time.perf_counter()
        # Nothing keeps working once the call has raised.
        busy = time.process_time()
        time.sleep(0.5)
        assert time.process_time() - busy < 0.25
    finally:
        timer.cancel()
        timer.join()
    # Far within the call's own time, however loaded the machine.
    assert raised - start < 15
