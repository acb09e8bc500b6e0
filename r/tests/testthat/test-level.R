test_that("the test of two groups prints as R's tests print, with its cut of 14", {
  r <- modesplit_test(two_groups)
  expect_s3_class(r, "htest")
  expect_identical(r$cutpoint, 14)
  expect_identical(unname(r$estimate), 14)
  expect_identical(unname(r$statistic), 1.25)
  expect_true(r$reject && r$p.value <= 0.05)
  expect_identical(r$data.name, "two_groups")
  out <- capture.output(print(r))
  expect_true(any(grepl("^cut point", out)) && any(grepl("^ +14 *$", out)))
  expect_true(any(grepl("alternative hypothesis: not unimodal", out)))
})

test_that("the test rejects exactly when p <= alpha, and cuts where modesplit cuts at its threshold", {
  # With the ties kept: a spread sample's cut moves to the end of its run.
  for (null in c("uniform", "conservative")) {
    for (x in seeded_samples(11)) {
      for (alpha in c(0.01, 0.05, 0.2)) {
        r <- suppressWarnings(modesplit_test(x, alpha, null, ties = "keep"))
        n <- sum(!is.na(x))
        expect_identical(r$n, n)
        expect_true(same_bits(r$threshold, modesplit_threshold(n, alpha, null)))
        expect_identical(r$reject, isTRUE(r$p.value <= alpha))
        expect_true(same_bits(r$cutpoint, suppressWarnings(modesplit(x, r$threshold))))
        expect_true(r$reject || r$cutpoint == 0)
      }
    }
  }
})

test_that("NA: left out by default, refused with na.rm = FALSE", {
  r <- modesplit_test(c(two_groups, NA, NaN))
  expect_identical(r$n, 16L)
  expect_identical(r$cutpoint, 14)
  expect_error(modesplit_test(c(two_groups, NA), na.rm = FALSE), "na.rm = FALSE refuses")
  expect_error(modesplit_test_many(list(two_groups, c(1, NaN)), na.rm = FALSE),
               "samples\\[\\[2\\]\\] holds NA")
  expect_identical(modesplit_test(two_groups, na.rm = FALSE)$cutpoint, 14)
})

test_that("a simulated p-value depends on the seed alone", {
  a <- modesplit_test(two_groups, simulate = 500, seed = 7, workers = 1)
  b <- modesplit_test(two_groups, simulate = 500, seed = 7, workers = 3)
  expect_true(same_bits(a$p.value, b$p.value))
  expect_identical(a$cutpoint, 14)
  expect_true(is.nan(a$threshold))
  expect_match(a$method, "500 simulated uniform samples")
  expect_identical(modesplit_test(two_groups, minsize = 3, simulate = 200, seed = 1)$n, 16L)
})

test_that("options outside their range are refused with their name", {
  refusals <- list(
    list(quote(modesplit_test(two_groups, 0)), "alpha must be above 0 and below 1"),
    list(quote(modesplit_test(two_groups, 1)), "alpha must be above 0 and below 1"),
    list(quote(modesplit_test(two_groups, null = "Uniform")), "null must be one of 'uniform' or 'conservative'"),
    list(quote(modesplit_test(two_groups, null = "conservative", simulate = 10)), "has no simulation"),
    list(quote(modesplit_test(two_groups, minsize = 3)), "needs simulate = R"),
    list(quote(modesplit_test(two_groups, simulate = -1)), "simulate must be a whole number"),
    list(quote(modesplit_test(two_groups, simulate = 10, seed = -1)), "seed must be a whole number"),
    list(quote(modesplit_test(two_groups, na.rm = NA)), "na.rm must be TRUE or FALSE"),
    list(quote(modesplit_threshold(-1)), "n must hold whole numbers"),
    list(quote(modesplit_threshold(10, 1.5)), "alpha must hold levels"),
    list(quote(modesplit_threshold(10, 0.05, "normal")), "null must be one of")
  )
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]])
})

test_that("the threshold: Inf below 8 values, never lower for the conservative null", {
  expect_identical(modesplit_threshold(7), Inf)
  n <- c(8, 16, 30, 100, 1000, 10^4)
  u <- modesplit_threshold(n, 0.05)
  expect_true(all(modesplit_threshold(n, 0.05, "conservative") >= u))
  expect_identical(modesplit_threshold(n, c(0.05, 0.01))[2], modesplit_threshold(16, 0.01))
  expect_identical(round(modesplit_threshold(1000, 0.05), 2), 1.23)
})

test_that("ties are spread by default; kept, many ties warn", {
  x <- rep(1:4, 10)
  expect_no_warning(r <- modesplit_test(x))
  expect_identical(r$resolution, 1)
  expect_warning(k <- modesplit_test(x, ties = "keep"), "4 distinct values among 40, kept as they are")
  expect_identical(k$resolution, 0)
  expect_identical(k$p.value, suppressWarnings(modesplit_test_many(list(x), ties = "keep"))$p.value)
  expect_warning(modesplit_test_many(list(two_groups, x), ties = "keep"),
                 "1 of the samples \\(the first: samples\\[\\[2\\]\\]\\)")
  expect_error(modesplit_test(x, ties = "jitter"), "ties must be one of 'spread' or 'keep'")
  # A sample without ties is tested as it is, to the bit, either way.
  expect_true(same_bits(modesplit_test(two_groups)$p.value, modesplit_test(two_groups, ties = "keep")$p.value))
})

test_that("the spread is modesplit_untie's, and a spread cut lies between distinct values", {
  set.seed(2)
  x <- round(c(rnorm(300), rnorm(200, 5)), 1)
  y <- modesplit_untie(x)
  expect_equal(attr(y, "resolution"), 0.1)
  expect_true(all(abs(y - x) <= 0.05 + 1e-12))
  expect_identical(modesplit_untie(sample(x))[order(sample(1))], modesplit_untie(x)[order(sample(1))])
  r <- modesplit_test(x)
  expect_true(r$reject)
  expect_false(r$cutpoint %in% x)
  expect_true(same_bits(unname(r$statistic), unname(modesplit_test(as.vector(y), ties = "keep")$statistic)))
  expect_identical(as.vector(modesplit_untie(two_groups)), as.double(two_groups))
})

test_that("many samples give the one-by-one tests to the bit", {
  samples <- seeded_samples(6)
  for (options in list(list(), list(null = "conservative", alpha = 0.2),
                       list(simulate = 99, seed = 3))) {
    alone <- lapply(samples, function(x) suppressWarnings(do.call(modesplit_test, c(list(x), options))))
    for (workers in c(1, 3)) {
      many <- suppressWarnings(do.call(modesplit_test_many, c(list(samples, workers = workers), options)))
      for (field in names(many))
        expect_true(same_bits(many[[field]], unname(vapply(alone, function(r) r[[field]], many[[field]][1]))),
                    label = field)
    }
  }
})

test_that("more values than the tables were checked at are warned of", {
  skip_if_not(Sys.getenv("MODESPLIT_LONG_TESTS") == "1",
              "2^24 values, some 10 s and 1 GB: set MODESPLIT_LONG_TESTS=1")
  checked <- seq(0, 1, length.out = 2^24)
  beyond <- c(checked, 0.5)
  expect_warning(r <- modesplit_test(beyond), "16777217 values: the p-value's table is checked")
  expect_true(r$unchecked_n)
  expect_warning(m <- modesplit_test_many(list(c(1:8, 20:27), beyond)),
                 "the first: samples\\[\\[2\\]\\]\\) have more than 16777216")
  expect_identical(m$unchecked_n, c(FALSE, TRUE))
  expect_false(expect_silent(modesplit_test(checked))$unchecked_n)
})
