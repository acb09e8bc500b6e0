# A user interrupt (Ctrl-C) during a long call on threads: the call stops
# soon, once what is under way is done, and R gets the interrupt. Run in a
# child R process, which gets SIGINT as a terminal would send it.
interrupted_in_child <- function(setup, call) {
  folder <- tempfile("interrupt")
  dir.create(folder)
  on.exit(unlink(folder, recursive = TRUE))
  started <- file.path(folder, "started")
  result <- file.path(folder, "result")
  writeLines(c(
    sprintf(".libPaths(%s)", deparse1(.libPaths())),
    "library(modesplit)",
    "set.seed(1)",
    setup,
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse1(started)),
    sprintf("answer <- tryCatch({ %s; 'finished' }, interrupt = function(e) 'interrupted')", call),
    sprintf("writeLines(answer, %s)", deparse1(result))
  ), file.path(folder, "child.R"))
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(file.path(folder, "child.R"))),
          wait = FALSE, stdout = FALSE, stderr = FALSE)
  # Waits with a bound that only stops a hang, never a slow machine's run.
  wait_for <- function(file) {
    for (k in seq_len(1200)) {
      if (file.exists(file) && length(readLines(file, warn = FALSE))) return(TRUE)
      Sys.sleep(0.1)
    }
    FALSE
  }
  if (!wait_for(started)) return("never started")
  Sys.sleep(0.5)
  tools::pskill(as.integer(readLines(started)), tools::SIGINT)
  if (!wait_for(result)) return("never ended")
  readLines(result)
}

test_that("an interrupt stops many samples and reaches R as an interrupt", {
  skip_on_os("windows")
  # Minutes of work, which cannot end before the interrupt.
  expect_identical(interrupted_in_child("samples <- rep(list(runif(1e5)), 50000)",
                                        "modesplit_many(samples, 1, workers = 2)"),
                   "interrupted")
})

test_that("an interrupt stops a simulated p-value between its replicates", {
  skip_on_os("windows")
  expect_identical(interrupted_in_child("x <- runif(2000)",
                                        "modesplit_test(x, simulate = 1e8, workers = 2)"),
                   "interrupted")
})

test_that("an interrupt stops the simulations of many samples under way", {
  skip_on_os("windows")
  expect_identical(interrupted_in_child("x <- runif(2000)",
                                        "modesplit_test_many(list(x, x), simulate = 1e8, workers = 2)"),
                   "interrupted")
})
