\name{modesplit_modes}
\alias{modesplit_modes}
\alias{print.modesplit_modes}
\alias{summary.modesplit_modes}
\alias{print.summary.modesplit_modes}
\alias{plot.modesplit_modes}
\alias{labels.modesplit_modes}
\title{Every Mode of a Sample}
\description{
  Splits a sample into all its modes: the test at a level, again on each side of every cut,
  until no part cuts.
}
\usage{
modesplit_modes(x, alpha = 0.05, null = c("uniform", "conservative"), minsize = 4,
                max_modes = NULL, na.rm = TRUE, ties = c("spread", "keep"))
\method{print}{modesplit_modes}(x, digits = getOption("digits"), \dots)
\method{summary}{modesplit_modes}(object, \dots)
\method{plot}{modesplit_modes}(x, breaks = "Sturges", main = NULL, xlab = x$data.name,
     col.cut = "red", \dots)
\method{labels}{modesplit_modes}(object, \dots)
}
\arguments{
  \item{x}{the sample, as for \code{\link{modesplit}}; for the methods, the result.}
  \item{alpha}{the level of every test.}
  \item{null}{as for \code{\link{modesplit_test}}.}
  \item{minsize}{4: the table of p-values holds no other.}
  \item{max_modes}{the most parts to make, at least 1; \code{NULL} for no limit. The most
    significant cut (the least p-value; of equal ones, the leftmost) is made first.}
  \item{na.rm}{\code{TRUE}: \code{NA} and \code{NaN} are left out of every test and get label
    0; \code{FALSE}: a sample with any is refused.}
  \item{ties}{\code{"spread"}: each part that holds ties is tested as its own values spread
    over their cells, with its own resolution, and cut between two of its distinct values, so
    that no run of equal values is parted; a sample without ties is split as under
    \code{"keep"}, to the bit. \code{"keep"}: the values as they are, with a warning when a cut
    parts values that hold ties.}
  \item{object}{the result.}
  \item{digits}{the significant digits of the cut points.}
  \item{breaks, main, xlab, \dots}{passed to \code{\link[graphics]{hist}}.}
  \item{col.cut}{the colour of the lines at the cuts.}
}
\details{
  The whole sample is tested at \code{alpha} as \code{\link{modesplit_test}} tests it; where it
  cuts, each side is tested again as a sample of its own (its own \eqn{n}, the same
  \code{alpha}), and so on. The first test is at \code{alpha}, so on a unimodal sample the
  chance of any cut is that of one test. A part of fewer than 8 values never cuts.
}
\value{
  An object of class \code{"modesplit_modes"}, a list of \code{cutpoints} (ascending; empty
  when the sample is not significantly far from unimodal), \code{labels} (the part of each
  value, in the sample's order: 1 to \eqn{K + 1} from left to right, 0 for \code{NA}; of the
  values equal to a cut point, the first in the sample's order go left, as many as
  \code{sizes} puts there), \code{p.values} (of each cut), \code{statistics} (of the part each
  cut split), \code{sizes} (the values in each part), \code{n} (the values used),
  \code{resolution} and \code{resolutions} (the cell width of the whole sample's spread ties,
  and of each part's own test; 0 where nothing was spread), \code{tied_cuts} (under
  \code{ties = "keep"}, the cuts of parts that hold ties), and the sample \code{x},
  \code{alpha}, \code{null}, \code{ties} and \code{data.name}. \code{labels()} gives the
  labels; \code{summary()} a table of the parts and one of the cuts; \code{plot()} a histogram
  with a line at each cut.
}
\seealso{\code{\link{modesplit_modes_many}}, \code{\link{modesplit_test}}.}
\examples{
x <- c(1:8, 20:27, 40:47)
m <- modesplit_modes(x)
m
labels(m)
summary(m)
plot(m)
split(x, labels(m))
}
