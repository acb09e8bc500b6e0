\name{modesplit}
\alias{modesplit}
\title{The Cut Point of a Sample at a Threshold}
\description{
  The cut point of a one-dimensional sample at a threshold of one's own, or 0 when there is
  none. For a significance level, use \code{\link{modesplit_test}}.
}
\usage{
modesplit(x, threshold, minsize = 4)
}
\arguments{
  \item{x}{the sample: a numeric (or logical) vector, in any order. A matrix or array is
    refused: pass \code{m[, k]} for column \code{k}, or \code{as.vector(m)} for all its values.
    \code{NA} and \code{NaN} are left out: the answer is that of the other values, wherever
    they sat. Infinite values are values like any other.}
  \item{threshold}{the smallest scaled distance that counts as significant. Larger values ask
    for stronger evidence; 0 or less lets every window pass, \code{NaN} none.
    \code{modesplit_threshold(n, alpha)} is the one of a significance level. A threshold above
    0 and below 0.5 that cuts more than half of all samples of \code{length(x)} uniform values
    reads like a level (0.05), which \code{\link{modesplit_test}} takes: it warns, and the
    value returned is the same.}
  \item{minsize}{the fewest window values on each side of a cut, at least 1.}
}
\value{
  The cut point, halfway between two adjacent values of the sorted sample, or 0 when no window
  qualifies (always when fewer than \code{2 * minsize} values are not \code{NA}). A cut that
  falls exactly at 0 also gives 0.
}
\seealso{
  \code{\link{modesplit_test}}, the cut at a level with its p-value;
  \code{\link{modesplit_many}}, many samples on several threads.
}
\examples{
modesplit(c(1:8, 20:27), 1)      # 14
modesplit(c(1:8, 20:27), 1.5)    # 0: no cut
modesplit(c(1:8, NA, 20:27), 1)  # 14: NA left out
}
