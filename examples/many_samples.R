# Cuts a large collection of samples on a cluster of R processes, with
# future.apply (Debian: r-cran-future.apply).
#
# The samples are the columns of an Mda file (--input), or generated
# two-group samples (--generate). They are shared out in batches, one future
# per batch; each is a single modesplit_many call, which cuts its batch on
# the worker's threads. With no --hosts, the workers are R processes on this
# machine forked from this one, which talk to it through pipes: nothing
# listens on any network interface (the socket server of R 4.2's PSOCK
# clusters would listen on every interface, not on the loopback alone). With
# --hosts a,b,c, a PSOCK cluster of those machines does the work (each must
# have the modesplit package installed); this process then listens for them
# on the port that future's cluster plan chooses.
#
#   Rscript many_samples.R --generate 10000 --size 5000 --threshold 1.0
#   Rscript many_samples.R --input columns.mda --output cuts.txt
#   Rscript many_samples.R --input columns.mda --hosts node1,node2
#
# Prints how many samples were cut; --output writes the cut points, one a
# line in column order, with the 17 digits that read back as the same double.
suppressPackageStartupMessages({
  library(modesplit)
  library(future.apply)
})

usage <- function(message) {
  cat("many_samples.R: ", message, "\n", sep = "", file = stderr())
  cat("usage: Rscript many_samples.R (--input FILE.mda | --generate COUNT [--size N] [--seed S])\n",
      "       [--threshold T] [--workers K] [--threads T] [--batch B] [--hosts a,b,...]\n",
      "       [--output FILE]\n", sep = "",
      file = stderr())
  quit(status = 2)
}

options <- list(input = NULL, generate = NULL, size = 10000, seed = 1, threshold = 1,
                workers = 2, threads = 1, batch = 0, hosts = NULL, output = NULL)
numeric_options <- c("generate", "size", "seed", "threshold", "workers", "threads", "batch")
args <- commandArgs(trailingOnly = TRUE)
while (length(args)) {
  name <- sub("^--", "", args[1])
  if (!startsWith(args[1], "--") || !(name %in% names(options)) || length(args) < 2)
    usage(sprintf("unknown option or missing value: %s", args[1]))
  value <- args[2]
  options[[name]] <- if (name %in% numeric_options) as.numeric(value) else value
  if (name %in% numeric_options && is.na(options[[name]])) usage(sprintf("--%s takes a number", name))
  args <- args[-(1:2)]
}
if (is.null(options$input) == is.null(options$generate))
  usage("give --input or --generate, not both")

samples <- if (!is.null(options$input)) {
  read_mda(options$input)
} else {
  set.seed(options$seed)
  count <- options$generate
  size <- options$size
  # Half the samples of one group, half of two groups 6 apart.
  vapply(seq_len(count), function(k) {
    rnorm(size) + if (k %% 2 == 0) 6 * (runif(size) < 0.4) else 0
  }, numeric(size))
}
dim(samples) <- c(nrow(samples), length(samples) / nrow(samples))
count <- ncol(samples)

if (is.null(options$hosts)) {
  plan(multicore, workers = options$workers)
  workers <- options$workers
} else {
  hosts <- strsplit(options$hosts, ",", fixed = TRUE)[[1]]
  plan(cluster, workers = hosts)
  workers <- length(hosts)
}
# Enough batches for 4 per worker thread, so that a slow one does not hold
# up the end.
batch <- if (options$batch > 0) options$batch else
  max(1, ceiling(count / (4 * workers * options$threads)))
batches <- split(seq_len(count), ceiling(seq_len(count) / batch))

started <- Sys.time()
cuts <- future_lapply(batches, function(columns) {
  modesplit::modesplit_many(samples[, columns, drop = FALSE], options$threshold,
                            workers = options$threads)
}, future.seed = NULL)
cuts <- unlist(cuts, use.names = FALSE)
seconds <- as.numeric(difftime(Sys.time(), started, units = "secs"))
cat(sprintf("cut %d of %d samples of %d values in %.2f s (%d batches on %d workers)\n",
            sum(cuts != 0), count, nrow(samples), seconds, length(batches), workers))
if (!is.null(options$output)) writeLines(sprintf("%.17g", cuts), options$output)
