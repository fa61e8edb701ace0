#include "console/keyboard.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "base/programEnd.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"

// The keyboard buffer: the keys decoded from what the terminal sent, oldest first. A SIGINT puts
// the break key's code {0, 0} into it, as Ctrl+Break does on the PC.

namespace {

using Clock = std::chrono::steady_clock;

// pollKey runs every few microseconds; it asks the terminal at most once per interval.
constexpr auto lookInterval = std::chrono::milliseconds(1);
// A pause this long after an ESC or a part of a sequence ends the burst of one key.
constexpr auto burstGap = std::chrono::milliseconds(25);
constexpr auto cursorReportTimeout = std::chrono::milliseconds(200);

struct Keyboard {
  KeyDecoder decoder;
  std::deque<BiosKey> keys;
  std::optional<CursorReport> cursorReport;  // the last report that arrived
  Clock::time_point lastLook{};
  Clock::time_point lastByte{};
  bool hungUp = false;  // the terminal has gone away: reads give no more bytes
};

Keyboard keyboard;

void decode(std::string_view bytes, bool endOfBurst) {
  std::optional<CursorReport> report;
  decodeKeys(keyboard.decoder, bytes, endOfBurst, keyboard.keys, report);
  if (report) keyboard.cursorReport = report;
}

// Reads and decodes what the terminal has ready, without waiting.
void readReadyBytes() {
  int fd = terminal().fd;
  if (fd < 0) return;
  char buffer[1024];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) return;
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) keyboard.hungUp = true;
    if (count <= 0) return;
    keyboard.lastByte = Clock::now();
    decode({buffer, static_cast<std::size_t>(count)}, false);
    if (static_cast<std::size_t>(count) < sizeof buffer) return;
  }
}

bool burstPending() { return !keyboard.decoder.pending.empty(); }

void endBurstIfQuiet(Clock::time_point now) {
  if (burstPending() && now - keyboard.lastByte >= burstGap) decode({}, true);
}

// Everything that has arrived goes into the buffer: a break first, then the terminal's bytes.
void look(Clock::time_point now) {
  keyboard.lastLook = now;
  if (takeBreakSignal()) keyboard.keys.push_back({0, 0});
  readReadyBytes();
  endBurstIfQuiet(Clock::now());
}

enum class Wake { input, timeout, hangUp };

// Signals that a wait for a key looks at: an end request ends the program, a resize draws the
// screen again for the new size. (The break is a key: look() puts it into the buffer.)
void takeWaitSignals() {
  checkEndRequest();
  if (takeResizeSignal()) {
    noteTerminalResized();
    renderFrame();
  }
}

// Waits for the terminal or a signal, up to the end of a pending burst when one is pending.
Wake waitForInput() {
  int timeout = -1;
  if (burstPending()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(keyboard.lastByte + burstGap - Clock::now());
    timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }
  pollfd sources[2] = {{terminal().fd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
  int ready = poll(sources, 2, timeout);
  if (ready == 0) return Wake::timeout;
  if (ready < 0) return Wake::input;  // a signal: looked at by the caller
  bool gone = sources[0].revents & (POLLHUP | POLLERR | POLLNVAL);
  if (gone && !(sources[0].revents & POLLIN)) keyboard.hungUp = true;
  return keyboard.hungUp ? Wake::hangUp : Wake::input;
}

KeyCode characterKey(std::uint8_t code) { return KeyCode(1, static_cast<char>(code)); }

// The extended keys that the keyboard reports; every other one is dropped.
bool isReportedScanCode(std::uint8_t s) {
  return s == 3 || (s >= 15 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
         (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 || (s >= 79 && s <= 140);
}

constexpr std::uint8_t droppedCharacter = 253;

enum class KeyKind { reported, dropped, breakKey };

KeyKind kindOf(BiosKey key) {
  if (key.character != 0) return key.character == droppedCharacter ? KeyKind::dropped : KeyKind::reported;
  if (key.scanCode == 0) return KeyKind::breakKey;
  return isReportedScanCode(key.scanCode) ? KeyKind::reported : KeyKind::dropped;
}

// A reported key: its character, or NUL and the scan code for an extended key.
KeyCode keyCodeOf(BiosKey key) {
  if (key.character != 0) return characterKey(key.character);
  return KeyCode{'\0', static_cast<char>(key.scanCode)};
}

BiosKey takeBufferedKey() {
  BiosKey key = keyboard.keys.front();
  keyboard.keys.pop_front();
  return key;
}

// The next key as waitKey gives it: dropped keys are skipped, the break key is NUL NUL. Empty
// when the buffer holds no such key.
KeyCode takeKeyForWait() {
  while (!keyboard.keys.empty()) {
    BiosKey key = takeBufferedKey();
    switch (kindOf(key)) {
      case KeyKind::reported: return keyCodeOf(key);
      case KeyKind::breakKey: return KeyCode(2, '\0');
      case KeyKind::dropped: break;
    }
  }
  return {};
}

// Standard input that is not the console: each byte is a key.
KeyCode redirectedKey() {
  renderFrame();
  std::optional<unsigned char> byte = readInputByte();
  if (!byte) endProgram();
  return characterKey(*byte);
}

}  // namespace

KeyCode pollKey() {
  if (!consoleSetup().inputIsConsole) return redirectedKey();
  renderFrameIfDue();
  checkEndRequest();
  if (keyboard.keys.empty()) {
    Clock::time_point now = Clock::now();
    if (now - keyboard.lastLook < lookInterval) return {};
    look(now);
  }
  while (!keyboard.keys.empty()) {
    BiosKey key = takeBufferedKey();
    switch (kindOf(key)) {
      case KeyKind::reported: return keyCodeOf(key);
      case KeyKind::dropped: return {};  // even when more keys wait
      case KeyKind::breakKey: break;     // dropped, and the next key looked at
    }
  }
  return {};
}

KeyCode waitKey() {
  if (!consoleSetup().inputIsConsole || terminal().fd < 0) return redirectedKey();
  renderFrame();
  for (;;) {
    takeWaitSignals();
    look(Clock::now());
    KeyCode key = takeKeyForWait();
    if (!key.empty()) return key;
    if (keyboard.hungUp || waitForInput() == Wake::hangUp) endProgram();  // nobody can type any more
  }
}

KeyCode takeWaitingKey() {
  if (!consoleSetup().inputIsConsole) return {};
  look(Clock::now());
  return takeKeyForWait();
}

void discardTypeAhead() {
  int fd = terminal().fd;
  if (fd >= 0) {
    tcflush(fd, TCIFLUSH);
    readReadyBytes();
  }
  takeBreakSignal();
  keyboard.keys.clear();
  keyboard.decoder.pending.clear();
}

// The program is ending already while it waits here: an end signal ends the wait as a key does,
// and the end under way keeps its exit code.
void waitAnyKey() {
  if (terminal().fd < 0) return;
  flushStandardOutput();
  for (;;) {
    if (endRequested()) return;
    if (takeResizeSignal()) noteTerminalResized();
    look(Clock::now());
    if (!keyboard.keys.empty()) break;
    if (keyboard.hungUp || waitForInput() == Wake::hangUp) return;
  }
  keyboard.keys.pop_front();
  // The rest of the key's sequence is taken too, so that none of it reaches the shell.
  while (burstPending()) {
    if (keyboard.hungUp || waitForInput() == Wake::hangUp || endRequested()) return;
    look(Clock::now());
  }
}

std::optional<unsigned char> readInputByte() {
  flushStandardOutput();
  for (;;) {
    unsigned char byte = 0;
    ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count == 1) return byte;
    if (count < 0 && errno == EINTR) {
      checkEndRequest();
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      poll(&input, 1, -1);
      continue;
    }
    return std::nullopt;  // the end of the input, or input that cannot be read any more
  }
}

std::optional<CursorReport> askCursorPosition() {
  int fd = terminal().fd;
  if (fd < 0 || !terminal().showsScreen) return std::nullopt;
  // A report that arrives after the wait is still taken as one (and not as a key), so the
  // decoder goes on expecting it until it comes.
  keyboard.cursorReport.reset();
  keyboard.decoder.expectCursorReport = true;
  writeTerminal("\033[6n");
  Clock::time_point deadline = Clock::now() + cursorReportTimeout;
  for (;;) {
    readReadyBytes();
    if (keyboard.hungUp) return std::nullopt;
    if (keyboard.cursorReport) {
      std::optional<CursorReport> report = keyboard.cursorReport;
      keyboard.cursorReport.reset();
      return report;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    int result = poll(&ready, 1, static_cast<int>(left.count()));
    if (result > 0 && !(ready.revents & POLLIN)) return std::nullopt;  // the terminal has gone
  }
}

void startKeyboard() { keyboard = Keyboard{}; }
