/*
 * Turns signals into flags that normal code polls. A handler sets its flag first and then writes a
 * byte to a pipe, so a poll on the read end wakes with the flag already visible. The take
 * functions clear their flag and empty the pipe, while an end request stays set once made. Crashes
 * skip the flags and restore the terminal at once.
 */
#include "system/signals.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

#include "console/terminal.hpp"
#include "system/programEnd.hpp"

namespace {

std::atomic<bool> breakArrived{false};
std::atomic<bool> resizeArrived{false};
std::atomic<bool> endArrived{false};
int wakePipe[2] = {-1, -1};

void wake() {
  if (wakePipe[1] >= 0) {
    // Both ends are non-blocking: a full pipe fails this write instead of hanging the handler, and
    // its unread bytes still wake the poll.
    char byte = 1;
    ssize_t ignored = write(wakePipe[1], &byte, 1);
    (void)ignored;
  }
}

void drainWake() {
  char bytes[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

void onBreak(int) {
  breakArrived = true;
  wake();
}

void onResize(int) {
  resizeArrived = true;
  wake();
}

void onEnd(int) {
  endArrived = true;
  wake();
}

void onCrash(int number) {
  restoreTerminalFromSignal();
  signal(number, SIG_DFL);
  // The signal is blocked while its handler runs, so this one kills the process by default action
  // on return.
  raise(number);
}

void onTerminate() {
  restoreTerminalFromSignal();
  // Raises SIGABRT, so onCrash runs as well.
  std::abort();
}

void handle(int number, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns to look at the signal
  sigaction(number, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without a pipe the flags still work; wake and drainWake skip negative descriptors.
    wakePipe[0] = wakePipe[1] = -1;
  }
  handle(SIGINT, onBreak);
  handle(SIGWINCH, onResize);
  handle(SIGTERM, onEnd);
  handle(SIGHUP, onEnd);
  handle(SIGQUIT, onEnd);
  handle(SIGPIPE, SIG_IGN);
  handle(SIGXFSZ, SIG_IGN);  // a file-size limit makes the write fail (disk full), not the program
  for (int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) handle(crash, onCrash);
  std::set_terminate(onTerminate);
}

int signalWakeFd() { return wakePipe[0]; }

bool takeBreakSignal() {
  if (!breakArrived.exchange(false)) return false;
  drainWake();
  return true;
}

bool takeResizeSignal() {
  if (!resizeArrived.exchange(false)) return false;
  drainWake();
  return true;
}

bool endRequested() { return endArrived.load(); }

void checkEndRequest() {
  if (endArrived.load()) {
    drainWake();
    endProgram();
  }
}

void ignoreInterrupts(bool ignore) {
  handle(SIGINT, ignore ? SIG_IGN : onBreak);
  handle(SIGQUIT, ignore ? SIG_IGN : onEnd);
}
