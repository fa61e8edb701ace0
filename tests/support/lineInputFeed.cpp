#include "support/lineInputFeed.hpp"

#include <unistd.h>
#include <stdexcept>

#include "console/inputLine.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"

namespace {

LineInputFeed* feed = nullptr;

CursorAtWait screenCursor() {
  const TextScreen& screen = textScreen();
  return CursorAtWait{screen.cursorRow, screen.cursorColumn, screen.cursorShown,
                      screen.cursorShape};
}
std::deque<std::deque<KeyCode>> bursts;
bool burstBegun = false;

KeyCode feedWaitKey() {
  while (!bursts.empty() && bursts.front().empty()) bursts.pop_front();
  if (bursts.empty())
    throw std::runtime_error("line input waits for a key that the test never gives");
  feed->waits.push_back(screenCursor());
  KeyCode key = bursts.front().front();
  bursts.front().pop_front();
  burstBegun = true;
  return key;
}

KeyCode feedTakeWaitingKey() {
  if (!burstBegun || bursts.empty() || bursts.front().empty()) return {};
  KeyCode key = bursts.front().front();
  bursts.front().pop_front();
  return key;
}

KeyCode feedReadInputKey() {
  if (feed->bytes.empty()) return {};
  KeyCode key(1, feed->bytes.front());
  feed->bytes.erase(0, 1);
  return key;
}

void feedDiscardTypeAhead() {
  ++feed->discarded;
  feed->cursorAtDiscard = screenCursor();
  bursts.clear();
}

}  // namespace

LineInputFeed::LineInputFeed() {
  feed = this;
  bursts.clear();
  burstBegun = false;
}

LineInputFeed::~LineInputFeed() {
  bursts.clear();
  feed = nullptr;
}

void LineInputFeed::press(const std::vector<KeyCode>& keys) {
  for (const KeyCode& key : keys) bursts.push_back({key});
}

void LineInputFeed::type(const std::string& characters) {
  for (char c : characters) bursts.push_back({KeyCode(1, c)});
}

void LineInputFeed::burst(const std::vector<KeyCode>& keys) {
  bursts.emplace_back(keys.begin(), keys.end());
}

LineKeys LineInputFeed::lineKeys() const {
  return LineKeys{feedWaitKey, feedTakeWaitingKey, feedReadInputKey, feedDiscardTypeAhead};
}

KeyCode extendedKey(int scanCode) { return KeyCode{'\0', static_cast<char>(scanCode)}; }
KeyCode controlKey(int code) { return KeyCode(1, static_cast<char>(code)); }

std::string screenRow(int row) {
  const TextScreen& screen = textScreen();
  std::string text;
  for (int column = 1; column <= screen.screenColumns; ++column) {
    text += static_cast<char>(screen.cell(row, column).code);
  }
  return text;
}

#include "base/errorTrap.hpp"

void LineInputTest::SetUp() {
  useConsole(true, true);
  startScreen(1, 1);
  clearScreen();
  captured.emplace();
}

void LineInputTest::TearDown() {
  captured.reset();
  useConsole(false, false);
  startErrorTrap();
}

const std::string& LineInputTest::output() {
  flushStandardOutput();
  outputSoFar = captured->text();
  return outputSoFar;
}

void LineInputTest::useConsole(bool input, bool output) {
  startTerminal(-1, ConsoleSetup{input, output});
}

void LineInputTest::framesToOutput() {
  startTerminal(STDOUT_FILENO, ConsoleSetup{true, true});
  startRenderer();
}
