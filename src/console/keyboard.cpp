// The keyboard: the bytes that the terminal sends, decoded into the keyboard buffer, taken as keys
// by polls and waits that also look at the signals, draw the frames that fall due and end the
// program when an end was asked for or the terminal hung up; redirected standard input as keys;
// and the question to the terminal where its cursor stands.

#include "console/keyboard.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>

#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "console/renderer.hpp"
#include "console/terminal.hpp"
#include "console/terminalSequences.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// pollKey runs every few microseconds; it asks the terminal at most once per interval.
constexpr auto terminalReadInterval = std::chrono::milliseconds(1);
// A pause this long after an ESC or a part of a sequence ends the burst of one key.
constexpr auto burstGap = std::chrono::milliseconds(25);
constexpr auto cursorReportTimeout = std::chrono::milliseconds(200);

// The keyboard buffer: the keys decoded from what the terminal sent, oldest first. A SIGINT puts
// the break key's code {0, 0} into it, as Ctrl+Break does on the PC.
struct Keyboard {
  KeyDecoder decoder;
  std::deque<BiosKey> keys;
  std::optional<CursorReport> cursorReport;  // the last report that arrived
  Clock::time_point lastTerminalRead{};
  Clock::time_point lastByte{};
};

Keyboard keyboard;

void decode(std::string_view bytes, bool endOfBurst) {
  std::optional<CursorReport> report;
  decodeKeys(keyboard.decoder, bytes, endOfBurst, keyboard.keys, report);
  if (report) keyboard.cursorReport = report;
}

bool hungUp() { return terminal().hungUp; }

// Whether poll found the terminal gone: a hang-up or an error, with nothing left to read.
bool reportsHangUp(const pollfd& polled) {
  return (polled.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(polled.revents & POLLIN);
}

// Reads and decodes what the terminal has ready, without waiting.
void readReadyBytes() {
  int fd = terminal().fd;
  if (fd < 0) return;
  char buffer[1024];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;
    if (reportsHangUp(ready)) noteTerminalHungUp();
    if (!(ready.revents & POLLIN)) return;
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) noteTerminalHungUp();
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
void bufferArrivedKeys(Clock::time_point now) {
  keyboard.lastTerminalRead = now;
  if (takeBreakSignal()) keyboard.keys.push_back({0, 0});
  readReadyBytes();
  endBurstIfQuiet(Clock::now());
}

enum class Wake { input, timeout, hangUp };

// Signals that a wait for a key looks at, after it has emptied the wake descriptor: an end request
// or a terminal that has hung up ends the program; a resize or a continue after a stop is noted
// for the next frame. (The break is a key: bufferArrivedKeys() puts it into the buffer.)
void takeWaitSignals() {
  clearSignalWake();
  checkProgramEnd();
  takeTerminalSignals();
}

// The shorter of two poll timeouts, -1 standing for none.
int sooner(int first, int second) {
  if (first < 0) return second;
  if (second < 0) return first;
  return std::min(first, second);
}

// Waits for the terminal or a signal, at most `timeout` milliseconds (-1: no limit) and up to the
// end of a pending burst when one is pending.
Wake waitForInput(int timeout) {
  if (burstPending()) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(keyboard.lastByte + burstGap - Clock::now());
    timeout = sooner(timeout,
                     static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
  }
  pollfd sources[2] = {{terminal().fd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
  int ready = poll(sources, 2, timeout);
  if (ready == 0) return Wake::timeout;
  if (ready < 0) return Wake::input;  // a signal: looked at by the caller
  if (reportsHangUp(sources[0])) noteTerminalHungUp();
  return hungUp() ? Wake::hangUp : Wake::input;
}

KeyCode characterKey(std::uint8_t code) { return KeyCode(1, static_cast<char>(code)); }

// The extended keys that the keyboard reports; every other one is dropped.
bool isReportedScanCode(std::uint8_t s) {
  return s == 3 || (s >= 15 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
         (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 ||
         (s >= 79 && s <= 140);
}

constexpr std::uint8_t droppedCharacter = 253;

enum class KeyKind { reported, dropped, breakKey };

KeyKind kindOf(BiosKey key) {
  if (key.character != 0)
    return key.character == droppedCharacter ? KeyKind::dropped : KeyKind::reported;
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

// Redirected standard input.

enum class InputState { ready, waiting, breakKey };

// Whether a byte (or the input's end) can be read, waiting for it when it is not there yet; a
// wait also ends for a signal. The end signals and the terminal are looked at first. The frame of
// the screen is drawn before a real wait (and while one lasts, as it falls due).
InputState waitForInputByte(bool breakIsKey) {
  takeWaitSignals();
  if (takeBreakSignal() && breakIsKey) return InputState::breakKey;
  pollfd sources[2] = {{STDIN_FILENO, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
  if (poll(sources, 1, 0) > 0) return InputState::ready;
  int ready = poll(sources, 2, renderFrameBeforeWait());
  return ready > 0 && sources[0].revents != 0 ? InputState::ready : InputState::waiting;
}

enum class ReadResult { byte, again, end };

// One byte of standard input, once waitForInputByte has found it ready. A read that fails is no
// end of the input: the program ends with a failure.
ReadResult readOneByte(unsigned char& byte) {
  ssize_t count = read(STDIN_FILENO, &byte, 1);
  if (count == 1) return ReadResult::byte;
  if (count == 0) return ReadResult::end;
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::again;
  unreadableInput(errno);
}

// The next byte of redirected standard input as a key: one character, the break key (NUL NUL)
// when a SIGINT came first and `breakIsKey`, or the empty text at the input's end. Input that is
// always there gets frames only as they fall due, and its every byte looks at the end signals; a
// SIGINT that is no key is dropped.
KeyCode nextInputKey(bool breakIsKey) {
  flushStandardOutput();
  for (;;) {
    renderFrameIfDue();
    InputState state = waitForInputByte(breakIsKey);
    if (state == InputState::breakKey) return KeyCode(2, '\0');
    if (state == InputState::waiting) continue;
    unsigned char byte = 0;
    ReadResult result = readOneByte(byte);
    if (result == ReadResult::byte) return characterKey(byte);
    if (result == ReadResult::end) return {};
  }
}

// Standard input that is not the console: each byte is a key; its end ends the program.
KeyCode redirectedKey(bool breakIsKey) {
  KeyCode key = nextInputKey(breakIsKey);
  if (key.empty()) endProgram();
  return key;
}

// What a sleep found when it ended.
struct SleepReport {
  bool terminalReady = false;  // bytes to read, or the terminal gone
  bool signalArrived = false;
};

// Sleeps until the terminal has bytes or has gone, a signal arrives, or the time has come; a
// hang-up is noted. One sleep, asked for as sleepAskedFor says, and the rest that its slack may
// leave waited out awake.
SleepReport sleepForInput(Clock::time_point until) {
  auto wait = std::max<std::chrono::nanoseconds>(until - Clock::now(), {});
  auto left = sleepAskedFor(wait);
  auto seconds = std::chrono::floor<std::chrono::seconds>(left);
  timespec timeout{static_cast<std::time_t>(seconds.count()),
                   static_cast<long>((left - seconds).count())};
  pollfd sources[2] = {{terminal().fd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
  int ready = ppoll(sources, 2, &timeout, nullptr);
  if (ready == 0) {
    while (waitsOutRest(wait, until - Clock::now())) {}
  }
  if (ready <= 0) return {};  // the time has come, or a signal
  if (reportsHangUp(sources[0])) noteTerminalHungUp();
  return {sources[0].revents != 0, sources[1].revents != 0};
}

// What a sleep reported is taken, and nothing else is asked: the signals when the wake descriptor
// was readable, the terminal's bytes when it was. Either way the terminal was looked at just now.
void takeReported(const SleepReport& report) {
  if (report.signalArrived) {
    takeWaitSignals();
    if (takeBreakSignal()) keyboard.keys.push_back({0, 0});
  }
  if (report.terminalReady) readReadyBytes();
  keyboard.lastTerminalRead = Clock::now();
  endBurstIfQuiet(keyboard.lastTerminalRead);
}

}  // namespace

KeyCode pollKey() {
  if (!consoleSetup().inputIsConsole) return redirectedKey(false);
  renderFrameIfDue();
  checkProgramEnd();
  if (keyboard.keys.empty()) {
    Clock::time_point now = Clock::now();
    if (now - keyboard.lastTerminalRead < terminalReadInterval) return {};
    bufferArrivedKeys(now);
    checkProgramEnd();  // the read may have found the terminal hung up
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

// The frame is drawn before the wait, and again as it falls due while the wait wakes for signals
// (a resize storm draws at most a frame's worth).
KeyCode waitKey() {
  if (!consoleSetup().inputIsConsole || terminal().fd < 0) return redirectedKey(true);
  flushStandardOutput();  // a prompt on redirected output is read before the key comes
  for (;;) {
    takeWaitSignals();
    bufferArrivedKeys(Clock::now());
    KeyCode key = takeKeyForWait();
    if (!key.empty()) return key;
    // A terminal that has hung up: nobody can type any more.
    if (hungUp() || waitForInput(renderFrameBeforeWait()) == Wake::hangUp) endProgram();
  }
}

// The frame rule: a frame is drawn as soon as it is due, here as in pollKey. What the screen shows
// when the wait begins was written after the last frame, so if it stands for a frame interval, its
// frame falls due before the wait ends and is drawn then: each place of a paced clock that lasts a
// frame interval reaches the terminal as a frame of its own, and frames stay that far apart. The
// wait returns once it has drawn such a frame, for the caller to count on from it.
std::optional<Clock::time_point> waitForKeyUntil(Clock::time_point deadline) {
  if (!consoleSetup().inputIsConsole) return std::nullopt;
  flushStandardOutput();
  // As pollKey: the terminal is asked at most once per interval; a sleep asks it, and the signals.
  if (Clock::now() - keyboard.lastTerminalRead >= terminalReadInterval)
    bufferArrivedKeys(Clock::now());
  for (;;) {
    checkProgramEnd();
    if (!keyboard.keys.empty()) return std::nullopt;
    // Only a frame of changes: an empty one would hold back the next place's frame.
    std::optional<std::chrono::nanoseconds> frameDue = timeToFrameDue();
    if (frameDue && frameDue->count() == 0) {
      renderFrameIfDue();
      return Clock::now();
    }
    Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    Clock::time_point wakeAt = deadline;
    if (frameDue) wakeAt = std::min(wakeAt, now + *frameDue);
    if (burstPending()) wakeAt = std::min(wakeAt, keyboard.lastByte + burstGap);
    takeReported(sleepForInput(wakeAt));
  }
}

std::chrono::nanoseconds sleepAskedFor(std::chrono::nanoseconds wait) {
  if (wait < longSleep) return wait;
  // The kernel adds asked / 1000: asked + asked / 1000 must not pass the wait.
  return wait - std::chrono::nanoseconds((wait.count() + 1000) / 1001);
}

bool waitsOutRest(std::chrono::nanoseconds wait, std::chrono::nanoseconds rest) {
  return rest.count() > 0 && rest <= wait - sleepAskedFor(wait);
}

KeyCode takeWaitingKey() {
  if (!consoleSetup().inputIsConsole) return {};
  bufferArrivedKeys(Clock::now());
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

// The program is ending already while it waits here: an end signal or a terminal that hangs up
// ends the wait as a key does, and the end under way keeps its exit code.
void waitAnyKey() {
  if (terminal().fd < 0) return;
  flushStandardOutput();
  for (;;) {
    clearSignalWake();
    if (endRequested()) return;
    takeTerminalSignals();
    bufferArrivedKeys(Clock::now());
    if (!keyboard.keys.empty()) break;
    if (hungUp() || waitForInput(-1) == Wake::hangUp) return;
  }
  keyboard.keys.pop_front();
  // The rest of the key's sequence is taken too, so that none of it reaches the shell.
  while (burstPending()) {
    if (hungUp() || waitForInput(-1) == Wake::hangUp || endRequested()) return;
    bufferArrivedKeys(Clock::now());
  }
}

KeyCode readInputKey() { return nextInputKey(true); }

std::optional<CursorReport> askCursorPosition() {
  int fd = terminal().fd;
  if (fd < 0 || !terminal().showsScreen || terminal().givenBack) return std::nullopt;
  // A report that arrives after the wait is still taken as one (and not as a key), so the
  // decoder goes on expecting it until it comes.
  keyboard.cursorReport.reset();
  keyboard.decoder.expectCursorReport = true;
  writeTerminal(cursorPositionQuery());
  Clock::time_point deadline = Clock::now() + cursorReportTimeout;
  for (;;) {
    readReadyBytes();
    if (hungUp()) return std::nullopt;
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
