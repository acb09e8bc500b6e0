#!/usr/bin/env python3
"""Cuts a large collection of samples on a Dask cluster.

The samples are the columns of an Mda file (--input), or generated two-group
samples (--generate). They are shared out in batches, one task per batch; each
task is a single modesplit_many call, which cuts its batch on the worker's
threads without the GIL. A task holds no samples: it reads its batch from the
file (once per worker, which keeps the file's columns) or generates it from
the seed, so a batch whose worker dies is simply run again on another, and
the run survives the loss of workers while others remain. With no --scheduler, a cluster of worker processes on this machine runs
the tasks; it listens on the loopback interface alone (127.0.0.1), and shows
the scheduler's dashboard only when --dashboard gives it an address. With
--scheduler tcp://host:8786, the workers of a real cluster do (each must
import the same modesplit package, and read --input at the same path).

    many_samples.py --generate 10000 --size 5000 --threshold 1.0
    many_samples.py --input columns.mda --output cuts.npy
    many_samples.py --input columns.mda --dashboard 127.0.0.1:8787
    many_samples.py --input columns.mda --scheduler tcp://10.0.0.5:8786

Prints how many samples were cut; --output saves the cut points (float64, in
column order) with numpy.save. A batch that fails --retries times over, or
whose task has taken down more workers than the scheduler allows
(distributed.scheduler.allowed-failures), is left out: the run names each
such batch and its samples on stderr, keeps NaN for their cut points, and
ends with exit status 4. --timeout bounds the whole run, the start of the
cluster included: when it has passed, the run ends with a message that says
what it was waiting for, and exit status 3.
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
EXIT_INCOMPLETE = 4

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
    parser.add_argument("--retries", type=int, default=2,
                        help="times a batch whose task raised is run again (default 2)")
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


def source_of(args):
    """Where the samples come from, small enough to travel in every task:
    ("mda", path) or ("generate", seed, size, count)."""
    if args.input:
        return ("mda", os.path.abspath(args.input))
    return ("generate", args.seed, args.size, args.generate)


def mda_columns(path):
    """The columns of an Mda file as the rows of a C-ordered float64 array."""
    # Fortran order: every column is contiguous, and a row of the transpose.
    columns = modesplit.read_mda(path)
    return columns.reshape(columns.shape[0], -1, order="F").T


def generated_sample(seed, size, index):
    """Generated sample `index`: two normal groups, the second shifted, from a
    generator of its own, so that any batch can be made again anywhere."""
    rng = np.random.default_rng([seed, index])
    low = rng.normal(0.0, 1.0, size)
    shift = rng.uniform(0.0, 8.0)
    return np.where(rng.random(size) < 0.5, low, low + shift)


def sample_count(source):
    if source[0] == "mda":
        return int(np.prod(modesplit.mda_info(source[1])[1][1:]))
    return source[3]


def batch_rows(source, start, stop):
    """Samples start .. stop-1 as rows. On a worker the file's columns are read
    once and kept for the later batches; a worker that replaces a lost one
    reads them again."""
    if source[0] == "generate":
        _, seed, size, _ = source
        return np.array([generated_sample(seed, size, i) for i in range(start, stop)]).reshape(
            stop - start, size)
    try:
        from dask.distributed import get_worker
        holder = get_worker()
    except (ImportError, ValueError):
        holder = None  # not on a worker
    kept = getattr(holder, "many_samples_columns", None)
    if kept is None or kept[0] != source[1]:
        kept = (source[1], mda_columns(source[1]))
        if holder is not None:
            holder.many_samples_columns = kept
    return kept[1][start:stop]


def load_samples(args):
    """Every sample, as the rows of a C-ordered float64 array."""
    source = source_of(args)
    return batch_rows(source, 0, sample_count(source))


def cut_batch(source, start, stop, threshold, minsize, threads):
    # Runs on a worker: one call for the whole batch.
    return modesplit.modesplit_many(batch_rows(source, start, stop), threshold, minsize,
                                    workers=threads)


def cut_on_cluster(client, args, threads_per_worker, worker_count):
    """The cut points in input order, NaN for the batches that could not be
    done, and those batches as (start, stop, reason)."""
    source = source_of(args)
    count = sample_count(source)
    batch = args.batch or max(1, -(-count // (4 * threads_per_worker * worker_count)))
    starts = range(0, count, batch)
    # A task carries where its samples are, not the samples: the scheduler
    # can run it again on any worker, and its graph stays small.
    futures = [client.submit(cut_batch, source, s, min(s + batch, count), args.threshold,
                             args.minsize, threads_per_worker, pure=False, retries=args.retries)
               for s in starts]
    cuts = np.full(count, np.nan)
    failed = []
    # A batch whose worker was lost is run again elsewhere: its result, or
    # its final error, is what it waits for (not a state it passes through).
    for s, future in zip(starts, futures):
        stop = min(s + batch, count)
        try:
            cuts[s:stop] = future.result()
        except Exception as error:  # the task's own, or the scheduler's KilledWorker
            failed.append((s, stop, f"{type(error).__name__}: {error}"))
    return cuts, failed


def main(argv=None):
    args = parse_arguments(argv)
    stage = ["loading the samples"]
    deadline = give_up_after(args.timeout, stage)
    from dask.distributed import Client

    began = time.perf_counter()
    if args.scheduler:
        stage[0] = f"connecting to {args.scheduler}"
        with Client(args.scheduler, timeout=args.timeout) as client:
            stage[0] = "cutting the samples"
            info = client.scheduler_info()["workers"].values()
            threads = min((w["nthreads"] for w in info), default=1)
            cuts, failed = cut_on_cluster(client, args, threads, max(1, len(info)))
            stage[0] = "leaving the cluster"
    else:
        stage[0] = "starting the cluster"
        with local_cluster(args.workers, args.threads, args.dashboard) as cluster, \
                Client(cluster) as client:
            stage[0] = "cutting the samples"
            cuts, failed = cut_on_cluster(client, args, args.threads, args.workers)
            stage[0] = "closing the cluster"
    seconds = time.perf_counter() - began
    stage[0] = "saving the cut points"
    done = len(cuts) - sum(stop - start for start, stop, _ in failed)
    print(f"{len(cuts)} samples, {np.count_nonzero(cuts[~np.isnan(cuts)])} cut, in {seconds:.2f} s"
          + (f"; {len(cuts) - done} not done" if failed else ""))
    for start, stop, reason in failed:
        print(f"many_samples.py: batch of samples {start} to {stop - 1} could not be done: "
              f"{reason}", file=sys.stderr)
    if args.output:
        np.save(args.output, cuts)
    deadline.cancel()
    return EXIT_INCOMPLETE if failed else 0


if __name__ == "__main__":
    sys.exit(main())
