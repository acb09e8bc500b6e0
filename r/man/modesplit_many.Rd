\name{modesplit_many}
\alias{modesplit_many}
\alias{modesplit_test_many}
\alias{modesplit_modes_many}
\title{Many Samples on Several Threads}
\description{
  The cut points, the tests at a level and the modes of many samples, computed on the
  library's threads: bit for bit what one call per sample gives, in input order.
}
\usage{
modesplit_many(samples, threshold, minsize = 4, workers = NULL)
modesplit_test_many(samples, alpha = 0.05, null = c("uniform", "conservative"), minsize = 4,
                    simulate = 0, seed = NULL, na.rm = TRUE, ties = c("spread", "keep"),
                    workers = NULL)
modesplit_modes_many(samples, alpha = 0.05, null = c("uniform", "conservative"),
                     minsize = 4, max_modes = NULL, na.rm = TRUE, ties = c("spread", "keep"),
                     workers = NULL)
}
\arguments{
  \item{samples}{the columns of a numeric matrix, or the items of a list of numeric vectors
    (a data frame's columns among them), each converted as \code{\link{modesplit}} converts
    \code{x}. Samples may differ in length.}
  \item{threshold, minsize, alpha, null, simulate, seed, na.rm, ties, max_modes}{as for
    \code{\link{modesplit}}, \code{\link{modesplit_test}} and \code{\link{modesplit_modes}},
    the same for every sample.}
  \item{workers}{the threads that compute (\code{NULL}: one per core). A simulation runs on its
    sample's thread, with the same seed for every sample.}
}
\details{
  The samples are read in place, and the threads touch nothing of R; the calling thread waits
  for them and answers a user interrupt (Ctrl-C, Esc): the threads then take no more samples,
  and the interrupt is raised once those under way are done.
}
\value{
  \code{modesplit_many}: a numeric vector of cut points. \code{modesplit_test_many}: a data
  frame with one row per sample and the columns \code{statistic}, \code{p.value},
  \code{cutpoint}, \code{threshold}, \code{reject}, \code{n}, \code{window},
  \code{left_count}, \code{resolution} and \code{unchecked_n}, as in
  \code{\link{modesplit_test}}. \code{modesplit_modes_many}: a list
  of \code{"modesplit_modes"} objects.
}
\examples{
set.seed(1)
columns <- matrix(rnorm(200 * 50), 200)
columns[, 1] <- c(rnorm(100), rnorm(100, 8))
cuts <- modesplit_many(columns, 1.2, workers = 2)
tests <- modesplit_test_many(columns, workers = 2)
head(tests)
identical(tests$p.value[1], modesplit_test(columns[, 1])$p.value)
}
