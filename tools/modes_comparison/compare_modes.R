# The count of modes found by modesplit_modes beside the dip test and a
# Gaussian mixture chosen by BIC, in R, on the same samples, with the time
# each takes: a smaller run of what docs/modes.md measures, for a user to
# repeat. A measuring aid only: the package itself uses neither peer.
#
#   Rscript compare_modes.R [--samples 50] [--n 1000] [--seed 20270105] [--alpha 0.05]
#
# Needs the modesplit package installed, and diptest and mclust (Debian:
# r-cran-diptest, r-cran-mclust). The dip test splits recursively with the
# cut rule of dip_split.R (beside this file), at the same level and not below
# 8 values; the mixture takes k = 1 to 6 components of unequal variances
# (mclust's "V"), the k of best BIC. Every sample has its own seed, from
# (seed, the case, its replicate), so the counts depend on the seed alone.
suppressPackageStartupMessages({
  library(modesplit)
  library(diptest)
  library(mclust)
})

settings <- list(samples = 50, n = 1000, seed = 20270105, alpha = 0.05)
args <- commandArgs(trailingOnly = TRUE)
while (length(args) >= 2 && sub("^--", "", args[1]) %in% names(settings)) {
  settings[[sub("^--", "", args[1])]] <- as.numeric(args[2])
  args <- args[-(1:2)]
}
if (length(args)) stop("usage: Rscript compare_modes.R [--samples S] [--n N] [--seed S] [--alpha A]")

# The recursive dip split of dip_split.R: its functions only, not its
# reading of a pipe.
here <- local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(file)) dirname(normalizePath(file)) else "."
})
for (e in parse(file.path(here, "dip_split.R"))) {
  if (is.call(e) && identical(e[[1]], as.name("<-")) && is.call(e[[3]]) &&
      identical(e[[3]][[1]], as.name("function"))) eval(e)
}
alpha <- settings$alpha

# Each case: its true count of modes, and how a sample of it is drawn.
mixture <- function(k, d, draw) function(n) {
  component <- sample.int(k, n, replace = TRUE)
  draw(n) + d * (component - 1)
}
cases <- list(
  "normal" = list(k = 1, draw = function(n) rnorm(n)),
  "uniform" = list(k = 1, draw = function(n) runif(n)),
  "exponential" = list(k = 1, draw = function(n) rexp(n)),
  "Student t3" = list(k = 1, draw = function(n) rt(n, 3)),
  "2 normal, d = 4" = list(k = 2, draw = mixture(2, 4, rnorm)),
  "2 normal, d = 6" = list(k = 2, draw = mixture(2, 6, rnorm)),
  "3 normal, d = 5" = list(k = 3, draw = mixture(3, 5, rnorm)),
  "3 uniform, d = 6" = list(k = 3, draw = mixture(3, 6, function(n) runif(n, -sqrt(3), sqrt(3)))),
  "4 normal, d = 6" = list(k = 4, draw = mixture(4, 6, rnorm))
)

methods <- list(
  modesplit = function(x) length(modesplit_modes(x, settings$alpha)$cutpoints) + 1,
  dip = function(x) length(split_part(sort(x))) + 1,
  GMM = function(x) Mclust(x, G = 1:6, modelNames = "V", verbose = FALSE)$G
)

rows <- list()
for (c in seq_along(cases)) {
  case <- cases[[c]]
  parts <- matrix(NA_real_, settings$samples, length(methods))
  seconds <- numeric(length(methods))
  for (r in seq_len(settings$samples)) {
    set.seed(settings$seed + 1000 * c + r)
    x <- case$draw(settings$n)
    for (m in seq_along(methods)) {
      t <- proc.time()[["elapsed"]]
      parts[r, m] <- methods[[m]](x)
      seconds[m] <- seconds[m] + proc.time()[["elapsed"]] - t
    }
  }
  rows[[c]] <- data.frame(
    case = names(cases)[c], k = case$k,
    t(setNames(sprintf("%.2f / %3.0f%%", colMeans(parts), 100 * colMeans(parts == case$k)),
               paste(names(methods), "parts / right"))),
    t(setNames(sprintf("%.2f", 1000 * seconds / settings$samples),
               paste(names(methods), "ms"))),
    check.names = FALSE)
}
cat(sprintf("%d samples of %d values per case, level %s, seed %s\n", settings$samples,
            settings$n, format(settings$alpha), format(settings$seed, scientific = FALSE)))
cat("parts: the mean count found; right: the share of samples with the true count k;",
    "ms: time per sample\n\n")
options(width = 200)
print(do.call(rbind, rows), row.names = FALSE)
