\name{modesplit_test}
\alias{modesplit_test}
\title{The Cut-Point Test of Unimodality at a Significance Level}
\description{
  Tests whether a one-dimensional sample is significantly far from unimodal and gives its
  p-value and, when the p-value is at most \code{alpha}, the cut point.
}
\usage{
modesplit_test(x, alpha = 0.05, null = c("uniform", "conservative"), minsize = 4,
               simulate = 0, seed = NULL, na.rm = TRUE, ties = c("spread", "keep"),
               workers = NULL)
}
\arguments{
  \item{x}{the sample, as for \code{\link{modesplit}}.}
  \item{alpha}{the significance level, above 0 and below 1.}
  \item{null}{the null distribution of the p-value: \code{"uniform"}, independent uniform
    values (the least favourable of the six smooth unimodal families measured), or
    \code{"conservative"}, the largest tail over the uniform and nine dense flat cores on a
    flat plateau, which holds those shapes to the level too. The names are matched exactly.}
  \item{minsize}{as for \code{\link{modesplit}}. The table of p-values is that of minsize 4
    only; another needs \code{simulate}.}
  \item{simulate}{0: the p-value from the null's table. \eqn{R > 0}: from \eqn{R} simulated
    samples of \eqn{n} uniform values, \eqn{(1 + \#\{S_r \ge S\}) / (1 + R)}; the uniform null
    only. There is then no threshold, and the cut is the statistic's own.}
  \item{seed}{the seed of the simulation: a whole number from 0 to \eqn{2^{53}} (\code{NULL}:
    0). The same seed gives the same p-value on any number of threads.}
  \item{na.rm}{\code{TRUE}: \code{NA} and \code{NaN} are left out and the other values tested.
    \code{FALSE}: a sample with any is refused.}
  \item{ties}{\code{"spread"}: a sample with tied values is tested as its values spread over
    their rounding cells, as \code{\link{modesplit_untie}} spreads them (the resolution is found
    from the data and given as \code{resolution}), so that rounded data are tested as the
    continuous values they were rounded from; a cut that falls inside a run of equal values
    moves to its nearer end, so that \code{x < cutpoint} and \code{x > cutpoint} are the two
    sides. A sample without ties is tested as it is, to the bit. \code{"keep"}: the values as
    they are, whose ties make the p-value too small, with a warning.}
  \item{workers}{the threads of a simulation (\code{NULL}: one per core). A simulation stops on a
    user interrupt between its replicates.}
}
\value{
  An object of class \code{"htest"}: \code{statistic} (\code{S}, the largest scaled distance
  over the windows that can cut; \code{NaN} when none can), \code{parameter} (\code{n}, the
  values tested), \code{p.value}, \code{estimate} (the cut point), \code{method},
  \code{data.name} and \code{alternative}; and beside them \code{cutpoint} (0 when not
  rejected), \code{threshold} (that of \code{alpha} at \code{n}, so that
  \code{modesplit(x, threshold)} gives \code{cutpoint}; \code{NaN} by simulation),
  \code{reject} (\code{p.value <= alpha}), \code{alpha}, \code{null}, \code{n}, \code{window}
  (the window that cut: \eqn{k} for the \eqn{k} smallest values, \eqn{-k} for the largest,
  \eqn{n} for all; 0 with no cut), \code{left_count} (the tested values left of the cut) and
  \code{resolution} (the cell width of the spread ties; 0 when nothing was spread) and
  \code{unchecked_n} (\code{TRUE} for more than \eqn{2^{24}} values, where the p-value's
  tables were not checked against fresh simulation and the p-value is likely too small; the
  test then warns).
}
\section{Ties}{
  The p-value assumes continuous values. Under \code{ties = "spread"} rounded samples of the
  smooth families are held to the level. Kept as they are, ties make it too small: on rounded
  normal samples the rate of \eqn{p \le 0.05} passed 0.10 once the sample had more than about
  1.3 values per distinct value at \eqn{n = 16}, 1.85 at 100, 6.6 at 1000 and 75 at
  \eqn{10^5}. With \code{ties = "keep"} a sample with more than
  \eqn{\max(1.25, 0.18 \sqrt{n})} values per distinct value, or whose cut parts tied values,
  gets a warning.
}
\seealso{
  \code{\link{modesplit_threshold}}, \code{\link{modesplit_modes}},
  \code{\link{modesplit_test_many}}, \code{\link{modesplit_untie}}.
}
\examples{
x <- c(1:8, 20:27)
r <- modesplit_test(x)
r
r$cutpoint                      # 14
modesplit(x, r$threshold)       # the same cut
modesplit_test(x, simulate = 2000, seed = 7)$p.value
}
