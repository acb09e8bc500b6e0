# R's row of the front ends' table (seeded_table.py):
#   Rscript --vanilla seeded_table.R CASES LIBRARY   (the table on standard output)
# with the package installed in the library folder LIBRARY.
args <- commandArgs(trailingOnly = TRUE)
.libPaths(c(args[2], .libPaths()))
library(modesplit)
nulls <- c("uniform", "conservative")
ties <- c("spread", "keep")
bits <- function(v) {
  vapply(v, function(d) paste(writeBin(d, raw(), size = 8, endian = "big"), collapse = ""), "")
}
con <- file(args[1], "rb")
k <- 0
repeat {
  n <- readBin(con, "integer", 1, size = 4, endian = "little")
  if (!length(n)) break
  k <- k + 1
  threshold <- readBin(con, "double", 1, size = 8, endian = "little")
  alpha <- readBin(con, "double", 1, size = 8, endian = "little")
  null <- nulls[readBin(con, "integer", 1, size = 4, endian = "little") + 1]
  treatment <- ties[readBin(con, "integer", 1, size = 4, endian = "little") + 1]
  x <- readBin(con, "double", n, size = 8, endian = "little")
  cut <- suppressWarnings(modesplit(x, threshold))
  t <- suppressWarnings(modesplit_test(x, alpha, null, ties = treatment))
  m <- suppressWarnings(modesplit_modes(x, alpha, null, ties = treatment))
  cat(k, bits(c(cut, unname(t$statistic), t$p.value, t$cutpoint, t$threshold,
                  t$resolution)), "|",
      bits(m$cutpoints), "|", labels(m), "\n")
}
close(con)
