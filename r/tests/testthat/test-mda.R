test_that("arrays come back with their dimensions, in every encoding", {
  path <- tempfile(fileext = ".mda")
  on.exit(unlink(path))
  a <- array(c(-3.75, 0, 1, 2.5, 70000, -1, 255, 3), c(2, 2, 2))
  expected <- list(complex = a, float32 = a, int32 = trunc(a),
                   int16 = array(c(-3, 0, 1, 2, 4464, -1, 255, 3), dim(a)),
                   uint16 = array(c(65533, 0, 1, 2, 4464, 65535, 255, 3), dim(a)),
                   byte = array(c(253, 0, 1, 2, 112, 255, 255, 3), dim(a)))
  for (dtype in names(expected)) {
    write_mda(path, a, dtype)
    expect_identical(mda_info(path), list(type = dtype, dim = c(2L, 2L, 2L)))
    expect_identical(read_mda(path), expected[[dtype]], label = dtype)
  }
  write_mda(path, c(1.5, 2, 3))
  expect_identical(read_mda(path), matrix(c(1.5, 2, 3), 3, 1))
  write_mda(path, 0.1)
  expect_identical(read_mda(path), matrix(0.100000001490116119384765625, 1, 1))
})

test_that("files and arrays that cannot be read or written are refused with the reason", {
  path <- tempfile(fileext = ".mda")
  on.exit(unlink(path))
  write_mda(path, matrix(1:6, 2), "int32")
  bytes <- readBin(path, "raw", 100)
  writeBin(bytes[seq_len(length(bytes) - 4)], path)
  expect_error(read_mda(path), "ends before its last element \\(sizes 2x3\\)")
  writeBin(raw(0), path)
  expect_error(read_mda(path), "has a dimension count outside 1 to 50")
  expect_error(read_mda(file.path(tempdir(), "no such file.mda")), "cannot be opened")
  expect_error(read_mda(tempdir()), "a directory")
  expect_error(mda_info(tempdir()), "a directory")
  refusals <- list(
    list(quote(write_mda(path, 1:3, "float64")), "dtype must be one of 'complex'"),
    list(quote(write_mda(path, 1i)), "not complex ones"),
    list(quote(write_mda(path, "a")), "x must be a numeric vector, matrix or array"),
    list(quote(write_mda(path, matrix(0, 0, 2))), "no size of 0"),
    list(quote(write_mda(c("a", "b"), 1)), "path must be a single file name"),
    list(quote(write_mda(file.path(tempdir(), "no", "such", "folder.mda"), 1)), "cannot be opened")
  )
  for (r in refusals) expect_error(eval(r[[1]]), r[[2]])
})
