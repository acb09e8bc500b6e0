# A recursive split by the dip test, the peer of modesplit_modes in
# docs/modes.md. A measuring aid only: nothing in the toolbox or the
# libraries uses R. Needs R's diptest package (Debian: r-cran-diptest).
#
# Run by compare_modes.py, not by hand:
#   Rscript --vanilla dip_split.R ALPHA OUTFILE
# with a pipe on its standard input.
#
# The rule, applied to the whole sample and again to each side of every cut:
#   - a part of fewer than 8 values is not tested (as modesplit_modes, whose
#     smallest part that can cut has 2 * minsize = 8 values);
#   - otherwise diptest::dip.test (p-value interpolated from its table, the
#     package's default); where p > ALPHA the part is one mode;
#   - where p <= ALPHA the part is cut in the valley between two bumps. One
#     bump is the dip's modal interval [xl, xu]. The other is found where the
#     part's empirical CDF departs most from the unimodal CDF of the dip's
#     construction (the greatest convex minorant of the ECDF left of the
#     modal interval, the straight line across it, the least concave
#     majorant right of it): at a value d where the ECDF is above that CDF
#     (the end of a bump, left of xl) or below it (the start of a bump, right
#     of xu). The cut is at the middle of the sparsest run of m consecutive
#     values between d and the modal interval's near end (the run of least
#     extent, m = the square root of the count of values there, rounded
#     down, at least 1), the midpoint of the two values it falls between. A
#     cut that would leave a side empty is not made.
#
# Input, little-endian: per sample an int32 count n > 0 and n float64 values;
# a count of 0 ends the stream.
# Output, to OUTFILE, little-endian, per sample in order: the sample's first and last
# values (float64, so that a stream out of step cannot go unnoticed), an int32
# count of cuts m and m float64 cut points, ascending.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript dip_split.R ALPHA OUTFILE (samples on standard input)")
alpha <- as.numeric(args[1])
suppressPackageStartupMessages(library(diptest))

# Lower (lower = TRUE) or upper convex chain of the points (x, y), x
# ascending: the indices of its vertices, left to right.
chain <- function(x, y, lower) {
  if (length(x) <= 2) return(seq_along(x))
  h <- chull(x, y)
  # The hull's vertices on or below (above) the chord from the first point to
  # the last, in order of x.
  chord <- y[1] + (y[length(y)] - y[1]) * (x[h] - x[1]) / (x[length(x)] - x[1])
  keep <- if (lower) h[y[h] <= chord] else h[y[h] >= chord]
  sort(unique(c(1, keep, length(x))))
}

# Where a sorted part x (n >= 2) is cut: the count of values left of the cut,
# from 1 to n - 1, or 0 for no cut.
cut_index <- function(x) {
  n <- length(x)
  d <- suppressWarnings(suppressMessages(dip(x, full.result = TRUE)))
  lo <- d$lo.hi[1]
  hi <- d$lo.hi[2]
  below <- (seq_len(n) - 1) / n  # the ECDF just before each value
  above <- seq_len(n) / n        # and at it
  # Knots of the unimodal CDF: the minorant's up to x[lo], the majorant's
  # from x[hi]; linear between knots (and so across the modal interval).
  left <- chain(x[1:lo], below[1:lo], TRUE)
  right <- chain(x[hi:n], above[hi:n], FALSE) + hi - 1
  knots <- unique(c(left, right))
  ky <- c(below[left], above[right])[!duplicated(c(left, right))]
  fitted <- approx(x[knots], ky, xout = x, ties = "ordered", rule = 2)$y
  excess <- above - fitted
  deficit <- fitted - below
  # The values between the other bump and the modal interval: indices a..b.
  if (max(excess) >= max(deficit)) {
    a <- which.max(excess)
    b <- lo
  } else {
    a <- hi
    b <- which.max(deficit)
  }
  if (a > b) { t <- a; a <- b; b <- t }
  count <- b - a + 1
  m <- max(1, floor(sqrt(count)))
  if (count <= m) {
    k <- a  # too few values between them: cut after the first
  } else {
    starts <- a:(b - m)
    j <- starts[which.max(x[starts + m] - x[starts])]
    k <- j + m %/% 2  # the cut follows x[k], in the middle of the run
  }
  if (k < 1 || k > n - 1) 0 else k
}

split_part <- function(x) {
  n <- length(x)
  if (n < 8) return(numeric(0))
  p <- suppressWarnings(suppressMessages(dip.test(x)$p.value))
  if (!(p <= alpha)) return(numeric(0))
  k <- cut_index(x)
  if (k == 0) return(numeric(0))
  c(split_part(x[1:k]), (x[k] + x[k + 1]) / 2, split_part(x[(k + 1):n]))
}

input <- file("stdin", "rb")
output <- file(args[2], "wb")
repeat {
  n <- readBin(input, "integer", n = 1, size = 4, endian = "little")
  if (length(n) == 0) stop("the stream ended without its closing count")
  if (n == 0) break
  x <- readBin(input, "double", n = n, size = 8, endian = "little")
  if (length(x) != n) stop("a sample was cut short")
  cuts <- split_part(sort(x))
  writeBin(c(x[1], x[n]), output, size = 8, endian = "little")
  writeBin(length(cuts), output, size = 4, endian = "little")
  if (length(cuts)) writeBin(cuts, output, size = 8, endian = "little")
}
close(output)
close(input)
