/*
 * Runs a program on a pseudo-terminal and keeps an emulated screen in step with what it writes.
 * Nothing is read in the background: the screen moves on only while pump runs, called by the test
 * or from send, resize and the waits. pump hands each chunk to the emulator and writes the
 * emulator's answers back through the same master descriptor. The waits share one loop: reap,
 * drain, look for success, look for a reason to give up, then pause in pump. A set endStatus stops
 * further reaping and signalling; a master of -1 marks a terminal that has hung up.
 */
#include "support/ptyProgram.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "base/text.hpp"
#include "support/processWatch.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// This object holds the slave open too, so the child's end does not wake a poll on the master. The
// short step bounds how late the waits notice it.
constexpr std::chrono::milliseconds pollStep{20};
constexpr std::size_t keptOutputLimit = 16 << 20;

// With pollStep as the most, 300 ms left gives 20 and 7.9 ms left gives 7. A deadline already
// passed gives 0, with which pump does not pause.
int millisecondsUntil(Clock::time_point until, std::chrono::milliseconds most) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), most).count());
}

// An inherited copy of the master in another program would keep the terminal from hanging up when
// hangUp closes it here.
void closeOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

PtyProgram::PtyProgram(const ProgramSetup& setup, int rows, int columns,
                       std::string_view shownBefore)
    : emulated(rows, columns, true) {
  // Goes straight to the emulator, so output() and bytesReceived() do not include it.
  emulated.feed(shownBefore);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  closeOnExec(master);
  closeOnExec(slave);
  // pump reads until EAGAIN, and send must get control back when the program takes no input; a
  // blocking master would stop both.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Read before the spawn, since the program may change the settings as soon as it runs.
  tcgetattr(slave, &startSettings);

  ProgramSetup withTerminal = setup;
  // A setup that names TERM keeps its value, even an empty one.
  bool namesTerminal = std::any_of(setup.environment.begin(), setup.environment.end(),
                                   [](const auto& variable) { return variable.first == "TERM"; });
  if (!namesTerminal) withTerminal.environment.emplace_back("TERM", "xterm-256color");
  try {
    childPid = spawnProgram(withTerminal, {slave, slave, slave, slave});
  } catch (...) {
    // The destructor does not run when the constructor throws, so both ends are closed here.
    close(master);
    close(slave);
    throw;
  }
}

PtyProgram::~PtyProgram() {
  endChild(childPid, endStatus.has_value());
  if (master >= 0) close(master);
  // Kept open until now so that settings can be read and bytes written after the program's end,
  // and so that reads from the master then give EAGAIN, not a hang-up.
  close(slave);
}

std::string PtyProgram::screenText() const {
  std::string text;
  CursorState cursorState = emulated.cursor();
  for (int row = 1; row <= emulated.rows(); ++row) {
    std::string number = std::to_string(row);
    // Pads the number to two places: row 7 gives " 7|", row 12 gives "12|". The min keeps the
    // unsigned subtraction from wrapping at row 100 and beyond.
    text += std::string(2 - std::min<std::size_t>(2, number.size()), ' ') + number + "|" +
            rowText(row) + "\n";
  }
  text += "cursor at row " + std::to_string(cursorState.row) + ", column " +
          std::to_string(cursorState.column) + (cursorState.visible ? ", shown" : ", hidden") +
          "\n";
  return text;
}

void PtyProgram::send(std::string_view bytes) {
  if (master < 0) {
    ADD_FAILURE() << "input sent after the terminal hung up";
    return;
  }
  // One deadline for the whole input; a partial write does not start it anew.
  auto until = Clock::now() + generousDeadline;
  while (!bytes.empty()) {
    ssize_t written = write(master, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) throw std::runtime_error("write to the terminal failed");
    if (Clock::now() >= until) {
      ADD_FAILURE() << "the program took no input for too long\n" << screenText();
      return;
    }
    // The program is not reading: take in its output meanwhile, so that it cannot block on us.
    pump(pollStep);
  }
}

void PtyProgram::sendSignal(int number) {
  // Once the child is reaped, its process number may belong to another process.
  if (!endStatus) kill(childPid, number);
}

void PtyProgram::resize(int rows, int columns) {
  // Output that has already arrived was laid out for the old size, so the emulator takes it in
  // before it changes.
  pump();
  emulated.resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master, TIOCSWINSZ, &size);
}

void PtyProgram::writeToTerminal(std::string_view bytes) {
  // Written to the slave, the bytes come out at the master like the program's own output: they
  // show after the next pump and count as received.
  if (writeAll(slave, bytes) != 0) ADD_FAILURE() << "writing to the terminal failed";
}

void PtyProgram::hangUp() {
  if (master >= 0) close(master);
  // Makes later pumps only pass the time, send report a failure, and a second hangUp or the
  // destructor skip the close.
  master = -1;
}

void PtyProgram::pump(std::chrono::milliseconds wait) {
  if (master < 0) {
    // Without this pause the wait loops would spin at full speed after a hang-up.
    if (wait.count() > 0) poll(nullptr, 0, static_cast<int>(wait.count()));
    return;
  }
  if (wait.count() > 0) {
    pollfd ready{master, POLLIN, 0};
    poll(&ready, 1, static_cast<int>(wait.count()));
  }
  char bytes[65536];
  for (;;) {
    ssize_t got = read(master, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    auto length = static_cast<std::size_t>(got);
    // Counts the whole chunk even when less is kept, so the total given to the watches still rises
    // past the limit.
    receivedCount += length;
    if (received.size() < keptOutputLimit) {
      // With 10 bytes of room left, a chunk of 50 adds 10 here, while the emulator still gets all
      // 50.
      received.append(bytes, std::min(length, keptOutputLimit - received.size()));
    }
    emulated.feed(std::string_view(bytes, length));
    // Answered chunk by chunk, so a program that asks for the cursor position and waits can get
    // its reply within the same pump.
    answerEmulator();
  }
}

void PtyProgram::answerEmulator() {
  std::string answers = emulated.takeAnswers();
  std::string_view rest(answers);
  // A full terminal is polled for room and an interrupted write is repeated; another error drops
  // the rest of the answers.
  while (!rest.empty()) {
    ssize_t written = write(master, rest.data(), rest.size());
    if (written > 0) {
      rest.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd ready{master, POLLOUT, 0};
      poll(&ready, 1, static_cast<int>(pollStep.count()));
    }
  }
}

void PtyProgram::checkEnd() {
  if (!endStatus && childPid > 0) endStatus = statusIfEnded(childPid);
}

::testing::AssertionResult PtyProgram::failure(const std::string& what) const {
  return ::testing::AssertionFailure() << what << "\n" << screenText();
}

::testing::AssertionResult PtyProgram::waitFor(const std::function<bool()>& predicate,
                                               const std::string& what,
                                               std::chrono::milliseconds deadline) {
  auto until = Clock::now() + deadline;
  InputWaitWatch stillness(childPid);
  for (;;) {
    // Reaped first, then read: all that an ended program wrote is then on the screen.
    checkEnd();
    pump();
    // Tested before the end is, so a program that shows what is wanted and ends at once still
    // passes.
    if (predicate()) return ::testing::AssertionSuccess();
    if (endStatus) {
      return failure("the program ended (" + endStatus->text() + ") before " + what);
    }
    if (auto verdict = stillness.hopeless(receivedCount, what)) return failure(*verdict);
    // Comes after the predicate, so even a deadline of 0 gets one look at the screen.
    if (Clock::now() >= until) return failure("timed out waiting for " + what);
    pump(std::chrono::milliseconds(millisecondsUntil(until, pollStep)));
  }
}

::testing::AssertionResult PtyProgram::waitForText(const std::string& text,
                                                   std::chrono::milliseconds deadline) {
  return waitFor(
      [&] {
        // Rows are searched one at a time: a text that wraps onto the next row is not found.
        for (int row = 1; row <= emulated.rows(); ++row) {
          if (rowText(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      "the text \"" + text + "\"", deadline);
}

::testing::AssertionResult PtyProgram::waitForExit(std::chrono::milliseconds deadline) {
  auto until = Clock::now() + deadline;
  InputWaitWatch stillness(childPid);
  for (;;) {
    checkEnd();
    pump();
    if (endStatus) return ::testing::AssertionSuccess();
    std::optional<std::string> stuck = stillness.hopeless(receivedCount, "its end");
    if (stuck) {
      *stuck = "killed the program: " + *stuck;
    } else if (Clock::now() >= until) {
      stuck = "timed out waiting for the program's end; killed it";
    }
    if (stuck) {
      // Built before the kill, so that the message shows the screen on which the program was
      // stuck.
      auto result = failure(*stuck);
      // Storing the status makes the destructor and sendSignal treat the child as gone.
      endStatus = killAndReap(childPid);
      return result;
    }
    pump(std::chrono::milliseconds(millisecondsUntil(until, pollStep)));
  }
}

::testing::AssertionResult PtyProgram::waitUntilWaitingForInput(
    std::chrono::milliseconds deadline) {
  auto until = Clock::now() + deadline;
  InputWaitWatch stillness(childPid);
  BusyWatch busy(childPid);
  for (;;) {
    checkEnd();
    pump();
    if (endStatus) {
      return failure("the program ended (" + endStatus->text() + ") instead of waiting for input");
    }
    if (stillness.settled(receivedCount)) return ::testing::AssertionSuccess();
    if (busy.spinning(receivedCount)) {
      return failure("the program keeps a processor busy instead of waiting for input\n" +
                     describeTree(childPid));
    }
    if (Clock::now() >= until)
      return failure("timed out waiting for the program to wait for input");
    pump(std::chrono::milliseconds(millisecondsUntil(until, pollStep)));
  }
}

termios PtyProgram::currentSettings() const {
  termios settings{};
  tcgetattr(slave, &settings);
  return settings;
}
