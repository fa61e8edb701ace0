#include <gtest/gtest.h>

#include "system/errorTrap.hpp"

TEST(ErrorTrap, NumberIsZeroBeforeTheFirstError) {
  resetErrorTrap();
  EXPECT_EQ(errorNumber(), 0);
}
