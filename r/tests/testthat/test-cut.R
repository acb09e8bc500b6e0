test_that("the cut of two groups is 14, and none at a higher threshold", {
  expect_identical(modesplit(two_groups, 1), 14)
  expect_identical(modesplit(two_groups, 1.5), 0)
  expect_identical(modesplit(as.integer(two_groups), 1), 14)
  expect_identical(modesplit(two_groups, 1, minsize = 9), 0)
})

test_that("NA and NaN are left out wherever they sit, to the bit", {
  for (x in seeded_samples(3)) {
    clean <- x[!is.na(x)]
    for (threshold in c(0, 0.8, 1.1)) {
      with_gaps <- append(clean, c(NA, NaN), after = length(clean) %/% 2)
      expect_true(same_bits(modesplit(with_gaps, threshold), modesplit(clean, threshold)))
    }
  }
})

test_that("a threshold that reads like a level warns and cuts as before", {
  x <- c(two_groups, 30)
  expect_warning(cut <- modesplit(x, 0.05), "modesplit_test\\(x, alpha = 0.05\\)")
  expect_identical(cut, suppressWarnings(modesplit_many(list(x), 0.05)))
  expect_warning(modesplit_many(list(x[1:10], x), 0.3), "samples of 10 uniform values")
  for (threshold in c(0, -1, 0.5, 1, NaN)) expect_no_warning(modesplit(x, threshold))
  # At n = 10 the threshold of level 0.5 is 1/sqrt(10): 0.4 cuts fewer.
  expect_no_warning(modesplit(x[1:10], 0.4))
  expect_warning(modesplit(x[1:10], 0.3), "samples of 10 uniform values")
})

test_that("arguments that are not a sample are refused with their name", {
  refusals <- list(
    list(quote(modesplit(matrix(1:4, 2), 1)), "x must be a vector, not an array of dimensions 2x2"),
    list(quote(modesplit(1i, 1)), "x must hold real numbers, not complex ones"),
    list(quote(modesplit("a", 1)), "x must be a numeric vector"),
    list(quote(modesplit(factor(1:3), 1)), "x must be a numeric vector"),
    list(quote(modesplit(1:3, "1")), "threshold must be a single real number"),
    list(quote(modesplit(1:3, c(1, 2))), "threshold must be a single real number"),
    list(quote(modesplit(1:3, 1, 0)), "minsize must be a whole number from 1"),
    list(quote(modesplit(1:3, 1, 2.5)), "minsize must be a whole number from 1"),
    list(quote(modesplit_many(1:3, 1)), "samples must be a numeric matrix"),
    list(quote(modesplit_many(list(1:3, "a"), 1)), "samples\\[\\[2\\]\\] must be a numeric vector"),
    list(quote(modesplit_many(list(1:3), 1, workers = 0)), "workers must be a whole number from 1")
  )
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]])
})

test_that("many samples give the one-by-one cuts to the bit, on any number of threads", {
  samples <- seeded_samples(5)
  set.seed(5)
  columns <- matrix(rnorm(60 * 9), 60)
  columns[3, 2] <- NA
  for (threshold in c(0, 0.9, 1.2)) {
    alone <- vapply(samples, modesplit, 0, threshold = threshold)
    by_column <- apply(columns, 2, modesplit, threshold = threshold)
    for (workers in c(1, 3)) {
      expect_true(same_bits(modesplit_many(samples, threshold, workers = workers), alone))
      expect_true(same_bits(modesplit_many(columns, threshold, workers = workers), by_column))
      expect_true(same_bits(modesplit_many(as.data.frame(columns), threshold, workers = workers),
                            by_column))
    }
  }
  expect_identical(modesplit_many(list(), 1), numeric(0))
})
