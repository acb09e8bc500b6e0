\name{read_mda}
\alias{read_mda}
\alias{write_mda}
\alias{mda_info}
\title{Mda Array Files}
\description{
  Read and write Mda files, the multi-dimensional arrays of the package's C++ library, with
  their dimensions, exactly as the library and the other front ends read and write them.
}
\usage{
read_mda(path)
write_mda(path, x, dtype = "float32")
mda_info(path)
}
\arguments{
  \item{path}{the file.}
  \item{x}{a numeric (or logical) vector, matrix or array, with no dimension of size 0 and at
    most \eqn{2^{27}} elements. A vector of \eqn{n} values is written as \eqn{n \times 1}.}
  \item{dtype}{the encoding: \code{"complex"}, \code{"byte"}, \code{"float32"},
    \code{"int16"}, \code{"int32"} or \code{"uint16"}. \code{"float32"} and \code{"complex"}
    round each value to the nearest float32 (\code{"complex"} writes a zero imaginary part);
    the integer types truncate toward zero to int32 (\code{NA}, \code{NaN} and values outside
    int32 give \eqn{-2^{31}}) and keep the low 16 or 8 bits.}
}
\details{
  The file is written whole or not at all: the bytes go to a new file in the same folder,
  which takes the place of \code{path} once it is complete; a failed write leaves the old file
  as it was. Nothing is printed. A file that cannot be opened, is not a regular file (a
  directory, a FIFO, which is not waited on), has a malformed header, holds more than
  \eqn{2^{27}} elements or is shorter than its header says is refused with an error naming the
  path and the reason, before any memory is taken for its elements.
}
\value{
  \code{read_mda}: the elements as doubles (the real parts of complex ones), in an array of the
  header's dimensions (at least two). \code{write_mda}: \code{NULL}, invisibly.
  \code{mda_info}: a list of \code{type} (the encoding's name) and \code{dim} (the header's
  dimensions).
}
\examples{
path <- tempfile(fileext = ".mda")
write_mda(path, matrix(1:6, 2), dtype = "int16")
mda_info(path)
read_mda(path)
unlink(path)
}
