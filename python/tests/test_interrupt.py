"""Ctrl-C during a call over many samples: the workers stop taking samples and
the call raises KeyboardInterrupt, instead of finishing every sample first."""

import os
import signal
import subprocess
import sys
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


# The long calls of one sample, and those of many whose every sample is long,
# each run in a child process that is sent SIGINT a second into the call. The
# huge replicate counts run under a cap on the address space that a kept
# statistic per replicate (8 bytes each: 16 GiB) would break at once.
CHILD = r"""
import os, resource, sys, time
import numpy as np
import modesplit

rng = np.random.default_rng(5)
x = rng.normal(0, 1, 2000)
# 64 groups far apart: a split of seven levels, each a test of 4 * 10^6 values.
groups = (np.arange(64)[:, None] * 1000.0 + rng.normal(0, 1, (64, 62_500))).ravel()
calls = {
    "modesplit_test": lambda: modesplit.modesplit_test(x, simulate=2**31 - 1),
    "modesplit_test_many": lambda: modesplit.modesplit_test_many([x] * 8, simulate=2**31 - 1,
                                                                 workers=4),
    "modesplit_modes": lambda: modesplit.modesplit_modes(groups, pvalues=True),
    "modesplit_modes_many": lambda: modesplit.modesplit_modes_many([groups] * 16, pvalues=True,
                                                                   workers=2),
    "pvalues_on_access": lambda: later.pvalues,
}
call = calls[sys.argv[1]]
if sys.argv[1] == "pvalues_on_access":
    # 40000 small groups: a split of a few tests' time, whose p-values
    # then take one test of each of the 39999 parts cut.
    small = (np.arange(40_000)[:, None] * 1000.0 + rng.normal(0, 1, (40_000, 8))).ravel()
    later = modesplit.modesplit_modes(small)

def threads():
    return len(os.listdir("/proc/self/task"))

def mapped():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

before = threads()
cap = mapped() + (2 << 30)
resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
print("ready", flush=True)
try:
    call()
except KeyboardInterrupt:
    pass
else:
    print("finished before the interrupt", flush=True)
    sys.exit(3)
after = threads()
busy = time.process_time()
time.sleep(0.5)
print("interrupted", before, after, time.process_time() - busy, flush=True)
"""


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="needs /proc to count threads")
@pytest.mark.parametrize("name", ["modesplit_test", "modesplit_test_many", "modesplit_modes",
                                  "modesplit_modes_many", "pvalues_on_access"])
def test_sigint_ends_a_long_call_in_a_child(name):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.Popen([sys.executable, "-c", CHILD, name], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert child.stdout.readline().strip() == "ready", child.stderr.read()
        time.sleep(1.0)
        child.send_signal(signal.SIGINT)
        sent = time.perf_counter()
        # A correctness bound, far above the second or so it takes, for a
        # loaded machine: without the mend the call runs for hours.
        out, err = child.communicate(timeout=20)
        ended = time.perf_counter() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, out + err
    word, before, after, busy = out.split()
    assert word == "interrupted"
    assert int(after) == int(before), "a thread of the call outlived it"
    assert float(busy) < 0.25, "something kept working after the call raised"
    assert ended < 20
