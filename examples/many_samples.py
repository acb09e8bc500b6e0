#!/usr/bin/env python3
"""Cuts a large collection of samples on a Dask cluster.

The samples are the columns of an Mda file (--input), or generated two-group
samples (--generate). They are shared out in batches, one task per batch, and
each task is a single modesplit_many call, which cuts its batch on the
worker's threads without the GIL. With no --scheduler, a LocalCluster on this
machine runs the tasks; with --scheduler tcp://host:8786, the workers of a
real cluster do (each must import the same modesplit package).

    many_samples.py --generate 10000 --size 5000 --threshold 1.0
    many_samples.py --input columns.mda --output cuts.npy
    many_samples.py --input columns.mda --scheduler tcp://10.0.0.5:8786

Prints how many samples were cut; --output saves the cut points (float64, in
column order) with numpy.save.
"""

import argparse
import sys
import time

import numpy as np

import modesplit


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
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes")
    parser.add_argument("--threads", type=int, default=1, help="threads per LocalCluster worker")
    parser.add_argument("--timeout", type=float, default=600, help="seconds before giving up")
    parser.add_argument("--output", help="save the cut points here (.npy)")
    return parser.parse_args(argv)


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
    futures = [client.submit(cut_batch, samples[s:s + batch], args.threshold, args.minsize,
                             threads_per_worker, pure=False)
               for s in starts]
    # A cluster that stops answering fails the run instead of hanging it.
    wait(futures, timeout=args.timeout)
    # Batches come back in submission order, so the cut points stay in input order.
    results = client.gather(futures)
    return np.concatenate(results) if results else np.empty(0)


def main(argv=None):
    args = parse_arguments(argv)
    from dask.distributed import Client, LocalCluster

    samples = load_samples(args)
    began = time.perf_counter()
    if args.scheduler:
        with Client(args.scheduler, timeout=args.timeout) as client:
            info = client.scheduler_info()["workers"].values()
            threads = min((w["nthreads"] for w in info), default=1)
            cuts = cut_on_cluster(client, samples, args, threads, max(1, len(info)))
    else:
        # Bound to this machine only, with no dashboard: nothing listens
        # beyond the loopback interface.
        with LocalCluster(n_workers=args.workers, threads_per_worker=args.threads,
                          processes=True, host="127.0.0.1", dashboard_address=None,
                          timeout=args.timeout) as cluster, \
                Client(cluster, timeout=args.timeout) as client:
            cuts = cut_on_cluster(client, samples, args, args.threads, args.workers)
    seconds = time.perf_counter() - began
    print(f"{len(cuts)} samples, {np.count_nonzero(cuts)} cut, in {seconds:.2f} s")
    if args.output:
        np.save(args.output, cuts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
