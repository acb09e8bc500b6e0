\name{modesplit_untie}
\alias{modesplit_untie}
\title{A Sample with its Ties Spread over their Rounding Cells}
\description{
  What \code{\link{modesplit_test}} and \code{\link{modesplit_modes}} do to a sample with ties
  by default (\code{ties = "spread"}), for \code{\link{modesplit}}, which takes the values as
  they are: \code{modesplit(modesplit_untie(x), t)} cuts a rounded sample as the continuous
  values it was rounded from would be cut.
}
\usage{
modesplit_untie(x)
}
\arguments{
  \item{x}{the sample, as for \code{\link{modesplit}}.}
}
\details{
  The resolution is found from the values: the step of the lattice their distinct values lie
  on (0.01 for values rounded to two decimals, 1 for counts), or, for values on no lattice,
  the smallest gap between two of them. Each value then moves to a point of its cell, the
  step's width about it (no further than halfway to an adjacent value), drawn from a density
  that is linear across the cell and follows the counts of the cells beside it. The draws are
  seeded from the values themselves: the same values, in any order, give the same result, in
  every front end and on every platform. The order of distinct values is kept.
}
\value{
  The values, in \code{x}'s order, as doubles: \code{x} itself when it holds no ties or a
  single distinct value; \code{NA}, \code{NaN} and infinities stay as they are. Of a run of
  equal values the first in \code{x}'s order takes the least spread value. The attribute
  \code{"resolution"} is the cell width used, 0 when nothing was spread.
}
\seealso{\code{\link{modesplit_test}}.}
\examples{
set.seed(1)
x <- round(rnorm(1000), 1)
y <- modesplit_untie(x)
attr(y, "resolution")          # 0.1
all(abs(y - x) <= 0.05 + 1e-12)
cut <- modesplit(y, modesplit_threshold(1000, 0.05))
left <- x[y < cut]; right <- x[y > cut]
}
