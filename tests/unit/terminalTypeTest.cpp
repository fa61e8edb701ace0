#include <gtest/gtest.h>

#include "console/terminalType.hpp"

// Types without an installed description are told by their names alone: a VT screen always, the
// cursor shape for the families that take it, and only for those.
TEST(TerminalType, UndescribedTypesTakeTheCursorShapeByTheirFamilysName) {
  const struct {
    const char* name;
    bool takesCursorShape;
  } cases[] = {
      {"xterm-tarnwick-undescribed", true},
      {"tmux-tarnwick-undescribed", true},
      {"screen.tarnwick-undescribed", true},
      {"vte-tarnwick-undescribed", true},
      {"linux-tarnwick-undescribed", true},
      {"xtermtarnwick-undescribed", false},
      {"screens-tarnwick-undescribed", false},
      {"tarnwick-undescribed-xterm", false},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    TerminalType type = terminalTypeOf(testCase.name);
    EXPECT_TRUE(type.showsScreen);
    EXPECT_EQ(type.takesCursorShape, testCase.takesCursorShape);
  }
}
