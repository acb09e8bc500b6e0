three_groups <- c(1:8, 20:27, 40:47)

test_that("three groups give three modes, with their labels", {
  m <- modesplit_modes(three_groups)
  expect_s3_class(m, "modesplit_modes")
  expect_identical(m$cutpoints, c(14, 33.5))
  expect_identical(m$sizes, c(8L, 8L, 8L))
  expect_identical(labels(m), rep(1:3, each = 8))
  expect_length(modesplit_modes(three_groups, max_modes = 2)$cutpoints, 1)
  expect_identical(labels(modesplit_modes(c(3, NA, 1))), c(1L, 0L, 1L))
  expect_length(modesplit_modes(as.double(1:16))$cutpoints, 0)
  expect_error(modesplit_modes(three_groups, minsize = 3), "has no p-values")
  expect_error(modesplit_modes(c(three_groups, NA), na.rm = FALSE), "na.rm = FALSE refuses")
})

test_that("the first cut is the test's, and each part's labels hold its size", {
  for (x in seeded_samples(8)) {
    m <- modesplit_modes(x)
    r <- suppressWarnings(modesplit_test(x))
    if (r$reject) expect_true(r$cutpoint %in% m$cutpoints) else expect_length(m$cutpoints, 0)
    expect_identical(tabulate(labels(m), length(m$sizes)), m$sizes)
    expect_identical(sum(labels(m) == 0L), sum(is.na(x)))
  }
})

test_that("ties: spread parts are whole runs; kept, a tied cut warns", {
  x <- rep(c(1:6, 20:25), each = 5)
  m <- modesplit_modes(x)
  expect_false(any(m$cutpoints %in% x))
  expect_identical(m$resolution, 1)
  expect_warning(modesplit_modes(rep(1:5, 20), ties = "keep"), "kept as they are")
  expect_warning(modesplit_modes_many(list(two_groups, rep(1:5, 20)), ties = "keep"),
                 "the first in samples\\[\\[2\\]\\]")
})

test_that("print, summary and plot show the parts and the cuts", {
  m <- modesplit_modes(three_groups)
  expect_output(print(m), "3 modes of three_groups \\(n = 24, level 0.05, uniform null\\)")
  expect_output(print(m), "cut points: 14.0 33.5")
  s <- summary(m)
  expect_identical(s$parts$size, c(8L, 8L, 8L))
  expect_identical(s$parts$max, c(8, 27, 47))
  expect_identical(s$cuts$cutpoint, c(14, 33.5))
  expect_output(print(s), "Every mode of three_groups")
  expect_output(print(modesplit_modes(as.double(1:16))), "no cut")
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  h <- plot(m)
  grDevices::dev.off()
  unlink(file)
  expect_s3_class(h, "histogram")
})

test_that("many samples give the one-by-one modes to the bit", {
  samples <- seeded_samples(9)
  alone <- lapply(samples, modesplit_modes, null = "conservative")
  for (workers in c(1, 3)) {
    many <- modesplit_modes_many(samples, null = "conservative", workers = workers)
    for (k in seq_along(samples))
      for (field in c("cutpoints", "labels", "p.values", "statistics", "sizes", "n"))
        expect_true(same_bits(many[[k]][[field]], alone[[k]][[field]]))
  }
})
