library(testthat)
library(modesplit)

test_check("modesplit")
