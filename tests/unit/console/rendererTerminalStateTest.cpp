// What the renderer must not take for granted about the terminal: that nothing lies right of the
// screen, and that the attributes in force are the plain ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/keyboard.hpp"
#include "console/redirectedOutput.hpp"
#include "console/renderer.hpp"
#include "console/textScreen.hpp"
#include "support/freshScreen.hpp"
#include "support/renderedTerminal.hpp"

namespace {

void printAt(int row, int column, const Text& text) {
  moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  printText(text);
}

std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

}  // namespace

TEST(RendererOnTheTerminal, TheBlankTailOfARowIsErasedUpToTheScreensEdgeOnly) {
  FreshScreen fresh;
  for (int columns : {80, 100}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    RenderedTerminal terminal(25, columns);
    terminal.feed("\033[3;81Hright of the screen\033[4;81Hmore of it");
    startScreen(1, 1);
    startRenderer();
    clearScreen();
    printAt(3, 1, "a row of text that reaches column 42 ....");
    printAt(4, 30, "another");
    printAt(4, 80, "|");  // the screen's last column, which an erase must reach too
    renderFrame();
    terminal.take();

    clearScreen();
    printAt(3, 1, "short");
    renderFrame();
    terminal.take();
    EXPECT_EQ(terminal.text(3, 1, 80), "short" + blanks(75));
    EXPECT_EQ(terminal.text(4, 1, 80), blanks(80));
    if (columns > 80) {
      EXPECT_EQ(terminal.text(3, 81, 19), "right of the screen");
      EXPECT_EQ(terminal.text(4, 81, 10), "more of it");
    }
  }
}

TEST(RendererOnTheTerminal, WhatItDrawsIsPlainWhateverAttributesWereLeftOn) {
  FreshScreen fresh;
  struct Case {
    const char* title;
    bool afterACommand;
  };
  for (Case c : {Case{"by the shell before the start", false}, Case{"by a command", true}}) {
    SCOPED_TRACE(c.title);
    RenderedTerminal terminal(25, 80);
    startScreen(1, 1);
    startRenderer();
    if (c.afterACommand) {
      clearScreen();
      printAt(2, 1, "before the command");
      renderFrame();
      terminal.take();
    }
    terminal.feed("\033[1;7;31;42mleft on");
    if (c.afterACommand) {
      leaveCursorWithTerminal(askCursorPosition);  // as after a command
      forgetTerminalContent();
    }
    clearScreen();
    printAt(5, 10, "drawn");
    renderFrame();
    terminal.take();
    ASSERT_EQ(terminal.text(5, 10, 5), "drawn");
    for (int column = 10; column < 15; ++column)
      EXPECT_TRUE(terminal.plainCell(5, column)) << column;
    EXPECT_EQ(terminal.text(2, 1, 18), blanks(18));
  }
}

TEST(RendererOnTheTerminal, AfterARegionScrollEveryRowIsKnownForWhatItShows) {
  FreshScreen fresh;
  // Rows that differ in their last two columns, with letters before them or nothing.
  for (bool lettersBefore : {true, false}) {
    SCOPED_TRACE(lettersBefore ? "full rows" : "the last two columns only");
    RenderedTerminal terminal(25, 80);
    startScreen(1, 1);
    startRenderer();
    auto rowText = [&](int row) {
      char filler = lettersBefore ? static_cast<char>('a' + row % 26) : ' ';
      return std::string(78, filler) + std::to_string(100 + row).substr(1);
    };
    auto drawRows = [&] {
      clearScreen();
      for (int row = 1; row <= 25; ++row) {
        moveCursor(static_cast<std::int16_t>(row), 1);
        writeText(rowText(row));
      }
      renderFrame();
      terminal.take();
    };
    auto scroll = [&](int lines) {
      moveCursor(24, 1);
      for (int line = 0; line < lines; ++line) lineEnd();
      renderFrame();
      terminal.take();
    };
    for (int scrolls : {1, 3}) {
      SCOPED_TRACE(std::to_string(scrolls) + " scrolls");
      drawRows();
      scroll(scrolls);
      ASSERT_EQ(terminal.text(1, 1, 80), rowText(1 + scrolls));
      // The last row that the scroll moved text into, its last column blanked.
      int lowest = 24 - scrolls;
      moveCursor(static_cast<std::int16_t>(lowest), 80);
      writeText(" ");
      renderFrame();
      terminal.take();
      EXPECT_EQ(terminal.text(lowest, 1, 80), rowText(24).substr(0, 79) + " ");
      // A blank screen: every cell that the scroll moved text into must be erased.
      clearScreen();
      renderFrame();
      terminal.take();
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.text(row, 1, 80), blanks(80)) << row;
      // The rows as they were before a scroll: each is painted where the scroll moved another.
      drawRows();
      scroll(scrolls);
      drawRows();
      for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.text(row, 1, 80), rowText(row)) << row;
    }
  }
}
