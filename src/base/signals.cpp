// The signals as the program takes them: their handlers only set a flag and write a byte to the
// wake pipe, so that a blocking wait returns and the program looks at the flags in its own time
// (the break key, an end request, a resize, a continue after a stop). Also the one helper through
// which every signal action of the timer, the terminal code and the interpreter is set.

#include "base/signals.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "base/programEnd.hpp"

namespace {

// Signals arrive here: flags for the program to look at, and a byte on the wake pipe so that a
// blocking wait returns to look at them. A wait empties the pipe before it looks at the flags, so
// that a signal that comes after the look still wakes the wait.
std::atomic<bool> breakArrived{false};
std::atomic<bool> resizeArrived{false};
std::atomic<bool> endArrived{false};
std::atomic<bool> continueArrived{false};
int wakePipe[2] = {-1, -1};

void wake() {
  if (wakePipe[1] >= 0) {
    int savedErrno = errno;
    char byte = 1;
    ssize_t ignored = write(wakePipe[1], &byte, 1);
    (void)ignored;
    errno = savedErrno;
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

void onContinue(int) {
  continueArrived = true;
  wake();
}

void handle(int number, void (*handler)(int)) { setSignalAction(number, signalAction(handler)); }

}  // namespace

struct sigaction signalAction(void (*handler)(int), std::initializer_list<int> blocked) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int number : blocked) sigaddset(&action.sa_mask, number);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns to look at the signal
  return action;
}

struct sigaction setSignalAction(int number, const struct sigaction& action) {
  struct sigaction previous {};
  sigaction(number, &action, &previous);
  return previous;
}

bool signalIsIgnored(int number) {
  struct sigaction found {};
  return sigaction(number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

void installSignalHandlers() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
  handle(SIGINT, onBreak);
  handle(SIGWINCH, onResize);
  handle(SIGTERM, onEnd);
  handle(SIGHUP, onEnd);
  handle(SIGQUIT, onEnd);
  handle(SIGCONT, onContinue);
  handle(SIGPIPE, SIG_IGN);
  handle(SIGXFSZ, SIG_IGN);  // a file-size limit makes the write fail (disk full), not the program
}

int signalWakeFd() { return wakePipe[0]; }

void clearSignalWake() {
  char bytes[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {}
}

bool takeBreakSignal() { return breakArrived.exchange(false); }

bool takeResizeSignal() { return resizeArrived.exchange(false); }

bool takeContinueSignal() { return continueArrived.exchange(false); }

bool endRequested() { return endArrived.load(); }

void checkEndRequest() {
  if (endArrived.load()) endProgram();
}

void ignoreInterrupts(bool ignore) {
  handle(SIGINT, ignore ? SIG_IGN : onBreak);
  handle(SIGQUIT, ignore ? SIG_IGN : onEnd);
}
