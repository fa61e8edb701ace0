#pragma once
#include <array>
#include <csignal>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/inputLine.hpp"
#include "console/keyboard.hpp"
#include "console/textScreen.hpp"
#include "support/capturedOutput.hpp"
#include "support/keyboardOnPty.hpp"

// The screen's cursor as it stood while line input waited for a key.
struct CursorAtWait {
  int row;
  int column;
  bool shown;
  CursorShape shape;
};

// Keys for line input in tests, typed on the terminal that the keyboard reads. Keys come in
// bursts: at each wait for a key the next burst is typed, and the keys of a burst wait together,
// as keys typed together do. Keys of an earlier burst that still wait are taken first, so a burst
// typed at a wait may join them. The break key (NUL NUL) arrives as a SIGINT, which the program's
// handlers turn into the key. A test that gives too few keys waits for ever.
struct LineInputFeed {
  LineInputFeed();
  ~LineInputFeed();
  LineInputFeed(const LineInputFeed&) = delete;
  LineInputFeed& operator=(const LineInputFeed&) = delete;

  // Each key typed on its own, after the keys already given.
  void press(const std::vector<KeyCode>& keys);
  void type(const std::string& characters);
  // Keys that wait together.
  void burst(const std::vector<KeyCode>& keys);

  // For inputLine: types the next burst on the terminal (master side `master`).
  static void beforeKeyWait();

  int master = -1;
  int slave = -1;
  std::string terminalOutput;  // what the program wrote to the terminal, drained at each wait
  std::vector<CursorAtWait> waits;
};

KeyCode extendedKey(int scanCode);
KeyCode controlKey(int code);

// The characters of a screen row, as codes.
std::string screenRow(int row);

// The screen's cursor now.
CursorAtWait screenCursor();

#include <gtest/gtest.h>

#include "console/terminal.hpp"

// A blank screen with the cursor at (1, 1), standard input and output on the console (unless a
// test says otherwise), the keyboard on a pseudo-terminal, standard output captured, and the
// keys of `keys`.
class LineInputTest : public KeyboardOnPty {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Standard output so far.
  const std::string& output();

  // What the program has written to the terminal so far.
  const std::string& terminalShown();

  // Which of the standard streams are the console, for the rest of the test.
  void useConsole(bool input, bool output);

  // Redirected standard input that holds these bytes and then ends.
  void redirectInput(const std::string& bytes);

  // The program's signal handlers, so that a SIGINT is the break key, for the rest of the test.
  void catchBreaks();

  // The renderer's frames reach the terminal, so that the bells that ring with them show there.
  static void framesToOutput();

  LineInputFeed keys;
  std::optional<CapturedOutput> captured;
  std::string outputSoFar;
  int savedInput = -1;  // the test process's standard input while input is redirected
  bool breaksCaught = false;
  std::array<int, 8> caughtSignals = {SIGINT,  SIGWINCH, SIGTERM, SIGHUP,
                                      SIGQUIT, SIGCONT,  SIGPIPE, SIGXFSZ};
  std::array<struct sigaction, 8> savedActions{};
};
