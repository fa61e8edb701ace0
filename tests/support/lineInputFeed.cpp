/*
 * Hands keys to line input at the moment it waits for them, and sets up the terminal, screen and
 * captured output around such a test. Tests queue bursts first; the static beforeKeyWait then
 * finds the live feed through a file-wide pointer, notes the cursor and writes one burst to the
 * master side. Pointer and queue are shared by the whole process, so only one feed can be in use
 * at a time.
 */
#include "support/lineInputFeed.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>
#include <stdexcept>
#include <thread>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "base/text.hpp"
#include "console/inputLine.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"
#include "support/terminalKeys.hpp"

namespace {

LineInputFeed* feed = nullptr;

std::deque<std::deque<KeyCode>> bursts;

// What a terminal sends for a key as the keyboard gives it.
std::string bytesOf(const KeyCode& key) {
  static const std::map<KeyCode, std::string_view> extended = {
      {extendedKey(71), terminalKeys::home}, {extendedKey(72), terminalKeys::up},
      {extendedKey(75), terminalKeys::left}, {extendedKey(77), terminalKeys::right},
      {extendedKey(79), terminalKeys::end},  {extendedKey(82), terminalKeys::insert},
      {extendedKey(83), terminalKeys::del},
  };
  // Two bytes that begin with NUL are an extended key: NUL 72 becomes the terminal's sequence for
  // the up key. Other keys are sent as their own bytes.
  if (key.size() == 2 && key[0] == '\0') {
    auto found = extended.find(key);
    if (found == extended.end()) throw std::runtime_error("no terminal bytes for that key");
    return std::string(found->second);
  }
  return key;
}

void drainTerminal() {
  char buffer[4096];
  // A timeout of 0 takes just what has already arrived, so draining does not hold up the wait.
  while (readable(feed->master, 0)) {
    ssize_t count = read(feed->master, buffer, sizeof buffer);
    if (count <= 0) break;
    feed->terminalOutput.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

CursorAtWait screenCursor() {
  const TextScreen& screen = textScreen();
  return CursorAtWait{screen.cursorRow, screen.cursorColumn, screen.cursorShown,
                      screen.cursorShape};
}

LineInputFeed::LineInputFeed() {
  feed = this;
  bursts.clear();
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

void LineInputFeed::beforeKeyWait() {
  drainTerminal();
  feed->waits.push_back(screenCursor());
  // Keys of the bursts typed so far may still wait: the wait takes those first.
  while (!bursts.empty() && bursts.front().empty()) bursts.pop_front();
  if (bursts.empty()) return;
  std::deque<KeyCode> next = std::move(bursts.front());
  bursts.pop_front();
  // The break key has to lead its burst. Further back it would reach bytesOf, which throws because
  // scan code 0 is not in its table.
  if (next.front() == KeyCode(2, '\0')) {
    raise(SIGINT);  // the break key, which the keyboard takes before the bytes behind it
    next.pop_front();
  }
  std::string bytes;
  for (const KeyCode& key : next) bytes += bytesOf(key);
  writeAll(feed->master, bytes);
  // The whole burst waits on the terminal before the keyboard looks.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int waiting = 0;
  // Unread bytes of earlier bursts count here too. After a lone break key nothing was written, and
  // 0 < 0 ends the loop at once.
  while (ioctl(feed->slave, FIONREAD, &waiting) == 0 && waiting < static_cast<int>(bytes.size()) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

KeyCode extendedKey(int scanCode) { return KeyCode{'\0', static_cast<char>(scanCode)}; }
KeyCode controlKey(int code) { return KeyCode(1, static_cast<char>(code)); }

std::string screenRow(int row) {
  const TextScreen& screen = textScreen();
  std::string text;
  // Columns count from 1, so column c ends up at text[c - 1].
  for (int column = 1; column <= screen.screenColumns; ++column) {
    text += static_cast<char>(screen.cell(row, column).code);
  }
  return text;
}

void LineInputTest::SetUp() {
  KeyboardOnPty::SetUp();
  // The descriptors exist only once the base class has opened the pseudo-terminal.
  keys.master = master;
  keys.slave = slave;
  useConsole(true, true);
  startScreen(1, 1);
  clearScreen();
  captured.emplace();
}

void LineInputTest::TearDown() {
  captured.reset();
  // Without catchBreaks, savedActions is still zeroed, and restoring from it would reset the
  // signals to their defaults.
  if (breaksCaught) {
    takeBreakSignal();
    for (std::size_t i = 0; i < caughtSignals.size(); ++i)
      sigaction(caughtSignals[i], &savedActions[i], nullptr);
  }
  if (savedInput >= 0) {
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
  }
  KeyboardOnPty::TearDown();
}

// The reference is to a member that the next call overwrites.
const std::string& LineInputTest::output() {
  flushStandardOutput();
  outputSoFar = captured->text();
  return outputSoFar;
}

const std::string& LineInputTest::terminalShown() {
  drainTerminal();
  return keys.terminalOutput;
}

void LineInputTest::useConsole(bool input, bool output) {
  startTerminal(slave, ConsoleSetup{input, output});
}

void LineInputTest::redirectInput(const std::string& bytes) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Nobody reads yet, so the bytes have to fit in the pipe's buffer, or this write blocks.
  writeAll(ends[1], bytes);
  // While a write end stayed open, the reader would wait for more instead of meeting the end of
  // input.
  close(ends[1]);
  // Only the first redirection saves the descriptor; a second one would otherwise save the first
  // pipe as the original input.
  if (savedInput < 0) savedInput = dup(STDIN_FILENO);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
}

void LineInputTest::catchBreaks() {
  // The dispositions have to be read before the program's handlers replace them.
  for (std::size_t i = 0; i < caughtSignals.size(); ++i)
    sigaction(caughtSignals[i], nullptr, &savedActions[i]);
  breaksCaught = true;
  installSignalHandlers();
}

void LineInputTest::framesToOutput() { startRenderer(); }
