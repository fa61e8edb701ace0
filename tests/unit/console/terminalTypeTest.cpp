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

// The title and its stack go to the families known to have both, described or not, and to any
// type that tmux runs; a status line in the description (tsl) is no title.
TEST(TerminalType, OnlyTheXtermFamilyVteAndTmuxTakeTheTitleStack) {
  TerminfoFolder types;
  ScopedVariable terminfo("TERMINFO", types.path);
  const struct {
    const char* name;
    TerminalClient client;
    bool takesTitleStack;
  } cases[] = {
      {"xterm", TerminalClient::none, true},
      {"xterm-256color", TerminalClient::none, true},
      {"vte-256color", TerminalClient::none, true},  // no description here: by its name
      {"tmux-256color", TerminalClient::none, true},
      {"tmux-256color", TerminalClient::tmux, true},
      {"screen", TerminalClient::tmux, true},  // tmux's own default type
      {"screen-256color", TerminalClient::screen, false},
      {"screen", TerminalClient::none, false},
      {"rxvt-unicode", TerminalClient::none, false},
      {"linux", TerminalClient::none, false},
      {"vt100", TerminalClient::none, false},
      {"tarnwick-undescribed", TerminalClient::none, false},
      {"xtermish", TerminalClient::none, false},
      {"dumb", TerminalClient::none, false},  // cannot show the screen at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.client == TerminalClient::tmux     ? " in tmux"
                                        : c.client == TerminalClient::screen ? " in screen"
                                                                             : ""));
    TerminalType type = terminalTypeOf(c.name, c.client);
    EXPECT_EQ(type.takesTitleStack, c.takesTitleStack);
    EXPECT_EQ(type.client, c.client);
  }
}

// tmux and GNU screen are told by their variables, each with a type of its own family: a TMUX or
// STY left over in the environment of a terminal that is neither (an xterm started from inside
// tmux) is no client.
TEST(TerminalType, TmuxAndScreenAreToldByTheirVariableAndTheirTypesFamily) {
  const struct {
    const char* term;
    const char* tmux;
    const char* sty;
    TerminalClient client;
  } cases[] = {
      {"tmux-256color", "/tmp/tmux-1000/default,123,0", nullptr, TerminalClient::tmux},
      {"screen", "/tmp/tmux-1000/default,123,0", nullptr, TerminalClient::tmux},
      {"screen.xterm-256color", "/tmp/tmux-1000/default,1,0", nullptr, TerminalClient::tmux},
      {"screen", nullptr, "4242.pts-1.host", TerminalClient::screen},
      {"screen-256color", "", "4242.pts-1.host", TerminalClient::screen},
      {"screen", "/tmp/tmux-1000/default,1,0", "4242.pts-1.host", TerminalClient::tmux},
      {"tmux-256color", nullptr, "4242.pts-1.host", TerminalClient::none},
      {"xterm-256color", "/tmp/tmux-1000/default,1,0", "4242.pts-1.host", TerminalClient::none},
      {"screen", "", "", TerminalClient::none},
      {"screen", nullptr, nullptr, TerminalClient::none},
      {nullptr, "/tmp/tmux-1000/default,1,0", "4242.pts-1.host", TerminalClient::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(no TERM)") + ", TMUX " +
                 (c.tmux ? c.tmux : "unset") + ", STY " + (c.sty ? c.sty : "unset"));
    EXPECT_EQ(terminalClientOf(c.term, c.tmux, c.sty), c.client);
  }
}
