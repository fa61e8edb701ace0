#pragma once
#include <gtest/gtest.h>

#include <sys/types.h>
#include <termios.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/emulatedScreen.hpp"
#include "support/programSetup.hpp"
#include "support/spawnProcess.hpp"

// A program running in a pseudo-terminal of its own, as the controlling terminal of a new
// session, with standard input, output and error on it. Everything it writes goes into a libvterm
// screen; the answers the emulator gives (cursor position reports, device attributes) go back to
// the program. Output is taken in whenever the test waits. The program and everything it started
// are killed in the destructor, also when an assertion has failed. `shownBefore` is what the
// terminal took in before the program started (a title that a shell set, say).
class PtyProgram {
 public:
  explicit PtyProgram(const ProgramSetup& setup, int rows = 25, int columns = 80,
                      std::string_view shownBefore = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // The screen as it stands, after the output received so far. Rows and columns count from 1.
  std::string rowText(int row, bool trimTrailingBlanks = true) const {
    return emulated.rowText(row, trimTrailingBlanks);
  }
  // UTF-8; a blank for an empty cell
  std::string glyph(int row, int column) const { return emulated.glyph(row, column); }
  std::string screenText() const;  // every row, trimmed, with row numbers
  CursorState cursor() const { return emulated.cursor(); }
  int rows() const { return emulated.rows(); }
  int columns() const { return emulated.columns(); }

  // Every byte the program wrote to the terminal (kept up to 16 MiB, so that a runaway program
  // cannot exhaust the test's memory), and how many there were (for byte-rate checks).
  const std::string& output() const { return received; }
  std::size_t bytesReceived() const { return receivedCount; }
  int bells() const { return emulated.bells(); }
  // The window title, its stack, and the notifications that reached the terminal (see
  // EmulatedScreen).
  const std::string& title() const { return emulated.title(); }
  std::size_t titleStackDepth() const { return emulated.titleStackDepth(); }
  const std::vector<std::string>& otherCommands() const { return emulated.otherCommands(); }

  // Input to the program, as typed: raw bytes (see terminalKeys.hpp for named keys).
  void send(std::string_view bytes);
  void sendSignal(int number);
  // A new window size: the emulator follows, the kernel tells the program with SIGWINCH.
  void resize(int rows, int columns);
  // Bytes that another program writes to the terminal (a shell while the program is stopped):
  // they reach the emulator past the program.
  void writeToTerminal(std::string_view bytes);
  // The terminal goes away: its master side is closed, so that the program's reads report a
  // hang-up and its writes fail. Nothing more reaches the emulator.
  void hangUp();

  // Takes in the output that has arrived, answers the emulator's replies; waits for output at most
  // the given time first.
  void pump(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // Waits until the predicate holds on the screen; fails with the screen's text at the deadline,
  // when the program ends first, or when it has sat waiting for input for a while (then nothing
  // more comes until the test acts).
  ::testing::AssertionResult waitFor(const std::function<bool()>& predicate,
                                     const std::string& what,
                                     std::chrono::milliseconds deadline = generousDeadline);
  // Waits until the text stands somewhere on the screen.
  ::testing::AssertionResult waitForText(const std::string& text,
                                         std::chrono::milliseconds deadline = generousDeadline);
  // Waits for the program's end, taking in its last output; at the deadline, or once it has sat
  // waiting for input for a while, it is killed and the wait fails.
  ::testing::AssertionResult waitForExit(std::chrono::milliseconds deadline = generousDeadline);
  // Waits until the program and everything it started sit still, waiting for input; fails early
  // when it keeps a processor busy instead.
  ::testing::AssertionResult waitUntilWaitingForInput(
      std::chrono::milliseconds deadline = generousDeadline);

  bool hasEnded() const { return endStatus.has_value(); }
  ExitStatus exitStatus() const { return endStatus.value_or(ExitStatus{}); }
  pid_t pid() const { return childPid; }

  // The terminal's settings as they were before the start, and as they are now (after the end,
  // what the program left behind).
  const termios& settingsBeforeStart() const { return startSettings; }
  termios currentSettings() const;

 private:
  void checkEnd();
  void answerEmulator();
  ::testing::AssertionResult failure(const std::string& what) const;

  int master = -1;
  int slave = -1;
  pid_t childPid = -1;
  std::optional<ExitStatus> endStatus;
  EmulatedScreen emulated;
  termios startSettings{};
  std::string received;
  std::size_t receivedCount = 0;
};
