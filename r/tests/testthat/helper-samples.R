# Samples of many kinds, seeded: one mode, two groups, heavy ties, all equal,
# signed zeros, wide magnitudes, and ordinary values among NA, NaN and
# infinities.
seeded_samples <- function(seed, count = 28) {
  set.seed(seed)
  kinds <- list(
    function(n) rnorm(n),
    function(n) rnorm(n) + sample(c(0, 6), n, TRUE),
    function(n) as.double(sample(0:4, n, TRUE)),
    function(n) rep(2.5, n),
    function(n) sample(c(0, -0, 1, -1), n, TRUE),
    function(n) sample(c(1, -1), n, TRUE) * 10^runif(n, -300, 300),
    function(n) ifelse(runif(n) < 0.15, sample(c(NA, NaN, Inf, -Inf, 0, -0), n, TRUE), rnorm(n))
  )
  lapply(seq_len(count), function(k) kinds[[(k - 1) %% length(kinds) + 1]](sample(0:300, 1)))
}

same_bits <- function(a, b) identical(a, b, num.eq = FALSE)

two_groups <- c(1:8, 20:27)
