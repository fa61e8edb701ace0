/*
 * Feeds scripted keys and bytes to the line input in place of a keyboard. Constructing a feed
 * points the hooks of lineKeySource at the functions here, and destroying it puts default hooks
 * back. Keys wait in a queue of bursts that belongs to the file, not to the feed, as does the
 * pointer to the current feed, so only one feed can be in use at a time.
 */
#include "lineInputFeed.hpp"

#include <stdexcept>

#include "console/lineKeySource.hpp"
#include "console/textScreen.hpp"

namespace {

LineInputFeed* feed = nullptr;

CursorAtWait screenCursor() {
  const TextScreen& screen = theScreen();
  return CursorAtWait{screen.cursorRow, screen.cursorColumn, screen.cursorShown, screen.cursorShape};
}
std::deque<std::deque<KeyCode>> bursts;
bool burstBegun = false;

// Drops the bursts already used up, then takes the first key of the next one and notes where the
// cursor stood. With no key left it throws, so that a wrong script ends the test instead of
// hanging it.
KeyCode feedWaitKey() {
  while (!bursts.empty() && bursts.front().empty()) bursts.pop_front();
  if (bursts.empty()) throw std::runtime_error("line input waits for a key that the test never gives");
  feed->waits.push_back(screenCursor());
  KeyCode key = bursts.front().front();
  bursts.front().pop_front();
  burstBegun = true;
  return key;
}

// Gives only what is left of the burst that a wait has begun. After press({a, b}) each key needs a
// wait of its own; after burst({a, b}) a wait gives a and this gives b.
KeyCode feedTakeWaitingKey() {
  if (!burstBegun || bursts.empty() || bursts.front().empty()) return {};
  KeyCode key = bursts.front().front();
  bursts.front().pop_front();
  return key;
}

std::optional<unsigned char> feedReadInputByte() {
  if (feed->bytes.empty()) return std::nullopt;
  auto byte = static_cast<unsigned char>(feed->bytes.front());
  feed->bytes.erase(0, 1);
  return byte;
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
  LineKeySource& source = lineKeySource();
  source.waitKey = feedWaitKey;
  source.takeWaitingKey = feedTakeWaitingKey;
  source.readInputByte = feedReadInputByte;
  source.discardTypeAhead = feedDiscardTypeAhead;
}

LineInputFeed::~LineInputFeed() {
  lineKeySource() = LineKeySource{};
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

KeyCode extendedKey(int scanCode) { return KeyCode{'\0', static_cast<char>(scanCode)}; }
KeyCode controlKey(int code) { return KeyCode(1, static_cast<char>(code)); }

std::string screenRow(int row) {
  const TextScreen& screen = theScreen();
  std::string text;
  for (int column = 1; column <= screen.screenColumns; ++column) {
    text += static_cast<char>(screen.cell(row, column).code);
  }
  return text;
}

#include "system/errorTrap.hpp"

void LineInputTest::SetUp() {
  savedSetup = consoleSetup();
  consoleSetup() = ConsoleSetup{true, true};
  theScreen() = TextScreen{};
  clearScreen();
  captureStandardOutput(&captured);
}

void LineInputTest::TearDown() {
  captureStandardOutput(nullptr);
  consoleSetup() = savedSetup;
  resetErrorTrap();
}

// The flush comes first, so that output still held back is in the string too.
const std::string& LineInputTest::output() {
  flushStandardOutput();
  return captured;
}
