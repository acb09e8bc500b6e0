#include "modesplit/modesplit.h"

#include <gtest/gtest.h>

TEST(Modesplit, Smoke) {
  double x[] = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27}, cut = -1;
  EXPECT_EQ(modesplit::modesplit(16, &cut, x, 1.0), 1);
  EXPECT_EQ(cut, 14);
}
