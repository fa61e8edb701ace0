#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <string>

#include "base/cp437.hpp"
#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "console/redirectedOutput.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"
#include "support/capturedOutput.hpp"
#include "support/emulatedScreen.hpp"
#include "support/freshScreen.hpp"

namespace {

// A terminal of the test's own: the renderer writes into a pipe (or a pseudo-terminal, where the
// size matters), and everything written is fed into a libvterm screen of the same size.
class TerminalProbe {
 public:
  TerminalProbe(int rows, int columns, bool pseudoTerminal = false, const TerminalType& type = {})
      : rows_(rows), columns_(columns), screen_(rows, columns) {
    // A pipe has no size: the terminal then counts as 80 x 25.
    if (pseudoTerminal || rows != 25 || columns != 80) {
      RawPty pty = openRawPty(rows, columns);
      readFd_ = pty.master;
      writeFd_ = pty.slave;
    } else {
      int fds[2];
      if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
      readFd_ = fds[0];
      writeFd_ = fds[1];
      fcntl(readFd_, F_SETFL, fcntl(readFd_, F_GETFL) | O_NONBLOCK);
    }
    startTerminal(writeFd_, consoleSetup(), type);
  }
  ~TerminalProbe() {
    startTerminal(-1, consoleSetup());
    close(readFd_);
    close(writeFd_);
  }
  TerminalProbe(const TerminalProbe&) = delete;
  TerminalProbe& operator=(const TerminalProbe&) = delete;

  // What the terminal received since the last call, fed into the emulated screen. A
  // pseudo-terminal hands bytes on with a delay: read until it has been quiet for a while.
  std::string take(int quietMilliseconds = 0) {
    return screen_.takeFrom(readFd_, quietMilliseconds);
  }

  // A frame drawn now, and the bytes it sent.
  std::string frame(int quietMilliseconds = 0) {
    renderFrame();
    return take(quietMilliseconds);
  }

  // Bytes that reach the emulated screen past the renderer: what stood there before the program.
  void feed(const std::string& bytes) { screen_.feed(bytes); }

  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(writeFd_, TIOCSWINSZ, &size);
    screen_.resize(rows, columns);
  }

  char32_t glyph(int row, int column) const { return screen_.code(row, column); }

  std::u32string text(int row, int column, int count) const {
    std::u32string result;
    for (int at = column; at < column + count; ++at) result += glyph(row, at);
    return result;
  }

  std::pair<int, int> cursor() const {
    CursorState cursor = screen_.cursor();
    return {cursor.row, cursor.column};
  }

  // Every cell that the program owns and the terminal can show holds the model's glyph, and the
  // cursor stands where the model says.
  void expectShowsModel() const {
    const TextScreen& model = textScreen();
    for (int row = 1; row <= std::min(rows_, 25); ++row) {
      for (int column = 1; column <= std::min(columns_, 80); ++column) {
        const ScreenCell& cell = model.cell(row, column);
        if (cell.foreign) continue;
        ASSERT_EQ(glyph(row, column), glyphOf(cell.code)) << "at " << row << "," << column;
      }
    }
    std::pair<int, int> expected{std::min<int>(model.cursorRow, rows_),
                                 std::min({static_cast<int>(model.cursorColumn), 80, columns_})};
    EXPECT_EQ(cursor(), expected);
    EXPECT_EQ(cursorVisible, model.cursorShown);
  }

 private:
  int rows_;
  int columns_;
  int readFd_ = -1;
  int writeFd_ = -1;
  EmulatedScreen screen_;

 public:
  const bool& cursorVisible = screen_.cursorVisible();
  const int& cursorShape = screen_.cursorShape();
};

// What the terminal showed before the program started: a letter and a number on every row.
std::string earlierContent(int rows) {
  std::string bytes;
  for (int row = 1; row <= rows; ++row) {
    bytes += "\033[" + std::to_string(row) + ";1H";
    bytes += "shell line " + std::to_string(row);
  }
  return bytes;
}

std::u32string asGlyphs(const std::string& ascii) {
  return std::u32string(ascii.begin(), ascii.end());
}

void printAt(int row, int column, const Text& text) {
  moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  printText(text);
}

// One place of the roving clock, as the main cycle prints it.
void clockPlace(int row, int column, const std::string& time) {
  clearScreen();
  moveCursor(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  printText(" Current time ");
  printLine(time);
  printText("                    Time For Scheduled Event ");
  printLine("13:30:00");
  printLine("                       Press F1 To Change Or Abort");
}

void startCleared() {
  startScreen(1, 1);
  clearScreen();
}

class RendererTest : public ::testing::Test {
 protected:
  FreshScreen freshScreen;
};

TEST_F(RendererTest, TheFirstFrameAfterAClearShowsTheModelOnly) {
  TerminalProbe probe(25, 80);
  probe.feed(earlierContent(25));
  startScreen(10, 1);
  EXPECT_EQ(probe.frame(), "") << "nothing before the first use";
  clearScreen();
  moveCursor(3, 70);
  writeText("wraps over the edge");
  printAt(25, 1, "last row");
  printAt(12, 30, "middle");
  probe.frame();
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(1, 1, 12), asGlyphs(std::string(12, ' ')));
  EXPECT_EQ(probe.text(4, 1, 8), U"the edge");
  EXPECT_FALSE(probe.cursorVisible);
}

TEST_F(RendererTest, FramesSendOnlyTheDifferences) {
  TerminalProbe probe(25, 80);
  startCleared();
  printAt(5, 10, "unchanged text");
  printAt(6, 10, "old text");
  probe.frame();

  EXPECT_EQ(probe.frame(), "") << "no change, no bytes";

  clearScreen();
  printAt(5, 10, "unchanged text");
  printAt(6, 10, "old text");
  EXPECT_EQ(probe.frame(), "") << "the same screen drawn again costs nothing";

  clearScreen();
  printAt(5, 10, "unchanged text");
  printAt(6, 10, "new text");
  std::string bytes = probe.frame();
  EXPECT_LE(bytes.size(), 16u) << "a jump, three letters and the cursor's way back";
  probe.expectShowsModel();

  clearScreen();
  bytes = probe.frame();
  EXPECT_LE(bytes.size(), 30u) << "two rows erased";
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(5, 1, 80), asGlyphs(std::string(80, ' ')));
}

TEST_F(RendererTest, ForeignContentIsLeftAloneAndMovedByTheRegionScroll) {
  TerminalProbe probe(25, 80);
  probe.feed(earlierContent(25));
  startScreen(25, 5);  // the cursor on the last row: the first use scrolls the region
  printText("mine");
  probe.frame();
  EXPECT_EQ(probe.text(1, 1, 12), U"shell line 2");
  EXPECT_EQ(probe.text(23, 1, 13), U"shell line 24");
  EXPECT_EQ(probe.text(24, 1, 12), U"    mine    ");
  EXPECT_EQ(probe.text(25, 1, 13), U"shell line 25") << "row 25 never scrolls";
  probe.expectShowsModel();

  for (int line = 0; line < 3; ++line) printLine("");
  probe.frame();
  EXPECT_EQ(probe.text(1, 1, 12), U"shell line 5");
  EXPECT_EQ(probe.text(20, 1, 13), U"shell line 24");
  EXPECT_EQ(probe.text(21, 1, 8), U"    mine");
  EXPECT_EQ(probe.text(25, 1, 13), U"shell line 25");
  probe.expectShowsModel();

  for (int line = 0; line < 30; ++line)
    printLine(std::string(1, static_cast<char>('a' + line % 26)));
  probe.frame();
  EXPECT_EQ(probe.text(1, 1, 2), U"h ") << "30 scrolls between two frames";
  EXPECT_EQ(probe.text(25, 1, 13), U"shell line 25");
  probe.expectShowsModel();
}

TEST_F(RendererTest, CursorJumpsLeaveOutTheDefaultsOfOne) {
  const struct {
    int row;
    int column;
    const char* jump;
  } cases[] = {
      {9, 1, "\033[9H"},
      {9, 40, "\033[9;40H"},
      {1, 40, "\033[1;40H"},
      {1, 1, "\033[H"},
  };
  TerminalProbe probe(25, 80);
  startCleared();
  char mark = 'a';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jump + 1);
    printAt(20, 20, Text(1, mark++));  // the cursor on another row and column
    probe.frame();
    printAt(c.row, c.column, "X");
    std::string bytes = probe.frame();
    EXPECT_NE(bytes.find(std::string(c.jump) + "X"), std::string::npos) << bytes;
    probe.expectShowsModel();
  }
}

// A terminal that does not say where a command left the cursor: the model's own cursor stands.
std::optional<CursorReport> noCursorReport() { return std::nullopt; }

// The program's row 2 drawn, then a command that writes `output` past the model, and the
// take-back after it.
void commandAfterRowTwo(TerminalProbe& probe, const std::string& output) {
  startCleared();
  printAt(2, 1, "before the command");
  probe.frame();
  probe.feed(output);
  leaveCursorWithTerminal(noCursorReport);
  forgetTerminalContent();
}

TEST_F(RendererTest, WhatACommandLeftIsNotPaintedOver) {
  TerminalProbe probe(25, 80);
  commandAfterRowTwo(probe, "\033[2;1Hcommand output\033[3;1H$ prompt");
  printAt(3, 40, "clock");
  probe.frame();
  EXPECT_EQ(probe.text(2, 1, 18), U"command outputmand");
  EXPECT_EQ(probe.text(3, 1, 8), U"$ prompt");
  EXPECT_EQ(probe.text(3, 40, 5), U"clock");
  clearScreen();
  probe.frame();
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(2, 1, 18), asGlyphs(std::string(18, ' ')));

  // Foreign cells between two of the program's on one row are passed over, never sent again.
  probe.feed("\033[4;1Hcommand output on row four");
  leaveCursorWithTerminal(noCursorReport);
  forgetTerminalContent();
  printAt(4, 5, "x");
  printAt(4, 8, "y");
  probe.frame();
  EXPECT_EQ(probe.text(4, 1, 12), U"commxndyoutp");
}

// After a command, until the model learns where it left the cursor, a frame (the hand-over to the
// next command's) leaves the cursor where the terminal has it.
TEST_F(RendererTest, AFrameLeavesTheCursorWhereACommandLeftIt) {
  TerminalProbe probe(25, 80);
  commandAfterRowTwo(probe, "\033[2;1Hcommand output\033[3;1H$ ");
  showCursor();
  probe.frame();
  EXPECT_EQ(probe.cursor(), (std::pair<int, int>(3, 3)));
  EXPECT_TRUE(probe.cursorVisible);
  EXPECT_EQ(probe.text(2, 1, 14), U"command output");
}

TEST_F(RendererTest, CodePageGlyphsAreSentAsUtf8) {
  TerminalProbe probe(25, 80);
  startCleared();
  std::string codes;
  for (int code : {0, 1, 3, 8, 27, 127, 128, 155, 176, 196, 201, 219, 224, 254, 255})
    codes += static_cast<char>(code);
  printAt(7, 5, codes);
  probe.frame();
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(7, 5, 15), U" ☺♥◘←⌂Ç¢░─╔█α■\u00A0");
}

TEST_F(RendererTest, TheCursorFollowsTheModelInShapeAndVisibility) {
  TerminalProbe probe(25, 80);
  startCleared();
  printAt(4, 10, "prompt? ");
  showCursor();
  renderFrame();  // shown at once, as a key wait asks, without waiting for the next frame
  probe.take();
  probe.expectShowsModel();
  EXPECT_TRUE(probe.cursorVisible);
  EXPECT_EQ(probe.cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);

  showCursor(CursorShape::insert);
  renderFrame();
  probe.take();
  EXPECT_TRUE(probe.cursorVisible);
  EXPECT_EQ(probe.cursorShape, VTERM_PROP_CURSORSHAPE_BLOCK);

  hideCursor();
  renderFrame();
  probe.take();
  EXPECT_FALSE(probe.cursorVisible);

  showCursor();
  printAt(9, 80, "x");  // the cursor waits behind the last column
  probe.frame();
  probe.expectShowsModel();
  EXPECT_FALSE(probe.cursorVisible);
  EXPECT_EQ(probe.cursor(), std::make_pair(9, 80));
}

TEST_F(RendererTest, TheEndShowsTheCursorInTheTerminalsShape) {
  TerminalProbe probe(25, 80);
  startScreen(1, 1);
  renderLastFrame();
  EXPECT_EQ(probe.take(), "") << "a screen never used is left alone";

  clearScreen();
  printAt(6, 3, "last words");
  renderLastFrame();
  std::string bytes = probe.take();
  EXPECT_NE(bytes.find("last words"), std::string::npos);
  std::string ending = "\033[0 q\033[?25h";
  ASSERT_GE(bytes.size(), ending.size());
  EXPECT_EQ(bytes.substr(bytes.size() - ending.size()), ending);
  EXPECT_TRUE(probe.cursorVisible);
  EXPECT_EQ(probe.cursor(), std::make_pair(6, 13));

  // Out of the terminal's foreground (a pipe has none), nothing at all.
  giveTerminalBack();
  EXPECT_EQ(probe.take(), "");
}

// The terminal given back from its foreground process group, as from a signal handler: the full
// scroll region with the cursor kept, the cursor visible in the default shape, and no other byte.
// In a child that makes the terminal its controlling one.
TEST_F(RendererTest, TheTerminalIsGivenBackFromItsForegroundWithThoseBytesAlone) {
  RawPty pty = openRawPty(25, 80);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setsid() < 0 || ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(2);
    startTerminal(pty.slave, ConsoleSetup{});
    giveTerminalBack();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.takeFrom(pty.master, 50), "\0337\033[r\0338\033[?25h\033[0 q");
  close(pty.master);
  close(pty.slave);
}

TEST_F(RendererTest, ATerminalThatTakesNoCursorShapeGetsNone) {
  TerminalProbe probe(25, 80, false, TerminalType{true, false, {}});
  startCleared();
  printAt(4, 10, "prompt? ");
  showCursor();
  renderFrame();
  showCursor(CursorShape::insert);
  renderFrame();
  printAt(6, 3, "last words");
  renderLastFrame();
  giveTerminalBack();
  std::string bytes = probe.take();
  EXPECT_EQ(bytes.find(" q"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("last words"), std::string::npos);
  EXPECT_TRUE(probe.cursorVisible);
}

// A type whose description has neither ech, el nor civis/cnorm (vt100 lacks ech and civis) gets
// none of their sequences: runs of blanks are written as blanks, and the cursor is never hidden.
TEST_F(RendererTest, ATerminalGetsOnlyTheErasuresAndCursorSequencesItsTypeHas) {
  TerminalType bare{true, false, {}, false, false, false};
  TerminalProbe probe(25, 80, false, bare);
  probe.feed(earlierContent(25));
  startCleared();
  printAt(3, 1, "left");
  printAt(3, 60, "right");
  showCursor();
  std::string bytes = probe.frame();
  probe.expectShowsModel();
  clearScreen();
  printAt(4, 2, "again");
  showCursor();
  bytes += probe.frame();
  probe.expectShowsModel();
  renderLastFrame();
  giveTerminalBack();
  bytes += probe.take();
  EXPECT_EQ(bytes.find("X"), std::string::npos) << "no ECH";
  EXPECT_EQ(bytes.find("\033[K"), std::string::npos) << "no EL";
  EXPECT_EQ(bytes.find("?25"), std::string::npos) << "no DECTCEM";
  EXPECT_EQ(probe.text(3, 5, 10), asGlyphs(std::string(10, ' ')));
}

TEST_F(RendererTest, ATerminalThatIsNotDrawnOnGetsNothing) {
  TerminalProbe probe(25, 80, false, TerminalType{false, false, "TERM=dumb: cannot"});
  startCleared();
  printAt(4, 10, "prompt? ");
  showCursor();
  renderFrame();
  printAt(5, 10, "more");
  // No frame is ever due there, so a paced wait sleeps its whole time instead of waking at once.
  EXPECT_FALSE(timeToFrameDue());
  renderFrameBeforeWait();  // as a wait for a key begins
  renderLastFrame();
  giveTerminalBack();
  EXPECT_EQ(probe.take(), "");
}

TEST_F(RendererTest, AfterDirectOutputFramesPaintNothing) {
  TerminalProbe probe(25, 80);
  startCleared();
  printAt(3, 3, "shown");
  probe.frame();
  noteDirectOutput();
  printAt(10, 10, "never shown");
  showCursor();
  EXPECT_EQ(probe.frame(), "");
  renderLastFrame();
  EXPECT_EQ(probe.take(), "\033[0 q\033[?25h");
}

// A report written past the model at the bottom: the terminal scrolled the whole screen for it,
// the model only its region. The last frame leaves it where the terminal put it, just above the
// cursor, where the shell goes on.
TEST_F(RendererTest, AReportAtTheBottomStaysJustAboveTheCursorThatTheShellTakes) {
  TerminalProbe probe(25, 80);
  CapturedOutput output;  // direct output goes to standard output, not to the probe
  startCleared();
  for (int row = 1; row <= 24; ++row) printAt(row, 1, "dialog line " + std::to_string(row));
  probe.frame();
  writeConsoleDirect("\r\nDisk full\r\n");
  probe.take();
  probe.feed(output.text());
  renderLastFrame();
  probe.take();
  EXPECT_EQ(probe.text(23, 1, 14), U"dialog line 24");
  EXPECT_EQ(probe.text(24, 1, 10), U"Disk full ");
  EXPECT_EQ(probe.cursor(), std::make_pair(25, 1));
  EXPECT_TRUE(probe.cursorVisible);
}

TEST_F(RendererTest, FramesComeAtMostSixtyTimesASecond) {
  TerminalProbe probe(25, 80);
  startCleared();
  printAt(1, 1, "first");  // the cap counts from the first frame with text
  probe.frame();
  printAt(2, 2, "soon");
  renderFrameIfDue();
  EXPECT_EQ(probe.take(), "") << "the last frame is too recent";
  usleep(20'000);
  renderFrameIfDue();
  probe.take();
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(2, 2, 4), U"soon");
}

// At the start the screen is cleared and the key drain rings its bells before the clock shows:
// those frames go out as they come and hold back neither each other nor the first frame with
// text, from which on the cap counts.
TEST_F(RendererTest, TheStartsFramesWithoutTextHoldNoFrameBack) {
  TerminalProbe probe(25, 80);
  probe.feed(earlierContent(25));
  startCleared();
  soundBell();
  renderFrameIfDue();
  std::string cleared = probe.take();
  EXPECT_EQ(std::count(cleared.begin(), cleared.end(), '\a'), 1);
  EXPECT_EQ(probe.text(1, 1, 5), U"     ") << "the clear went out with the bell";
  for (int key = 0; key < 3; ++key) {
    SCOPED_TRACE(key);
    clearScreen();
    soundBell();
    renderFrameIfDue();
    EXPECT_EQ(probe.take(), "\a") << "each bell as it rings";
  }
  printAt(10, 20, " Current time 12:00:00");
  renderFrameIfDue();
  probe.take();
  EXPECT_EQ(probe.text(10, 20, 13), U" Current time");
  printAt(11, 20, "later");
  renderFrameIfDue();
  EXPECT_EQ(probe.take(), "") << "the cap counts from the frame with text";
}

TEST_F(RendererTest, AFrameFallsDueAFrameIntervalAfterTheLastOnceTheModelChanged) {
  TerminalProbe probe(25, 80);
  startCleared();
  printAt(1, 1, "first");
  probe.frame();
  EXPECT_FALSE(timeToFrameDue()) << "nothing changed";
  printAt(2, 2, "soon");
  std::optional<std::chrono::nanoseconds> due = timeToFrameDue();
  ASSERT_TRUE(due);
  EXPECT_GT(due->count(), 0);
  EXPECT_LE(due->count(), 1'000'000'000 / 60);
  usleep(20'000);
  EXPECT_EQ(timeToFrameDue(), std::chrono::nanoseconds(0));
  renderFrameIfDue();
  EXPECT_FALSE(timeToFrameDue()) << "the frame showed the change";
}

TEST_F(RendererTest, WithoutATerminalNoFrameFallsDue) {
  startCleared();
  printAt(2, 2, "never drawn");
  EXPECT_FALSE(timeToFrameDue());
}

// Every bell counted since the last frame rings with the frame that is due, as many as typing can
// cause; a flood has the rest left out, and its bells come back at the budget's slow pace.
TEST_F(RendererTest, BellsRingWithTheFrameUpToTheirBudgetAndNeverHurryOne) {
  TerminalProbe probe(25, 80);
  startCleared();
  printAt(1, 1, "first");
  probe.frame();
  printAt(2, 2, "\a rung \a");
  soundBell();
  renderFrameIfDue();
  EXPECT_EQ(probe.take(), "") << "the bells wait for the frame that is due";
  usleep(20'000);
  renderFrameIfDue();
  std::string bytes = probe.take();
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 3);
  EXPECT_EQ(probe.text(2, 2, 6), U" rung ");
  soundBell();
  EXPECT_EQ(probe.frame(), "\a") << "a bell alone is a frame of its own";
  EXPECT_EQ(probe.frame(), "");

  // 4 of the burst of 16 are spent: a flood gets the other 12 at once, then hardly any.
  for (int bell = 0; bell < 1000; ++bell) soundBell();
  EXPECT_EQ(probe.frame(), std::string(12, '\a'));
  for (int bell = 0; bell < 1000; ++bell) soundBell();
  EXPECT_EQ(probe.frame(), "");
  usleep(250'000);  // about 2 bells' worth of the budget
  for (int bell = 0; bell < 1000; ++bell) soundBell();
  bytes = probe.frame();
  EXPECT_GE(bytes.size(), 1u);
  EXPECT_LE(bytes.size(), 3u);
  EXPECT_EQ(bytes, std::string(bytes.size(), '\a'));
}

// Frames that fall due wait while the byte budget is spent, whoever drew the frames that spent it.
TEST_F(RendererTest, FramesThatFallDueWaitWhileTheByteBudgetIsSpent) {
  TerminalProbe probe(25, 80);
  startCleared();
  std::size_t sent = 0;
  for (int frame = 0; frame < 25; ++frame) {
    for (int row = 1; row <= 25; ++row)
      printAt(row, 1, std::string(80, static_cast<char>('a' + frame % 2)));
    sent += probe.frame().size();
  }
  // 20 KB a second, beyond an allowance of a few KB.
  double owedSeconds = static_cast<double>(sent) / 20000;
  int wait = renderFrameBeforeWait();
  EXPECT_GT(wait, 1000 * (owedSeconds - 0.5));
  EXPECT_LE(wait, 1000 * owedSeconds);
  printAt(2, 2, "later");
  usleep(20'000);
  renderFrameIfDue();
  EXPECT_EQ(probe.take(), "");
  int later = renderFrameBeforeWait();
  EXPECT_GT(later, 0);
  EXPECT_LT(later, wait);
  EXPECT_EQ(probe.take(), "");
}

TEST_F(RendererTest, ASmallTerminalGetsWhatFits) {
  TerminalProbe probe(20, 60);
  probe.feed(earlierContent(20));
  startCleared();
  for (int row = 1; row <= 25; ++row)
    printAt(row, 1, std::string(80, static_cast<char>('A' + row - 1)));
  moveCursor(25, 70);
  probe.frame();
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(20, 1, 60), asGlyphs(std::string(60, 'T')));

  // The region scroll on a short terminal brings up rows that it never showed.
  moveCursor(24, 1);
  lineEnd();
  lineEnd();
  probe.frame();
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(18, 1, 60), asGlyphs(std::string(60, 'T')));
  EXPECT_EQ(probe.text(20, 1, 60), asGlyphs(std::string(60, 'V')));
}

TEST_F(RendererTest, AWideTerminalKeepsWhatLiesRightOfTheScreen) {
  TerminalProbe probe(25, 100);
  probe.feed("\033[3;81Hright side text\033[4;1Hleft");
  startCleared();
  printAt(4, 30, "x");
  probe.frame();
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(3, 81, 15), U"right side text");
  EXPECT_EQ(probe.text(4, 1, 4), U"    ");
}

// A client that reflowed its rows for a smaller size joins them again when it grows: the resize
// erases the whole terminal, right of the screen's 80 columns too, before the repaint.
TEST_F(RendererTest, AResizeErasesTheWholeTerminalBeforeTheRepaint) {
  TerminalProbe probe(25, 80, true);
  startCleared();
  printAt(5, 1, "kept by the model");
  probe.frame(50);
  probe.resize(30, 120);
  probe.feed("\033[5;81Hrejoined rows of the old size");
  noteTerminalResized();
  std::string bytes = probe.frame(50);
  EXPECT_NE(bytes.find("\033[2J"), std::string::npos);
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(5, 1, 17), U"kept by the model");
  EXPECT_EQ(probe.text(5, 81, 20), asGlyphs(std::string(20, ' ')));
  EXPECT_EQ(probe.frame(50), "") << "the next frame erases nothing";
}

// What a command left on the terminal is not the program's to erase: a resize while it stands
// there repaints only the program's own cells, and erases the whole terminal again once the
// program has cleared the screen.
std::optional<CursorReport> cursorBelowTheOutput() { return CursorReport{11, 1}; }

TEST_F(RendererTest, AResizeErasesNothingThatACommandLeftUntilTheNextClear) {
  TerminalProbe probe(25, 80, true);
  startCleared();
  printAt(5, 1, "the program's row");
  probe.frame(50);
  // A command runs: it writes on the terminal past the model, and the model takes over the
  // cursor below its output.
  probe.feed("\033[10;1Hwhat the command left\r\n");
  leaveCursorWithTerminal(cursorBelowTheOutput);
  forgetTerminalContent();
  printText("after");
  probe.resize(30, 100);
  noteTerminalResized();
  std::string bytes = probe.frame(50);
  EXPECT_EQ(bytes.find("\033[2J"), std::string::npos) << "no erase of the whole terminal";
  EXPECT_EQ(probe.text(10, 1, 21), U"what the command left");
  EXPECT_EQ(probe.text(11, 1, 5), U"after");

  clearScreen();
  probe.frame(50);
  probe.resize(25, 80);
  noteTerminalResized();
  EXPECT_NE(probe.frame(50).find("\033[2J"), std::string::npos) << "after the clear";
  probe.expectShowsModel();
}

TEST_F(RendererTest, AResizeRedrawsWhatTheProgramWrote) {
  TerminalProbe probe(24, 80, true);
  startCleared();
  printAt(24, 1, "row 24");
  printAt(25, 1, "row 25");
  probe.frame(50);
  probe.expectShowsModel();

  probe.resize(25, 80);
  probe.feed("\033[10;1Hredraw me");  // a terminal that lost its contents on the resize
  noteTerminalResized();
  probe.frame(50);
  EXPECT_EQ(terminal().rows, 25);
  probe.expectShowsModel();
  EXPECT_EQ(probe.text(25, 1, 6), U"row 25");
  EXPECT_EQ(probe.text(10, 1, 9), asGlyphs(std::string(9, ' ')));
}

// The resize signal is looked at when a frame is drawn.
TEST_F(RendererTest, AResizeSignalIsTakenByTheNextFrame) {
  struct sigaction previous {};
  sigaction(SIGWINCH, nullptr, &previous);
  installSignalHandlers();
  TerminalProbe probe(20, 80, true);
  startCleared();
  printAt(22, 1, "row 22");
  probe.frame(50);
  probe.resize(25, 80);
  raise(SIGWINCH);
  probe.frame(50);
  sigaction(SIGWINCH, &previous, nullptr);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
  for (int signal : signalsWithRole(SignalRole::endThenRaise)) std::signal(signal, SIG_DFL);
  EXPECT_EQ(probe.text(22, 1, 6), U"row 22");
}

TEST_F(RendererTest, ARovingClockFrameStaysSmall) {
  TerminalProbe probe(25, 80);
  startScreen(1, 1);
  clockPlace(1, 5, "12:00:00");
  probe.frame();
  // Between two frames the clock passes thousands of places: each frame meets a place far from
  // the one before, with a new time now and then.
  std::mt19937 random(7);
  std::size_t total = 0;
  std::size_t largest = 0;
  constexpr int frames = 200;
  for (int frameNumber = 0; frameNumber < frames; ++frameNumber) {
    int row = 1 + static_cast<int>(random() % 20);
    int column = 5 + static_cast<int>(random() % 56);
    int second = frameNumber / 60;
    clockPlace(row, column, "12:00:0" + std::to_string(second));
    std::string bytes = probe.frame();
    total += bytes.size();
    largest = std::max(largest, bytes.size());
    probe.expectShowsModel();
    if (HasFatalFailure()) return;
  }
  RecordProperty("averageFrameBytes", static_cast<int>(total / frames));
  RecordProperty("largestFrameBytes", static_cast<int>(largest));
  EXPECT_LE(total / frames, 300u);
  EXPECT_LE(largest, 400u);
}

}  // namespace
