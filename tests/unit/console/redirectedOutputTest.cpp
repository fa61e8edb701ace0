#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "console/redirectedOutput.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"
#include "support/capturedOutput.hpp"
#include "support/freshScreen.hpp"
#include "support/raisedError.hpp"

namespace {

using Position = std::pair<int, int>;

Position cursor() { return {textScreen().cursorRow, textScreen().cursorColumn}; }

// Standard output is the console: the writes act on the screen model.
class ConsoleOutputTest : public ::testing::Test {
 protected:
  FreshScreen freshScreen;
};

TEST_F(ConsoleOutputTest, BellsAreCountedForTheFrameWithoutWritingOrMovingTheCursor) {
  clearScreen();
  moveCursor(3, 4);
  printText("a");
  auto cellsBefore = textScreen().cells;
  soundBell();
  printText(std::string("\a"));
  EXPECT_EQ(textScreen().bellsSinceFrame, 2);
  EXPECT_EQ(textScreen().cells, cellsBefore);
  EXPECT_EQ(cursor(), Position(3, 5));
}

// Standard output redirected: the writes go out as bytes, captured.
class RedirectedOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startTerminal(-1, ConsoleSetup{});
    startRedirectedOutput();
    output.emplace();
  }
  void TearDown() override { output.reset(); }
  std::string written() {
    flushStandardOutput();
    return output->text();
  }
  FreshScreen freshScreen;
  std::optional<CapturedOutput> output;
};

TEST_F(RedirectedOutputTest, CodesGoOutUnchangedExceptLineEnds) {
  soundBell();
  printText("ab\ncd\r");
  writeText(std::string("\a\t\x0b\x0c\x1c\x1d\x1e\x1f\x00\xfe", 10));
  writeCharacter(13);
  writeCharacter('\t');
  printLine("e");
  lineEnd();
  EXPECT_EQ(written(),
            std::string("\aab\r\ncd\r\n\a\t\x0b\x0c\x1c\x1d\x1e\x1f\x00\xfe\r\n\te\r\n\r\n", 27));
  EXPECT_FALSE(textScreen().firstUseDone) << "the screen was not touched";
  EXPECT_TRUE(textScreen().cell(1, 1).foreign);
}

// A bell rings when it is sounded, not when the buffer is next written out.
TEST_F(RedirectedOutputTest, TheBellGoesOutAtOnceBehindWhatCameBefore) {
  printText("ab");
  soundBell();
  EXPECT_EQ(output->text(), "ab\a");
}

TEST_F(RedirectedOutputTest, TheFitCheckCountsTheColumnsWritten) {
  printText(std::string(70, 'a'));
  EXPECT_EQ(redirectedColumn(), 70);
  printText(std::string(10, 'b'));
  EXPECT_EQ(redirectedColumn(), 80);
  printText("c");
  EXPECT_EQ(redirectedColumn(), 1);
  printText(std::string(100, 'd'));
  EXPECT_EQ(redirectedColumn(), 100) << "no wrapping in a stream";
  printText("e");
  printText(" f");
  EXPECT_EQ(written(), std::string(70, 'a') + std::string(10, 'b') + "\r\nc\r\n" +
                           std::string(100, 'd') + "\r\ne f");
}

TEST_F(RedirectedOutputTest, ClearingAndPlacingStillActOnTheScreen) {
  clearScreen();
  moveCursor(4, 9);
  EXPECT_TRUE(textScreen().firstUseDone);
  EXPECT_FALSE(textScreen().cell(1, 1).foreign);
  EXPECT_EQ(cursor(), Position(4, 9));
  EXPECT_EQ(errorRaisedBy([] { moveCursor(26, 1); }), 5);
  printText("x");
  EXPECT_EQ(cursor(), Position(4, 9));
  EXPECT_EQ(written(), "x");
}

// A report written past the screen's writes (the fatal report) ends the stream's line only where
// it writes a line end; the fit check of the next text goes by that.
TEST_F(RedirectedOutputTest, DirectOutputRestartsTheFitCheckOnlyWithALineEnd) {
  struct Case {
    const char* what;
    std::string direct;
    std::string next;
    std::string expected;  // after the 75 characters written first
  };
  const Case cases[] = {
      {"a line end: a whole row fits", "report\r\n", std::string(80, 'b'),
       "report\r\n" + std::string(80, 'b')},
      {"no line end: the row is as full as before", "x", std::string(10, 'b'),
       "x\r\n" + std::string(10, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startRedirectedOutput();
    output.emplace();
    printText(std::string(75, 'a'));
    writeConsoleDirect(c.direct);
    printText(c.next);
    EXPECT_EQ(written(), std::string(75, 'a') + c.expected);
  }
}

}  // namespace
