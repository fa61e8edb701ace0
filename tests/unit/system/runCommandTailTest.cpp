/*
 * Checks the DOS command tail built for an interpreter, its length limit, and the argument taken
 * back out of it.
 */
#include <gtest/gtest.h>

#include "support/raisedError.hpp"
#include "system/runCommand.hpp"

namespace {

Text tailOf(const Text& command) {
  Text tail;
  EXPECT_EQ(errorRaisedBy([&] { tail = commandTail(command); }), 0);
  return tail;
}

}  // namespace

TEST(CommandTail, HoldsTheCountSwitchTextAndCarriageReturn) {
  struct Case {
    Text command;
    Text tail;
  };
  // The longest command that fits: "/C " adds 3 characters, and 124 + 3 = 127 is the count 0x7F.
  const Text longest(124, 'x');
  const Case cases[] = {
      {"", Text("\0\r", 2)},
      {"a", "\x04/C a\r"},
      {" dir  ", "\x09/C  dir  \r"},  // blanks at either end are handed over
      {"cd\\", "\x06/C cd\\\r"},
      {Text("\x82\0z", 3), Text("\x06/C \x82\0z\r", 8)},  // byte for byte
      {longest, "\x7F/C " + longest + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Text tail = tailOf(c.command);
    EXPECT_EQ(tail, c.tail);
    // The count leaves out itself and the carriage return: " dir  " has 6 characters, plus 3 makes
    // 9, in a tail of 11.
    EXPECT_EQ(static_cast<unsigned char>(tail[0]) + 2u, tail.size());
  }
}

TEST(CommandTail, RefusesMoreThan124Characters) {
  EXPECT_EQ(errorRaisedBy([] { commandTail(Text(125, 'x')); }), 5);
  EXPECT_EQ(errorRaisedBy([] { commandTail(Text(32767, 'x')); }), 5);
}

TEST(CommandTail, TheInterpretersArgumentLeavesOutCountAndCarriageReturn) {
  EXPECT_EQ(commandLineOf(tailOf("")), "");
  EXPECT_EQ(commandLineOf(tailOf(" echo hi ")), "/C  echo hi ");
}
