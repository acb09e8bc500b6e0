# The R functions of the package: each checks and converts its arguments,
# with a message that names the argument, and calls the C++ libraries
# (src/modesplit_r.cpp) for every number it gives back.

# --- Arguments ------------------------------------------------------------------

# The library counts values with an int.
.max_count <- .Machine$integer.max

.fail <- function(...) stop(..., call. = FALSE)

# A sample: a numeric or logical vector, as doubles (NA stays NA, a NaN
# the library leaves out). A matrix or array is refused: which of its values
# form the sample is the caller's choice.
.sample <- function(x, name = "x") {
  if (is.complex(x))
    .fail(name, " must hold real numbers, not complex ones")
  if (!(is.numeric(x) || is.logical(x)) || is.object(x) && !is.numeric(x))
    .fail(name, " must be a numeric vector, not ", .kind(x))
  if (!is.null(dim(x)) && length(dim(x)) > 1L)
    .fail(name, " must be a vector, not an array of dimensions ",
          paste(dim(x), collapse = "x"), ": pass m[, k] for column k, or as.vector(m) for ",
          "all its values as one sample")
  if (length(x) > .max_count)
    .fail(name, " has ", length(x), " values; at most ", .max_count, " are supported")
  x <- as.double(x)
  attributes(x) <- NULL
  x
}

.kind <- function(x) {
  if (is.null(x)) return("NULL")
  paste0("an object of class '", class(x)[1L], "'")
}

.is_number <- function(v) {
  (is.numeric(v) || is.logical(v) && !is.na(v)) && length(v) == 1L && !is.object(v)
}

.real <- function(v, name) {
  if (!.is_number(v)) .fail(name, " must be a single real number")
  as.double(v)
}

# A whole number in [low, high], as a double (a seed may pass R's int range).
.whole <- function(v, name, low, high) {
  if (!.is_number(v) || !is.finite(v) || v != round(v) || v < low || v > high)
    .fail(name, " must be a whole number from ", format(low, scientific = FALSE), " to ",
          format(high, scientific = FALSE), ", not ", deparse1(v))
  as.double(v)
}

.count <- function(v, name, low = 1) as.integer(.whole(v, name, low, .max_count))

.alpha <- function(alpha) {
  a <- .real(alpha, "alpha")
  if (!(a > 0 && a < 1)) .fail("alpha must be above 0 and below 1, not ", deparse1(alpha))
  a
}

.null <- function(null) {
  names <- .null_names()
  if (!is.character(null) || length(null) < 1L || anyNA(null))
    .fail("null must be one of ", .quoted(names))
  # The default, the whole vector of choices, is its first.
  if (identical(null, names)) return(names[1L])
  if (length(null) != 1L || !(null %in% names))
    .fail("null must be one of ", .quoted(names), ", not ", deparse1(null))
  null
}

# A choice among the names of a library table; the default, the whole vector
# of choices, is its first.
.choice <- function(value, names, what) {
  if (!is.character(value) || length(value) < 1L || anyNA(value))
    .fail(what, " must be one of ", .quoted(names))
  if (identical(value, names)) return(names[1L])
  if (length(value) != 1L || !(value %in% names))
    .fail(what, " must be one of ", .quoted(names), ", not ", deparse1(value))
  value
}

.ties <- function(ties) .choice(ties, .ties_names(), "ties")

.quoted <- function(names) {
  q <- paste0("'", names, "'")
  if (length(q) < 2L) return(q)
  paste(paste(q[-length(q)], collapse = ", "), "or", q[length(q)])
}

.flag <- function(v, name) {
  if (!is.logical(v) || length(v) != 1L || is.na(v)) .fail(name, " must be TRUE or FALSE")
  v
}

# NULL: one thread per core (0 tells the library so).
.workers <- function(workers) {
  if (is.null(workers)) return(0L)
  .count(workers, "workers")
}

# Many samples: the columns of a numeric matrix, or the items of a list (a
# data frame's columns among them), each as .sample converts x.
.samples <- function(samples) {
  if (is.matrix(samples) && (is.numeric(samples) || is.logical(samples))) {
    if (nrow(samples) > .max_count)
      .fail("each column of samples has ", nrow(samples), " values; at most ", .max_count,
            " are supported")
    storage.mode(samples) <- "double"
    return(lapply(seq_len(ncol(samples)), function(k) samples[, k]))
  }
  if (!is.list(samples))
    .fail("samples must be a numeric matrix (one sample per column) or a list of numeric ",
          "vectors, not ", .kind(samples))
  lapply(seq_along(samples), function(k) .sample(samples[[k]], sprintf("samples[[%d]]", k)))
}

# A threshold above 0 and below 0.5 that cuts more than half of all uniform
# samples of one of the lengths given reads like a significance level.
.warn_level_like <- function(threshold, lengths) {
  if (!isTRUE(threshold > 0 && threshold < 0.5)) return(invisible())
  for (n in unique(lengths)) {
    if (.reads_like_level(threshold, n)) {
      warning(sprintf(paste0("threshold %s cuts more than half of all samples of %d uniform ",
                             "values; for a significance level, use ",
                             "modesplit_test(x, alpha = %s)"),
                      format(threshold), n, format(threshold)), call. = FALSE)
      return(invisible())
    }
  }
}

# --- The cut at a threshold -----------------------------------------------------

modesplit <- function(x, threshold, minsize = 4) {
  x <- .sample(x)
  threshold <- .real(threshold, "threshold")
  minsize <- .count(minsize, "minsize")
  cut <- .cut(x, threshold, minsize)
  .warn_level_like(threshold, length(x))
  cut
}

modesplit_many <- function(samples, threshold, minsize = 4, workers = NULL) {
  samples <- .samples(samples)
  threshold <- .real(threshold, "threshold")
  minsize <- .count(minsize, "minsize")
  workers <- .workers(workers)
  cuts <- .cut_many(samples, threshold, minsize, workers)
  .warn_level_like(threshold, lengths(samples))
  cuts
}

# --- The test at a level --------------------------------------------------------

.level_options <- function(alpha, null, minsize, simulate, seed, na.rm, ties) {
  o <- list(alpha = .alpha(alpha), null = .null(null), minsize = .count(minsize, "minsize"),
            simulate = as.integer(.whole(simulate, "simulate", 0, .max_count)),
            seed = if (is.null(seed)) 0 else .whole(seed, "seed", 0, 2^53),
            na.rm = .flag(na.rm, "na.rm"), ties = .ties(ties))
  simulated <- .null_simulated()[match(o$null, .null_names())]
  if (o$simulate > 0L && !simulated)
    .fail("null = '", o$null, "' has no simulation: simulate draws uniform samples ",
          "(leave simulate at 0 for its table)")
  if (o$simulate == 0L && o$minsize != .default_minsize())
    .fail("minsize ", o$minsize, " needs simulate = R (R > 0 replicates): the table of ",
          "p-values is that of minsize ", .default_minsize(), " only")
  o
}

.nan_refused <- function(name) {
  .fail(name, " holds NA or NaN values, which na.rm = FALSE refuses (the default, ",
        "na.rm = TRUE, leaves them out)")
}

.level_tests <- function(samples, o, workers, threads) {
  .level_test_many(samples, o$alpha, o$null, o$minsize, o$simulate, o$seed, !o$na.rm, o$ties,
                   workers, threads)
}

modesplit_test <- function(x, alpha = 0.05, null = c("uniform", "conservative"), minsize = 4,
                           simulate = 0, seed = NULL, na.rm = TRUE, ties = c("spread", "keep"),
                           workers = NULL) {
  data.name <- deparse1(substitute(x))
  x <- .sample(x)
  o <- .level_options(alpha, null, minsize, simulate, seed, na.rm, ties)
  r <- .level_tests(list(x), o, 1L, .workers(workers))
  if (r$refused_nan) .nan_refused("x")
  if (r$warn_of_ties)
    warning(sprintf(paste0("%d distinct values among %d, kept as they are (ties = 'keep'): ",
                           "ties make the p-value too small (see ?modesplit_test)"),
                    r$distinct, r$n), call. = FALSE)
  if (r$unchecked_n)
    warning(sprintf(paste0("%d values: the p-value's table is checked up to %d values; above, ",
                           "the p-value is likely too small (see ?modesplit_test)"),
                    r$n, .checked_size()), call. = FALSE)
  source <- if (r$simulated) {
    sprintf("p-value by %d simulated uniform samples", o$simulate)
  } else {
    sprintf("p-value from the %s null's table", o$null)
  }
  structure(list(
    statistic = c(S = r$statistic),
    parameter = c(n = r$n),
    p.value = r$p.value,
    estimate = c(`cut point` = r$cutpoint),
    method = sprintf("Cut-point test of unimodality at level %s (%s)", format(o$alpha), source),
    data.name = data.name,
    alternative = "not unimodal (two modes or more)",
    cutpoint = r$cutpoint,
    threshold = r$threshold,
    reject = r$reject,
    alpha = o$alpha,
    null = o$null,
    n = r$n,
    window = r$window,
    left_count = r$left_count,
    resolution = r$resolution,
    unchecked_n = r$unchecked_n
  ), class = "htest")
}

modesplit_test_many <- function(samples, alpha = 0.05, null = c("uniform", "conservative"),
                                minsize = 4, simulate = 0, seed = NULL, na.rm = TRUE,
                                ties = c("spread", "keep"), workers = NULL) {
  samples <- .samples(samples)
  o <- .level_options(alpha, null, minsize, simulate, seed, na.rm, ties)
  # Each sample on one thread of its own: the p-values by simulation do not
  # depend on the number of threads.
  r <- .level_tests(samples, o, .workers(workers), 1L)
  refused <- which(r$refused_nan)
  if (length(refused)) .nan_refused(sprintf("samples[[%d]]", refused[1L]))
  tied <- which(r$warn_of_ties)
  if (length(tied))
    warning(sprintf(paste0("%d of the samples (the first: samples[[%d]]) have ties, kept as ",
                           "they are (ties = 'keep'), that make their p-values too small ",
                           "(see ?modesplit_test)"), length(tied), tied[1L]), call. = FALSE)
  unchecked <- which(r$unchecked_n)
  if (length(unchecked))
    warning(sprintf(paste0("%d of the samples (the first: samples[[%d]]) have more than %d ",
                           "values, where the p-value's table is unchecked and the p-value is ",
                           "likely too small (see ?modesplit_test)"),
                    length(unchecked), unchecked[1L], .checked_size()), call. = FALSE)
  data.frame(statistic = r$statistic, p.value = r$p.value, cutpoint = r$cutpoint,
             threshold = r$threshold, reject = r$reject, n = r$n, window = r$window,
             left_count = r$left_count, resolution = r$resolution, unchecked_n = r$unchecked_n)
}

modesplit_threshold <- function(n, alpha = 0.05, null = c("uniform", "conservative")) {
  null <- .null(null)
  if (!(is.numeric(n) && !is.object(n)) || anyNA(n) || any(n < 0 | n != round(n) |
                                                           n > .max_count))
    .fail("n must hold whole numbers from 0 to ", .max_count)
  if (!is.numeric(alpha) || anyNA(alpha) || any(!(alpha > 0 & alpha < 1)))
    .fail("alpha must hold levels above 0 and below 1")
  if (!length(n) || !length(alpha)) return(numeric(0))
  mapply(function(k, a) .threshold(as.integer(k), a, null), n, alpha, USE.NAMES = FALSE)
}

# --- Every mode -------------------------------------------------------------------

.modes_options <- function(alpha, null, minsize, max_modes, na.rm, ties) {
  o <- list(alpha = .alpha(alpha), null = .null(null), minsize = .count(minsize, "minsize"),
            max_modes = if (is.null(max_modes)) 0L else .count(max_modes, "max_modes"),
            na.rm = .flag(na.rm, "na.rm"), ties = .ties(ties))
  if (o$minsize != .default_minsize())
    .fail("minsize ", o$minsize, " has no p-values: the table is that of minsize ",
          .default_minsize(), " only (modesplit_test takes another with simulate = R)")
  o
}

.modes_object <- function(r, x, o, data.name) {
  structure(c(r, list(x = x, alpha = o$alpha, null = o$null, ties = o$ties,
                      data.name = data.name)),
            class = "modesplit_modes")
}

.warn_tied_cuts <- function(counts, name) {
  tied <- which(counts > 0L)
  if (length(tied))
    warning(sprintf(paste0("%d of the cuts%s part values that hold ties, kept as they are ",
                           "(ties = 'keep'): ties make their p-values too small"),
                    sum(counts), name(tied[1L])), call. = FALSE)
}

modesplit_modes <- function(x, alpha = 0.05, null = c("uniform", "conservative"), minsize = 4,
                            max_modes = NULL, na.rm = TRUE, ties = c("spread", "keep")) {
  data.name <- deparse1(substitute(x))
  x <- .sample(x)
  o <- .modes_options(alpha, null, minsize, max_modes, na.rm, ties)
  if (!o$na.rm && anyNA(x)) .nan_refused("x")
  r <- .modes_many(list(x), o$alpha, o$null, o$minsize, o$max_modes, o$ties, 1L)[[1L]]
  .warn_tied_cuts(r$tied_cuts, function(k) "")
  .modes_object(r, x, o, data.name)
}

modesplit_modes_many <- function(samples, alpha = 0.05, null = c("uniform", "conservative"),
                                 minsize = 4, max_modes = NULL, na.rm = TRUE,
                                 ties = c("spread", "keep"), workers = NULL) {
  data.name <- deparse1(substitute(samples))
  samples <- .samples(samples)
  o <- .modes_options(alpha, null, minsize, max_modes, na.rm, ties)
  if (!o$na.rm) {
    refused <- which(vapply(samples, anyNA, NA))
    if (length(refused)) .nan_refused(sprintf("samples[[%d]]", refused[1L]))
  }
  r <- .modes_many(samples, o$alpha, o$null, o$minsize, o$max_modes, o$ties, .workers(workers))
  .warn_tied_cuts(vapply(r, function(m) m$tied_cuts, 0L),
                  function(k) sprintf(" (the first in samples[[%d]])", k))
  lapply(seq_along(r), function(k) {
    .modes_object(r[[k]], samples[[k]], o, sprintf("%s[[%d]]", data.name, k))
  })
}

modesplit_untie <- function(x) {
  .untie(.sample(x))
}

labels.modesplit_modes <- function(object, ...) object$labels

print.modesplit_modes <- function(x, digits = getOption("digits"), ...) {
  k <- length(x$cutpoints)
  cat(sprintf("\n%d mode%s of %s (n = %d, level %s, %s null)\n", k + 1L,
              if (k) "s" else "", x$data.name, x$n, format(x$alpha), x$null))
  if (k) {
    cat("cut points:", format(x$cutpoints, digits = digits), "\n")
    cat("p-values:  ", format(x$p.values, digits = 3L), "\n")
  } else {
    cat("no cut: not significantly far from unimodal\n")
  }
  cat("sizes:     ", x$sizes, "\n\n")
  invisible(x)
}

summary.modesplit_modes <- function(object, ...) {
  k <- length(object$cutpoints)
  values <- split(object$x, factor(object$labels, levels = seq_len(k + 1L)))
  around <- function(f) vapply(values, function(v) if (length(v)) f(v) else NA_real_, 0)
  parts <- data.frame(size = object$sizes, min = around(min), median = around(stats::median),
                      max = around(max), row.names = paste("part", seq_len(k + 1L)))
  cuts <- data.frame(cutpoint = object$cutpoints, p.value = object$p.values,
                     statistic = object$statistics,
                     row.names = if (k) paste("cut", seq_len(k)) else character(0))
  structure(list(parts = parts, cuts = cuts, n = object$n, missing = length(object$x) - object$n,
                 alpha = object$alpha, null = object$null, data.name = object$data.name),
            class = "summary.modesplit_modes")
}

print.summary.modesplit_modes <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(sprintf("\nEvery mode of %s at level %s (%s null): %d part%s of %d values",
              x$data.name, format(x$alpha), x$null, nrow(x$parts),
              if (nrow(x$parts) > 1L) "s" else "", x$n))
  if (x$missing) cat(sprintf(" (%d NA or NaN left out)", x$missing))
  cat("\n\n")
  print(x$parts, digits = digits)
  if (nrow(x$cuts)) {
    cat("\nEach cut, with the p-value and the statistic of the test of the part it split:\n")
    print(x$cuts, digits = digits)
  }
  cat("\n")
  invisible(x)
}

plot.modesplit_modes <- function(x, breaks = "Sturges", main = NULL,
                                 xlab = x$data.name, col.cut = "red", ...) {
  values <- x$x[is.finite(x$x)]
  if (is.null(main))
    main <- sprintf("%s: %d mode%s at level %s", x$data.name, length(x$cutpoints) + 1L,
                    if (length(x$cutpoints)) "s" else "", format(x$alpha))
  h <- graphics::hist(values, breaks = breaks, main = main, xlab = xlab, ...)
  graphics::abline(v = x$cutpoints, col = col.cut, lwd = 2, lty = 2)
  invisible(h)
}

# --- Mda files ------------------------------------------------------------------

.path <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path) || !nzchar(path))
    .fail("path must be a single file name")
  enc2native(path.expand(path))
}

mda_info <- function(path) {
  .mda_info(.path(path))
}

read_mda <- function(path) {
  .read_mda(.path(path))
}

write_mda <- function(path, x, dtype = "float32") {
  path <- .path(path)
  types <- .mda_types()
  if (!is.character(dtype) || length(dtype) != 1L || !(dtype %in% types))
    .fail("dtype must be one of ", .quoted(types), ", not ", deparse1(dtype))
  if (is.complex(x))
    .fail("x must hold real numbers, not complex ones: an Mda file written from R holds ",
          "real values")
  if (!(is.numeric(x) || is.logical(x)) || is.object(x) && !is.numeric(x))
    .fail("x must be a numeric vector, matrix or array, not ", .kind(x))
  d <- if (is.null(dim(x))) length(x) else dim(x)
  if (any(d == 0L))
    .fail("x must have no size of 0 (dimensions ", paste(d, collapse = "x"), "): an Mda file ",
          "holds at least one element along each dimension")
  if (length(d) > .mda_max_dims())
    .fail("x has ", length(d), " dimensions; an Mda file holds at most ", .mda_max_dims())
  if (length(x) > .mda_max_elements())
    .fail("x has ", length(x), " elements; an Mda file holds at most ", .mda_max_elements(),
          " (2^27)")
  values <- as.double(x)
  .write_mda(path, values, as.integer(d), dtype)
  invisible(NULL)
}
