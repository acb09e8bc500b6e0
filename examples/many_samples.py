#!/usr/bin/env python3
"""Cuts a large collection of samples on a Dask cluster.

The samples are the columns of an Mda file (--input), or generated two-group
samples (--generate). They are shared out in batches, which go to the workers
ahead of the tasks that cut them, one task per batch; each task is a single
modesplit_many call, which cuts its batch on the worker's threads without the
GIL. With no --scheduler, a cluster of worker processes on this machine runs
the tasks; it listens on the loopback interface alone (127.0.0.1), and shows
the scheduler's dashboard only when --dashboard gives it an address. With
--scheduler tcp://host:8786, the workers of a real cluster do (each must
import the same modesplit package).

    many_samples.py --generate 10000 --size 5000 --threshold 1.0
    many_samples.py --input columns.mda --output cuts.npy
    many_samples.py --input columns.mda --dashboard 127.0.0.1:8787
    many_samples.py --input columns.mda --scheduler tcp://10.0.0.5:8786

Prints how many samples were cut; --output saves the cut points (float64, in
column order) with numpy.save. --timeout bounds the whole run, the start of
the cluster included: when it has passed, the run ends with a message that
says what it was waiting for, and exit status 3.
"""

import argparse
import logging
import os
import sys
import threading
import time

import numpy as np

import modesplit

EXIT_TIMED_OUT = 3

LOOPBACK = "127.0.0.1"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--input", help="an Mda file; every column is one sample")
    source.add_argument("--generate", type=int, metavar="COUNT", help="generate COUNT samples")
    parser.add_argument("--size", type=int, default=10_000, help="values per generated sample")
    parser.add_argument("--seed", type=int, default=1, help="seed of the generated samples")
    parser.add_argument("--threshold", type=float, default=1.0)
    parser.add_argument("--minsize", type=int, default=modesplit.DEFAULT_MINSIZE)
    parser.add_argument("--batch", type=int, default=0,
                        help="samples per task (default: enough for 4 tasks per worker thread)")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=2, help="local worker processes")
    parser.add_argument("--threads", type=int, default=1, help="threads per local worker")
    parser.add_argument("--dashboard", metavar="HOST:PORT",
                        help="show the local scheduler's dashboard there (default: none)")
    parser.add_argument("--timeout", type=float, default=600,
                        help="seconds before the whole run gives up")
    parser.add_argument("--output", help="save the cut points here (.npy)")
    return parser.parse_args(argv)


def give_up_after(seconds, stage):
    """Ends the process once `seconds` have passed, saying what it was doing
    (stage[0]) and killing the processes it started. A cluster whose worker
    dies while it starts can wait for ever in calls that take no timeout, so
    the bound is kept from outside them. Returns the timer, to be cancelled."""
    def expire():
        print(f"many_samples.py: the --timeout of {seconds:g} s passed while {stage[0]}; "
              f"gave up", file=sys.stderr, flush=True)
        import psutil  # Dask's distributed needs it, so it is there

        for child in psutil.Process().children(recursive=True):
            try:
                child.kill()
            except psutil.Error:
                pass
        os._exit(EXIT_TIMED_OUT)

    timer = threading.Timer(seconds, expire)
    timer.daemon = True
    timer.start()
    return timer


def local_cluster(workers, threads, dashboard=None):
    """A cluster of `workers` processes on this machine with `threads` threads
    each, every server of which listens on the loopback interface alone: the
    scheduler, each nanny and worker, and the HTTP server that each of them
    starts whether or not it shows a dashboard. The scheduler shows its
    dashboard at `dashboard` ("127.0.0.1:8787", say), and none without it.

    LocalCluster cannot be told as much: with no dashboard address it takes
    its default, every interface at port 8787, and its workers' HTTP servers
    take every interface too."""
    from dask.distributed import Nanny, Scheduler, SpecCluster

    quiet = logging.WARNING
    scheduler = {"cls": Scheduler,
                 "options": {"host": LOOPBACK, "dashboard": dashboard is not None,
                             "dashboard_address": dashboard or f"{LOOPBACK}:0"}}
    worker = {"cls": Nanny,
              "options": {"host": LOOPBACK, "nthreads": threads, "dashboard": False,
                          "dashboard_address": f"{LOOPBACK}:0", "silence_logs": quiet}}
    return SpecCluster(scheduler=scheduler, workers={i: worker for i in range(workers)},
                       worker=worker, silence_logs=quiet)


def load_samples(args):
    """The samples as the rows of a C-ordered float64 array."""
    if args.input:
        # Fortran order: every column is contiguous, and a row of the transpose.
        columns = modesplit.read_mda(args.input)
        return columns.reshape(columns.shape[0], -1, order="F").T
    rng = np.random.default_rng(args.seed)
    low = rng.normal(0.0, 1.0, (args.generate, args.size))
    shift = rng.uniform(0.0, 8.0, (args.generate, 1))
    return np.where(rng.random((args.generate, args.size)) < 0.5, low, low + shift)


def cut_batch(rows, threshold, minsize, threads):
    # Runs on a worker: one call for the whole batch.
    return modesplit.modesplit_many(rows, threshold, minsize, workers=threads)


def cut_on_cluster(client, samples, args, threads_per_worker, worker_count):
    from dask.distributed import wait

    batch = args.batch or max(1, -(-len(samples) // (4 * threads_per_worker * worker_count)))
    starts = range(0, len(samples), batch)
    # Each batch goes to a worker as data of its own, and its task refers to
    # it: the task graph that passes through the scheduler holds no samples.
    batches = client.scatter([samples[s:s + batch] for s in starts])
    futures = [client.submit(cut_batch, rows, args.threshold, args.minsize,
                             threads_per_worker, pure=False)
               for rows in batches]
    wait(futures)
    # Batches come back in submission order, so the cut points stay in input order.
    results = client.gather(futures)
    return np.concatenate(results) if results else np.empty(0)


def main(argv=None):
    args = parse_arguments(argv)
    stage = ["loading the samples"]
    deadline = give_up_after(args.timeout, stage)
    from dask.distributed import Client

    samples = load_samples(args)
    began = time.perf_counter()
    if args.scheduler:
        stage[0] = f"connecting to {args.scheduler}"
        with Client(args.scheduler, timeout=args.timeout) as client:
            stage[0] = "cutting the samples"
            info = client.scheduler_info()["workers"].values()
            threads = min((w["nthreads"] for w in info), default=1)
            cuts = cut_on_cluster(client, samples, args, threads, max(1, len(info)))
            stage[0] = "leaving the cluster"
    else:
        stage[0] = "starting the cluster"
        with local_cluster(args.workers, args.threads, args.dashboard) as cluster, \
                Client(cluster) as client:
            stage[0] = "cutting the samples"
            cuts = cut_on_cluster(client, samples, args, args.threads, args.workers)
            stage[0] = "closing the cluster"
    seconds = time.perf_counter() - began
    stage[0] = "saving the cut points"
    print(f"{len(cuts)} samples, {np.count_nonzero(cuts)} cut, in {seconds:.2f} s")
    if args.output:
        np.save(args.output, cuts)
    deadline.cancel()
    return 0


if __name__ == "__main__":
    sys.exit(main())
