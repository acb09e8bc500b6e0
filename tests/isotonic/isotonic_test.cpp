#include "isotonic/isotonic.h"

#include <gtest/gtest.h>

TEST(Isotonic, Smoke) {
  double x[] = {1, 3, 2, 4}, fit[4], err[4];
  modesplit::isotonic(4, fit, err, x, nullptr);
  EXPECT_EQ(fit[1], 2.5);
}
