test_that("the package is compiled as the library is, without fused multiply-adds", {
  expect_identical(modesplit:::.multiply_add(1 + 2^-30, 1 - 2^-30, -1), 0)
})
