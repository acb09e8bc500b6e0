\name{modesplit-package}
\alias{modesplit-package}
\docType{package}
\title{Where to Cut a One-Dimensional Sample that is Far from Unimodal}
\description{
  \code{\link{modesplit_test}} tests whether a sample is significantly far from unimodal at a
  significance level and gives the cut point, halfway between two adjacent values of the
  sorted sample, with its p-value. \code{\link{modesplit}} gives the cut at a threshold of
  one's own, \code{\link{modesplit_threshold}} the threshold of a level, and
  \code{\link{modesplit_modes}} the split into every mode. \code{\link{modesplit_many}} and
  its kin do the same for many samples on several threads; \code{\link{read_mda}} and
  \code{\link{write_mda}} read and write Mda array files.

  Every number comes from the C++ library that the package's MATLAB, Octave, Python and C++
  front ends share, and is the same there to the bit.
}
\details{
  The sample is sorted, and windows of the sorted values are tried in a fixed order (4, 8, 16,
  \dots values at the low end, then at the high end, the whole sample last). The spacings of
  each window get a least-squares fit that falls and then rises; the window passes when the
  Kolmogorov-Smirnov distance between the window and the sample rebuilt from the fitted
  spacings, times the square root of the window size, reaches the threshold. The first window
  that passes and holds at least \code{2 * minsize} values is cut at the peak of a
  rising-then-falling fit of observed over fitted spacings.
}
\examples{
x <- c(1:8, 20:27)
modesplit_test(x)
modesplit(x, 1)
m <- modesplit_modes(c(x, 40:47))
m
summary(m)
}
\keyword{package}
