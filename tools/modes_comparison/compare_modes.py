#!/usr/bin/python3
"""What the level of modesplit_modes means, measured beside two peers.

On seeded samples that no one tuned the methods to, this measures

  - the fraction of unimodal samples that are split at all (the six smooth
    families of docs/calibration.md and the nine shapes of the conservative
    null's battery, N = 100 to 10^5), by modesplit_modes under each null at
    level ALPHA, by a Gaussian mixture chosen by BIC and by a recursive split
    by the dip test;
  - on k-mode mixtures (k = 2 to 5; normal, uniform, gamma, lognormal and
    mixed components; equal and unequal weights; several separations), how
    often each method (modesplit_modes under both nulls) finds the right number of parts, and how often each of
    its cuts then falls between the right two components;

and writes the tables (tables.md), every count (results.json) and the
picture (modes.png) to --out. docs/modes.md reports a run and says what the
figures mean.

The peers, for the measurement only (nothing in the product uses them):
  - GMM: scikit-learn's GaussianMixture with k = 1 .. 6 components (full
    variances, its default k-means start, --gmm-inits starts per k), the k
    of least BIC. Its parts are separated, between each two components
    adjacent in mean, at the point between their means where their weighted
    densities are equal (where they never are there, the point nearest to
    equal, on a grid of 1001).
  - dip: R's diptest, the recursion of dip_split.R beside this file (which
    says its cut rule), at level ALPHA for every part.

Every sample has its own generator, seeded from (--seed, what it is, its
replicate), so the figures depend on the seed alone, not on --threads.
Needs: the modesplit_modes_cli program (built with the project), NumPy,
SciPy and scikit-learn (Debian: python3-sklearn), R with diptest (Debian:
r-cran-diptest) and Matplotlib (Debian: python3-matplotlib).
"""
import os

# One thread for each numerical library in each process: the parallelism is
# the pool's, and --threads bounds the cores used.
for _name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_name] = "1"

import argparse
import json
import math
import multiprocessing
import struct
import subprocess
import sys
import tempfile
import time
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
NULLS = ("uniform", "conservative")
# modesplit_modes under the uniform and the conservative null, and the peers.
METHODS = ("modesplit", "modesplit_cons", "gmm", "dip")

# ---------------------------------------------------------------------------
# Unimodal samples

SMOOTH = ("normal", "uniform", "laplace", "t3", "exponential", "beta22")
BATTERY = [(w, c) for w in (0.3, 0.5, 0.7) for c in (0.02, 0.1, 0.2)]
UNIMODAL = list(SMOOTH) + ["core %.1f/%g" % wc for wc in BATTERY]


def draw_unimodal(index, rng, n):
    if index < len(SMOOTH):
        name = SMOOTH[index]
        if name == "normal":
            return rng.standard_normal(n)
        if name == "uniform":
            return rng.random(n)
        if name == "laplace":
            return rng.laplace(size=n)
        if name == "t3":
            return rng.standard_t(3, n)
        if name == "exponential":
            return rng.exponential(size=n)
        return rng.beta(2, 2, n)
    # A dense flat core on a flat plateau, as the battery of the conservative
    # null: U(0, 1), a fraction w of the values from U(0.5 - c/2, 0.5 + c/2).
    w, c = BATTERY[index - len(SMOOTH)]
    x = rng.random(n)
    core = rng.random(n) < w
    x[core] = 0.5 - c / 2 + c * rng.random(int(core.sum()))
    return x


# ---------------------------------------------------------------------------
# Mixtures: components of mean 0 and standard deviation 1, the i-th shifted
# to i * d, so d is the separation of adjacent means in standard deviations.

KINDS = ("normal", "uniform", "gamma", "lognormal", "mixed")
MIXED = ("normal", "gamma", "uniform", "lognormal", "normal")  # component i of "mixed"
GAMMA_SHAPE = 2.0        # skewness 1.41
LOGNORMAL_SIGMA = 0.5    # skewness 1.75
_LN_MEAN = math.exp(LOGNORMAL_SIGMA ** 2 / 2)
_LN_SD = math.sqrt((math.exp(LOGNORMAL_SIGMA ** 2) - 1) * math.exp(LOGNORMAL_SIGMA ** 2))
SEPARATIONS = (2.0, 3.0, 4.0, 5.0, 6.0, 8.0)
KS = (2, 3, 4, 5)
# Unequal weights, left to right (the small ones are not all at one end).
UNEQUAL = {2: (3, 1), 3: (1, 3, 2), 4: (2, 4, 1, 3), 5: (3, 1, 5, 2, 4)}
WEIGHTINGS = ("equal", "unequal")


def component_kind(kind, i):
    return MIXED[i % len(MIXED)] if kind == "mixed" else kind


def draw_component(kind, rng, n):
    if kind == "normal":
        return rng.standard_normal(n)
    if kind == "uniform":
        return (rng.random(n) - 0.5) * math.sqrt(12)
    if kind == "gamma":
        return (rng.gamma(GAMMA_SHAPE, 1.0, n) - GAMMA_SHAPE) / math.sqrt(GAMMA_SHAPE)
    return (np.exp(LOGNORMAL_SIGMA * rng.standard_normal(n)) - _LN_MEAN) / _LN_SD


def component_quantile(kind, q):
    if kind == "normal":
        return stats.norm.ppf(q)
    if kind == "uniform":
        return (q - 0.5) * math.sqrt(12)
    if kind == "gamma":
        return (stats.gamma.ppf(q, GAMMA_SHAPE) - GAMMA_SHAPE) / math.sqrt(GAMMA_SHAPE)
    return (math.exp(LOGNORMAL_SIGMA * stats.norm.ppf(q)) - _LN_MEAN) / _LN_SD


def weights(k, weighting):
    w = np.ones(k) if weighting == "equal" else np.array(UNEQUAL[k], float)
    return w / w.sum()


def draw_mixture(kind, k, weighting, d, rng, n):
    counts = rng.multinomial(n, weights(k, weighting))
    return np.concatenate([i * d + draw_component(component_kind(kind, i), rng, counts[i])
                           for i in range(k)])


def landmarks(kind, k, d):
    """Each component's lower quartile, median and upper quartile."""
    return [tuple(i * d + component_quantile(component_kind(kind, i), q) for q in (0.25, 0.5, 0.75))
            for i in range(k)]


def rng_for(seed, *key):
    return np.random.default_rng(np.random.SeedSequence([seed, *key]))


# ---------------------------------------------------------------------------
# The three methods, each over a list of samples; each returns a list of cut
# lists, one per sample, in order.

def pack(samples):
    return b"".join(struct.pack("<i", len(x)) + np.asarray(x, "<f8").tobytes() for x in samples)


def run_modesplit(samples, cli, alpha, null, threads):
    out = subprocess.run([cli, "--binary", "--alpha", repr(alpha), "--null", null,
                          "--threads", str(threads)],
                         input=pack(samples), stdout=subprocess.PIPE, check=True).stdout
    lines = out.decode().split("\n")
    if len(lines) != len(samples) + 1 or lines[-1] != "":
        raise RuntimeError("modesplit_modes_cli printed %d lines for %d samples"
                           % (len(lines) - 1, len(samples)))
    return [[float(v) for v in line.split()] for line in lines[:-1]]


def _dip_chunk(samples, alpha, workdir, index):
    path = os.path.join(workdir, "dip%d.bin" % index)
    # The samples go through a pipe, the script's path and two plain
    # arguments on its command line; no shell is involved.
    subprocess.run(["Rscript", "--vanilla", os.path.join(HERE, "dip_split.R"), repr(alpha), path],
                   input=pack(samples) + struct.pack("<i", 0), check=True)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    cuts, at = [], 0
    for x in samples:
        first, last, m = struct.unpack_from("<ddi", data, at)
        at += 20
        if first != x[0] or last != x[-1]:
            raise RuntimeError("the dip script's output is out of step with its input")
        cuts.append(list(struct.unpack_from("<%dd" % m, data, at)))
        at += 8 * m
    if at != len(data):
        raise RuntimeError("the dip script wrote more than its samples' cuts")
    return cuts


def run_dip(samples, alpha, threads, workdir):
    # Samples of fewer than 8 values are never tested (dip_split.R); the
    # stream's records need at least one value.
    small = [len(x) < 8 for x in samples]
    tested = [x for x, s in zip(samples, small) if not s]
    chunks = [tested[i::threads] for i in range(threads)]
    with ThreadPoolExecutor(threads) as pool:
        results = list(pool.map(lambda a: _dip_chunk(a[1], alpha, workdir, a[0]) if a[1] else [],
                                enumerate(chunks)))
    ordered = [None] * len(tested)
    for i, chunk in enumerate(results):
        ordered[i::threads] = chunk
    it = iter(ordered)
    return [[] if s else next(it) for s in small]


def gmm_cuts(args):
    """The parts of the GMM of least BIC over k = 1 .. 6 components."""
    x, random_state, inits = args
    from sklearn.exceptions import ConvergenceWarning
    from sklearn.mixture import GaussianMixture
    X = np.asarray(x).reshape(-1, 1)
    best, best_bic = None, math.inf
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        for k in range(1, 7):
            if k > len(x):
                break
            g = GaussianMixture(k, covariance_type="full", n_init=inits,
                                random_state=random_state).fit(X)
            bic = g.bic(X)
            if bic < best_bic:
                best, best_bic = g, bic
    order = np.argsort(best.means_[:, 0])
    mu = best.means_[order, 0]
    sd = np.sqrt(best.covariances_[order, 0, 0])
    lw = np.log(best.weights_[order])
    cuts = []
    for j in range(len(mu) - 1):
        grid = np.linspace(mu[j], mu[j + 1], 1001)
        ratio = (lw[j] - np.log(sd[j]) - 0.5 * ((grid - mu[j]) / sd[j]) ** 2) - \
                (lw[j + 1] - np.log(sd[j + 1]) - 0.5 * ((grid - mu[j + 1]) / sd[j + 1]) ** 2)
        change = np.nonzero((ratio[:-1] > 0) & (ratio[1:] <= 0))[0]
        cuts.append(float((grid[change[0]] + grid[change[0] + 1]) / 2) if len(change)
                    else float(grid[np.argmin(np.abs(ratio))]))
    return sorted(cuts)


def run_gmm(samples, states, inits, pool):
    return pool.map(gmm_cuts, [(x, s, inits) for x, s in zip(samples, states)], chunksize=1)


# ---------------------------------------------------------------------------
# Tallies

def tally_mixture(cut_lists, marks):
    """Counts of found parts, and of cuts in place among right-count samples."""
    k = len(marks)
    found = [len(c) + 1 for c in cut_lists]
    right = [c for c in cut_lists if len(c) + 1 == k]
    centres = bulk = 0
    for c in right:
        for i, v in enumerate(c):
            centres += marks[i][1] < v < marks[i + 1][1]
            bulk += marks[i][2] < v < marks[i + 1][0]
    return {"parts": np.bincount(found, minlength=k + 2).tolist(), "right": len(right),
            "cuts": len(right) * (k - 1), "centres": int(centres), "bulk": int(bulk)}


def binomial_se(p, n):
    return math.sqrt(max(p * (1 - p), 0.25 / n) / n) if n else math.nan


# ---------------------------------------------------------------------------
# Reports

def pct(a, b):
    return "—" if not b else "%.1f" % (100.0 * a / b)


def unimodal_tables(res, alpha):
    ns = sorted(int(n) for n in res["unimodal"][UNIMODAL[0]])
    lines = []
    reps = {n: res["unimodal"][UNIMODAL[0]][str(n)]["replicates"] for n in ns}
    greps = {n: res["unimodal"][UNIMODAL[0]][str(n)]["gmm_replicates"] for n in ns}
    lines.append("### Unimodal samples split, modesplit_modes (%)\n")
    lines.append("Replicates per cell: " + ", ".join("%d at N = %d" % (reps[n], n) for n in ns) +
                 ". Standard error of a rate near %g: " % alpha +
                 ", ".join("%.2f" % (100 * binomial_se(alpha, reps[n])) for n in ns) +
                 " points. `*`: above %g by more than two standard errors where the null "
                 "promises the level (uniform null: the six smooth families; conservative: all "
                 "fifteen); `(!)`: the same where it does not.\n" % alpha)
    head = "| shape | " + " | ".join("uniform %d" % n for n in ns) + " | " + \
           " | ".join("conserv. %d" % n for n in ns) + " |"
    lines += [head, "|---" * (1 + 2 * len(ns)) + "|"]
    for s, shape in enumerate(UNIMODAL):
        cells = []
        for null in NULLS:
            promised = null == "conservative" or s < len(SMOOTH)
            for n in ns:
                r = res["unimodal"][shape][str(n)]
                p = r["split"][null] / r["replicates"]
                over = p > alpha + 2 * binomial_se(alpha, r["replicates"])
                cells.append("%.2f%s" % (100 * p, ("*" if promised else " (!)") if over else ""))
        lines.append("| %s | %s |" % (shape, " | ".join(cells)))
    lines.append("")
    lines.append("### Unimodal samples split, the peers (%)\n")
    lines.append("GMM: BIC chose more than one component, on the first " +
                 ", ".join("%d at N = %d" % (greps[n], n) for n in ns) +
                 " replicates of each cell; dip: the dip test at %g rejected the whole sample, "
                 "on all the replicates above.\n" % alpha)
    head = "| shape | " + " | ".join("GMM %d" % n for n in ns) + " | " + \
           " | ".join("dip %d" % n for n in ns) + " |"
    lines += [head, "|---" * (1 + 2 * len(ns)) + "|"]
    for shape in UNIMODAL:
        cells = []
        for n in ns:
            r = res["unimodal"][shape][str(n)]
            cells.append(pct(r["split"]["gmm"], r["gmm_replicates"]))
        for n in ns:
            r = res["unimodal"][shape][str(n)]
            cells.append(pct(r["split"]["dip"], r["replicates"]))
        lines.append("| %s | %s |" % (shape, " | ".join(cells)))
    lines.append("")
    return lines


def mixture_cells(res, n):
    return [c for c in res["mixtures"] if c["n"] == n]


def sum_tallies(cells, method):
    t = {"parts": [], "right": 0, "cuts": 0, "centres": 0, "bulk": 0, "samples": 0}
    for c in cells:
        m = c[method]
        for i, v in enumerate(m["parts"]):
            if i == len(t["parts"]):
                t["parts"].append(0)
            t["parts"][i] += v
        for key in ("right", "cuts", "centres", "bulk"):
            t[key] += m[key]
        t["samples"] += c["replicates"]
    return t


def mixture_tables(res, n):
    cells = mixture_cells(res, n)
    if not cells:
        return []
    reps = cells[0]["replicates"]
    lines = ["### Mixtures at N = %d: the right number of parts found (%%)\n" % n,
             "Each row sums %d cells (k = 2 to 5, equal and unequal weights) of %d replicates: "
             "%d samples per entry (standard error at most %.1f points). d: the separation of "
             "adjacent component means, in component standard deviations.\n"
             % (len(KS) * len(WEIGHTINGS), reps, len(KS) * len(WEIGHTINGS) * reps,
                100 * binomial_se(0.5, len(KS) * len(WEIGHTINGS) * reps))]
    head = "| components | method | " + " | ".join("d = %g" % d for d in SEPARATIONS) + " |"
    lines += [head, "|---" * (2 + len(SEPARATIONS)) + "|"]
    for kind in KINDS:
        for method in METHODS:
            row = []
            for d in SEPARATIONS:
                t = sum_tallies([c for c in cells if c["kind"] == kind and c["d"] == d], method)
                row.append(pct(t["right"], t["samples"]))
            lines.append("| %s | %s | %s |" % (kind, method, " | ".join(row)))
    lines.append("")
    lines.append("### Mixtures at N = %d: by number of components (%% right; all kinds and "
                 "weights)\n" % n)
    lines += [head.replace("components", "k"), "|---" * (2 + len(SEPARATIONS)) + "|"]
    for k in KS:
        for method in METHODS:
            row = []
            for d in SEPARATIONS:
                t = sum_tallies([c for c in cells if c["k"] == k and c["d"] == d], method)
                row.append(pct(t["right"], t["samples"]))
            lines.append("| %d | %s | %s |" % (k, method, " | ".join(row)))
    lines.append("")
    lines.append("### Mixtures at N = %d: too few / too many parts (%%, all kinds, k and "
                 "weights)\n" % n)
    lines += [head.replace("components | ", "").replace("| method", "| method"),
              "|---" * (1 + len(SEPARATIONS)) + "|"]
    for method in METHODS:
        row = []
        for d in SEPARATIONS:
            sub = [c for c in cells if c["d"] == d]
            few = sum(sum(c[method]["parts"][:c["k"]]) for c in sub)
            many = sum(sum(c[method]["parts"][c["k"] + 1:]) for c in sub)
            total = sum(c["replicates"] for c in sub)
            row.append("%s / %s" % (pct(few, total), pct(many, total)))
        lines.append("| %s | %s |" % (method, " | ".join(row)))
    lines.append("")
    lines.append("### Mixtures at N = %d: cuts in place, of the samples with the right count "
                 "(%% between the two components' bulks / between their medians)\n" % n)
    lines += [head, "|---" * (2 + len(SEPARATIONS)) + "|"]
    for kind in KINDS:
        for method in METHODS:
            row = []
            for d in SEPARATIONS:
                t = sum_tallies([c for c in cells if c["kind"] == kind and c["d"] == d], method)
                row.append("%s / %s" % (pct(t["bulk"], t["cuts"]), pct(t["centres"], t["cuts"])))
            lines.append("| %s | %s | %s |" % (kind, method, " | ".join(row)))
    lines.append("")
    return lines


def full_mixture_table(res, n):
    cells = mixture_cells(res, n)
    if not cells:
        return []
    lines = ["### Every mixture cell at N = %d (%d replicates each)\n" % (n, cells[0]["replicates"]),
             "Per method: % right count, mean parts found, % of cuts between the bulks "
             "(of the right-count samples).\n",
             "| components | k | weights | d | " +
             " | ".join("%s right | mean | bulk" % m for m in METHODS) + " |",
             "|---" * (4 + 3 * len(METHODS)) + "|"]
    for c in cells:
        row = []
        for m in METHODS:
            t = c[m]
            mean = sum(i * v for i, v in enumerate(t["parts"])) / c["replicates"]
            row += [pct(t["right"], c["replicates"]), "%.2f" % mean, pct(t["bulk"], t["cuts"])]
        lines.append("| %s | %d | %s | %g | %s |" % (c["kind"], c["k"], c["weighting"], c["d"],
                                                    " | ".join(row)))
    lines.append("")
    return lines


def plot(res, n, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    cells = mixture_cells(res, n)
    colours = {"modesplit": "#1f77b4", "modesplit_cons": "#9467bd", "gmm": "#d62728",
               "dip": "#2ca02c"}
    labels = {"modesplit": "modesplit_modes, uniform null",
              "modesplit_cons": "modesplit_modes, conservative null",
              "gmm": "Gaussian mixture, BIC", "dip": "recursive dip test"}
    fig, axes = plt.subplots(len(KINDS), len(KS), figsize=(13, 14), sharex=True)
    for r, kind in enumerate(KINDS):
        for col, k in enumerate(KS):
            ax = axes[r][col]
            ax.axhline(k, color="0.6", lw=0.8, ls=":")
            for method in METHODS:
                for weighting, style in (("equal", "-"), ("unequal", "--")):
                    sub = sorted((c for c in cells if c["kind"] == kind and c["k"] == k and
                                  c["weighting"] == weighting), key=lambda c: c["d"])
                    ys = [sum(i * v for i, v in enumerate(c[method]["parts"])) / c["replicates"]
                          for c in sub]
                    ax.plot([c["d"] for c in sub], ys, style, color=colours[method], marker="o",
                            ms=3, lw=1.4 if weighting == "equal" else 1.0)
            ax.set_ylim(0.8, 7.2)
            ax.set_xticks(SEPARATIONS)
            ax.grid(alpha=0.25)
            if r == 0:
                ax.set_title("k = %d components" % k)
            if col == 0:
                ax.set_ylabel("%s\nmean parts found" % kind)
            if r == len(KINDS) - 1:
                ax.set_xlabel("separation d (sd)")
    methods = [plt.Line2D([], [], color=colours[m], lw=2, label=labels[m]) for m in METHODS]
    styles = [plt.Line2D([], [], color="k", ls="-", label="equal weights"),
              plt.Line2D([], [], color="k", ls="--", label="unequal weights"),
              plt.Line2D([], [], color="0.6", ls=":", label="true k")]
    # The legend fills column by column: the methods on its first row.
    handles = [h for pair in zip(methods, styles + [None]) for h in pair if h is not None]
    fig.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, 0.975), ncol=4,
               frameon=False, fontsize=10)
    fig.suptitle("Mean number of parts found against the separation, N = %d, level %g, "
                 "%d samples per point" % (n, res["alpha"], cells[0]["replicates"]), y=0.995)
    fig.tight_layout(rect=(0, 0, 1, 0.935))
    fig.savefig(path, dpi=80)


# ---------------------------------------------------------------------------

def parse_counts(text):
    out = {}
    for item in text.split(","):
        n, r = item.split(":")
        out[int(n)] = int(r)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cli", required=True, help="the modesplit_modes_cli program")
    ap.add_argument("--out", required=True, help="folder for tables.md, results.json, modes.png")
    ap.add_argument("--seed", type=int, default=20260722)
    ap.add_argument("--alpha", type=float, default=0.05)
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--unimodal", default="100:2000,1000:2000,10000:1000,100000:200",
                    help="N:replicates of the unimodal samples")
    ap.add_argument("--unimodal-gmm", default="100:200,1000:200,10000:50,100000:10",
                    help="N:replicates on which the GMM is run (the first of those above)")
    ap.add_argument("--mixtures", default="1000:100,10000:20",
                    help="N:replicates per mixture cell")
    ap.add_argument("--gmm-inits", type=int, default=1)
    ap.add_argument("--plot-n", type=int, default=1000)
    ap.add_argument("--report-only", action="store_true",
                    help="remake tables.md and modes.png from results.json")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    results_path = os.path.join(args.out, "results.json")

    if not args.report_only:
        res = {"seed": args.seed, "alpha": args.alpha, "threads": args.threads,
               "gmm_inits": args.gmm_inits,
               "unimodal": {}, "mixtures": [], "seconds": {}}
        unimodal = parse_counts(args.unimodal)
        unimodal_gmm = parse_counts(args.unimodal_gmm)
        mixtures = parse_counts(args.mixtures)
        spent = {m: 0.0 for m in ("draw", "modesplit", "gmm", "dip")}
        start = time.time()
        ctx = multiprocessing.get_context("fork")
        with ctx.Pool(args.threads) as pool, tempfile.TemporaryDirectory() as workdir:
            def timed(key, f, *a):
                t = time.time()
                value = f(*a)
                spent[key] += time.time() - t
                return value

            def run_all(samples, states, nulls):
                """Every method on a list of samples, in one call each (each
                call starts its processes once)."""
                out = {}
                for null in nulls:
                    out[null] = timed("modesplit", run_modesplit, samples, args.cli, args.alpha,
                                      null, args.threads)
                out["dip"] = timed("dip", run_dip, samples, args.alpha, args.threads, workdir)
                gmm_samples = [x for x, st in zip(samples, states) if st is not None]
                gmm = iter(timed("gmm", run_gmm, gmm_samples,
                                 [st for st in states if st is not None], args.gmm_inits, pool))
                out["gmm"] = [next(gmm) if st is not None else None for st in states]
                return out

            # The unimodal samples, one shape at a time (every N at once).
            for s, shape in enumerate(UNIMODAL):
                samples, states, spans = [], [], []
                for n in sorted(unimodal):
                    reps = unimodal[n]
                    greps = min(unimodal_gmm.get(n, 0), reps)
                    at = len(samples)
                    samples += timed("draw", lambda: [
                        draw_unimodal(s, rng_for(args.seed, 1, s, n, r), n) for r in range(reps)])
                    states += [int(rng_for(args.seed, 3, s, n, r).integers(2 ** 31))
                               if r < greps else None for r in range(reps)]
                    spans.append((n, at, reps, greps))
                cuts = run_all(samples, states, NULLS)
                res["unimodal"][shape] = {}
                for n, at, reps, greps in spans:
                    split = {m: sum(1 for c in cuts[m][at:at + reps] if c)
                             for m in list(NULLS) + ["dip"]}
                    split["gmm"] = sum(1 for c in cuts["gmm"][at:at + greps] if c)
                    res["unimodal"][shape][str(n)] = {"replicates": reps, "gmm_replicates": greps,
                                                      "split": split}
                    print("%-14s N=%-6d %s  (%.0f s)" % (shape, n, split, time.time() - start),
                          flush=True)
                del samples

            # The mixtures, one kind of component and N at a time.
            for n in sorted(mixtures):
                reps = mixtures[n]
                for ki, kind in enumerate(KINDS):
                    samples, states, cells = [], [], []
                    for k in KS:
                        for wi, weighting in enumerate(WEIGHTINGS):
                            for di, d in enumerate(SEPARATIONS):
                                key = (2, ki, k, wi, di, n)
                                samples += timed("draw", lambda: [
                                    draw_mixture(kind, k, weighting, d, rng_for(args.seed, *key, r), n)
                                    for r in range(reps)])
                                states += [int(rng_for(args.seed, 4, *key, r).integers(2 ** 31))
                                           for r in range(reps)]
                                cells.append({"n": n, "kind": kind, "k": k, "weighting": weighting,
                                              "d": d, "replicates": reps})
                    cuts = run_all(samples, states, NULLS)
                    cuts["modesplit"] = cuts.pop("uniform")
                    cuts["modesplit_cons"] = cuts.pop("conservative")
                    for i, cell in enumerate(cells):
                        marks = landmarks(kind, cell["k"], cell["d"])
                        for m in METHODS:
                            cell[m] = tally_mixture(cuts[m][i * reps:(i + 1) * reps], marks)
                    res["mixtures"] += cells
                    del samples
                    print("mixtures N=%d %s  (%.0f s)" % (n, kind, time.time() - start), flush=True)
        res["seconds"] = {key: round(v, 1) for key, v in spent.items()}
        res["seconds"]["total"] = round(time.time() - start, 1)
        with open(results_path, "w") as f:
            json.dump(res, f, indent=1)
    else:
        with open(results_path) as f:
            res = json.load(f)

    lines = ["# modesplit_modes beside a BIC Gaussian mixture and a recursive dip test\n",
             "Seed %d, level %g, %d threads, GMM starts per k: %d. modesplit: modesplit_modes "
             "under the uniform null, modesplit_cons: under the conservative null. "
             "Run time %.0f s (drawing %.0f, modesplit %.0f, GMM %.0f, dip %.0f).\n"
             % (res["seed"], res["alpha"], res["threads"], res["gmm_inits"],
                res["seconds"]["total"], res["seconds"]["draw"], res["seconds"]["modesplit"],
                res["seconds"]["gmm"], res["seconds"]["dip"])]
    lines += unimodal_tables(res, res["alpha"])
    for n in sorted({c["n"] for c in res["mixtures"]}):
        lines += mixture_tables(res, n)
    for n in sorted({c["n"] for c in res["mixtures"]}):
        lines += full_mixture_table(res, n)
    with open(os.path.join(args.out, "tables.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    if any(c["n"] == args.plot_n for c in res["mixtures"]):
        plot(res, args.plot_n, os.path.join(args.out, "modes.png"))
    print("wrote %s" % args.out)


if __name__ == "__main__":
    sys.exit(main())
