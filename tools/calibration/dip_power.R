# The dip test's p-values of the samples that modesplit_calibrate streams to
# this script, for the comparison in docs/calibration.md. It is a measuring
# aid only: nothing in the toolbox or the libraries uses R.
#
# Run by the calibration program, not by hand:
#   modesplit_calibrate --out DIR --dip tools/calibration/dip_power.R
# which starts `Rscript --vanilla dip_power.R OUTFILE` with a pipe on its
# standard input. Needs R's diptest package (Debian: r-cran-diptest).
#
# Input, on standard input, little-endian: per sample an int32 count n > 0
# and n float64 values; a count of 0 ends the stream.
# Output, to OUTFILE, float64 little-endian: per sample, in order, the p-value
# of diptest::dip.test (interpolated from its table, the package's default),
# then the sample's first and last values, which the program compares with
# what it sent, so that a stream out of step cannot go unnoticed.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: Rscript dip_power.R OUTFILE (samples on standard input)")
suppressPackageStartupMessages(library(diptest))

input <- file("stdin", "rb")
output <- file(args[1], "wb")
repeat {
  n <- readBin(input, "integer", n = 1, size = 4, endian = "little")
  if (length(n) == 0) stop("the stream ended without its closing count")
  if (n == 0) break
  x <- readBin(input, "double", n = n, size = 8, endian = "little")
  if (length(x) != n) stop("a sample was cut short")
  writeBin(c(dip.test(x)$p.value, x[1], x[n]), output, size = 8, endian = "little")
}
close(output)
close(input)
