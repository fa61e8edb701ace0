/*
 * Checks that a reset clears the error number, and that a raised error carries its code and the
 * line of the call that raised it.
 */
#include <gtest/gtest.h>

#include "system/errorTrap.hpp"

TEST(ErrorTrap, NumberIsZeroBeforeTheFirstError) {
  resetErrorTrap();
  EXPECT_EQ(errorNumber(), 0);
}

#include "support/raisedError.hpp"
#include "system/text.hpp"

TEST(ErrorTrap, RaisedErrorsReachTheHandlerWithTheCallersPlace) {
  int line = 0;
  auto raised = raisedBy([&] {
    // The raising call stands one line below this one.
    line = __LINE__ + 1;
    raiseError(62);
  });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->code, 62);
  EXPECT_EQ(raised->place.offset, line);
  EXPECT_EQ(errorRaisedBy([] { oneCharacter(256); }), 5);
  EXPECT_EQ(errorRaisedBy([] { oneCharacter(0); }), 0);
}
