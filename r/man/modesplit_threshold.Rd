\name{modesplit_threshold}
\alias{modesplit_threshold}
\title{The Threshold of a Significance Level}
\description{
  The smallest threshold whose false-cut rate on \code{n} values under the null is at most
  \code{alpha}: for every statistic \eqn{s}, the p-value is at most \code{alpha} exactly when
  \eqn{s} reaches the threshold, so that \code{modesplit(x, modesplit_threshold(n, alpha))}
  cuts exactly the samples that \code{\link{modesplit_test}} rejects.
}
\usage{
modesplit_threshold(n, alpha = 0.05, null = c("uniform", "conservative"))
}
\arguments{
  \item{n}{the numbers of values (with \code{NA} left out, the count of the others): whole
    numbers, at least 0.}
  \item{alpha}{the significance levels, above 0 and below 1; recycled with \code{n}.}
  \item{null}{as for \code{\link{modesplit_test}}; the conservative threshold is never the
    lower.}
}
\value{
  A numeric vector, one threshold for each \code{n} and \code{alpha}: \code{Inf} for
  \eqn{n < 8} (no sample that small is cut) and for an \code{alpha} below the table's
  resolution.
}
\examples{
modesplit_threshold(c(30, 100, 1000), 0.05)
modesplit_threshold(1000, 0.05, "conservative")
}
