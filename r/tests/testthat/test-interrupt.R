# A user interrupt (Ctrl-C) during a long call on threads: the call stops
# once the samples under way are done, and R gets the interrupt. Run in a
# child R process, which gets SIGINT as a terminal would send it.
test_that("an interrupt stops many samples and reaches R as an interrupt", {
  skip_on_os("windows")
  folder <- tempfile("interrupt")
  dir.create(folder)
  on.exit(unlink(folder, recursive = TRUE))
  started <- file.path(folder, "started")
  result <- file.path(folder, "result")
  writeLines(c(
    sprintf(".libPaths(%s)", deparse1(.libPaths())),
    "library(modesplit)",
    "set.seed(1)",
    # Long enough that it cannot end before the interrupt: minutes of work.
    "samples <- rep(list(runif(1e5)), 50000)",
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse1(started)),
    "answer <- tryCatch({ modesplit_many(samples, 1, workers = 2); 'finished' },",
    "                   interrupt = function(e) 'interrupted')",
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
  expect_true(wait_for(started))
  pid <- as.integer(readLines(started))
  Sys.sleep(0.5)
  tools::pskill(pid, tools::SIGINT)
  expect_true(wait_for(result))
  expect_identical(readLines(result), "interrupted")
})
