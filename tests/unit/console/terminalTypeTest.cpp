#include <gtest/gtest.h>

#include <string>

#include "console/terminalType.hpp"
#include "support/scopedVariable.hpp"
#include "support/terminfoFolder.hpp"

// Types without an installed description are told by their names alone: a VT screen always, the
// cursor shape for the families that take it, and only for those.
TEST(TerminalType, UndescribedTypesTakeTheCursorShapeByTheirFamilysName) {
  const struct {
    const char* name;
    bool takesCursorShape;
  } cases[] = {
      {"xterm-tarnwick-undescribed", true},    {"tmux-tarnwick-undescribed", true},
      {"screen.tarnwick-undescribed", true},   {"vte-tarnwick-undescribed", true},
      {"linux-tarnwick-undescribed", false},   {"xtermtarnwick-undescribed", false},
      {"screens-tarnwick-undescribed", false}, {"tarnwick-undescribed-xterm", false},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    TerminalType type = terminalTypeOf(testCase.name);
    EXPECT_TRUE(type.showsScreen);
    EXPECT_EQ(type.takesCursorShape, testCase.takesCursorShape);
    EXPECT_TRUE(type.erasesCharacters && type.erasesToLineEnd && type.hidesCursor)
        << "a VT/xterm terminal";
  }
}

// An installed description tells which optional sequences the type has: vt100 has no ech and no
// civis, tmux and screen no ech, the Linux console both but no cursor shape.
TEST(TerminalType, DescribedTypesTakeOnlyTheSequencesTheirDescriptionHas) {
  const struct {
    const char* name;
    bool takesCursorShape;
    bool erasesCharacters;
    bool hidesCursor;
  } cases[] = {
      {"vt100", false, false, false},       {"linux", false, true, true},
      {"xterm-256color", true, true, true}, {"screen", true, false, true},
      {"tmux-256color", true, false, true},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    TerminalType type = terminalTypeOf(testCase.name);
    EXPECT_TRUE(type.showsScreen);
    EXPECT_TRUE(type.erasesToLineEnd);
    EXPECT_EQ(type.takesCursorShape, testCase.takesCursorShape);
    EXPECT_EQ(type.erasesCharacters, testCase.erasesCharacters);
    EXPECT_EQ(type.hidesCursor, testCase.hidesCursor);
  }
}

// Each type is judged by its own description: one read before leaves nothing behind for a type
// that has none.
TEST(TerminalType, ATypeWithoutADescriptionIsNotJudgedByTheOneBefore) {
  TerminfoFolder types;
  ScopedVariable terminfo("TERMINFO", types.path);
  const struct {
    const char* name;
    bool showsScreen;
    bool takesCursorShape;
  } sequence[] = {
      {"tarnwick-hardcopy", false, false},
      {"tarnwick-undescribed", true, false},
      {"tarnwick-shaped", true, true},
      {"tarnwick-undescribed", true, false},
  };
  for (const auto& step : sequence) {
    SCOPED_TRACE(step.name);
    TerminalType type = terminalTypeOf(step.name);
    EXPECT_EQ(type.showsScreen, step.showsScreen);
    EXPECT_EQ(type.takesCursorShape, step.takesCursorShape);
  }
}
