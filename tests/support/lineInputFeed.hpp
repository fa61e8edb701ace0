#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/inputLine.hpp"
#include "console/keyboard.hpp"
#include "console/textScreen.hpp"
#include "support/capturedOutput.hpp"

// The screen's cursor as it stood while line input waited for a key.
struct CursorAtWait {
  int row;
  int column;
  bool shown;
  CursorShape shape;
};

// Keys for line input in tests, in place of the keyboard. Keys come in bursts: waitKey takes the
// first key of the next burst, takeWaitingKey only keys of the burst already begun, as keys that
// were typed together wait together. Redirected input takes its bytes from `bytes`.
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

  // The keys for inputLine.
  LineKeys lineKeys() const;

  std::string bytes;
  int discarded = 0;  // calls of discardTypeAhead
  std::optional<CursorAtWait> cursorAtDiscard;
  std::vector<CursorAtWait> waits;
};

KeyCode extendedKey(int scanCode);
KeyCode controlKey(int code);

// The characters of a screen row, as codes.
std::string screenRow(int row);

#include <gtest/gtest.h>

#include "console/terminal.hpp"

// A blank screen with the cursor at (1, 1), standard input and output on the console (unless a
// test says otherwise), standard output captured, and the keys of `keys`.
class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Standard output so far.
  const std::string& output();

  // Which of the standard streams are the console, for the rest of the test.
  static void useConsole(bool input, bool output);

  // The renderer's frames go to standard output as well, as they would to the terminal, so that
  // the bells that ring with them show there.
  static void framesToOutput();

  LineInputFeed keys;
  std::optional<CapturedOutput> captured;
  std::string outputSoFar;
};
