// The signals as the program takes them, by one table: the handlers only set a flag and write a
// byte to the wake pipe, so that a blocking wait returns and the program looks at the flags in
// its own time (the break key, an end request, a resize, a continue after a stop). Also the one
// helper through which every signal action of the timer, the terminal code and the interpreter
// is set.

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
std::atomic<int> endArrived{0};  // the first signal that ends the program
std::atomic<bool> continueArrived{false};
std::atomic<unsigned> continues{0};
int wakePipe[2] = {-1, -1};

struct SignalRule {
  int number;
  const char* name;
  SignalRole role;
};

// What each signal does. The real-time signals, whose numbers are known only at run time, end the
// program as the endThenRaise ones here do.
constexpr SignalRule signalTable[] = {
    {SIGINT, "SIGINT", SignalRole::breakKey},
    {SIGTERM, "SIGTERM", SignalRole::endRequest},
    {SIGHUP, "SIGHUP", SignalRole::endRequest},
    {SIGQUIT, "SIGQUIT", SignalRole::endRequest},
    {SIGUSR1, "SIGUSR1", SignalRole::endThenRaise},
    {SIGUSR2, "SIGUSR2", SignalRole::endThenRaise},
    {SIGALRM, "SIGALRM", SignalRole::endThenRaise},
    {SIGVTALRM, "SIGVTALRM", SignalRole::endThenRaise},
    {SIGPROF, "SIGPROF", SignalRole::endThenRaise},
    {SIGXCPU, "SIGXCPU", SignalRole::endThenRaise},  // what `ulimit -t` sends to the busy count
    {SIGPWR, "SIGPWR", SignalRole::endThenRaise},
    {SIGSTKFLT, "SIGSTKFLT", SignalRole::endThenRaise},
    {SIGIO, "SIGIO", SignalRole::endThenRaise},
    {SIGTRAP, "SIGTRAP", SignalRole::endThenRaise},
    {SIGSYS, "SIGSYS", SignalRole::endThenRaise},
    {SIGWINCH, "SIGWINCH", SignalRole::resize},
    {SIGCONT, "SIGCONT", SignalRole::continued},
    {SIGPIPE, "SIGPIPE", SignalRole::ignored},
    {SIGXFSZ, "SIGXFSZ",
     SignalRole::ignored},  // a file-size limit makes the write fail (disk full)
    {SIGTSTP, "SIGTSTP", SignalRole::stop},
    {SIGTTIN, "SIGTTIN", SignalRole::stop},
    {SIGTTOU, "SIGTTOU", SignalRole::stop},
    {SIGSEGV, "SIGSEGV", SignalRole::crash},
    {SIGBUS, "SIGBUS", SignalRole::crash},
    {SIGILL, "SIGILL", SignalRole::crash},
    {SIGFPE, "SIGFPE", SignalRole::crash},
    {SIGABRT, "SIGABRT", SignalRole::crash},
    {SIGCHLD, "SIGCHLD", SignalRole::untouched},
    {SIGURG, "SIGURG", SignalRole::untouched},
    {SIGKILL, "SIGKILL", SignalRole::untouched},
    {SIGSTOP, "SIGSTOP", SignalRole::untouched},
};

bool isRealTime(int number) { return number >= SIGRTMIN && number <= SIGRTMAX; }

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

void onEnd(int number) {
  int none = 0;
  endArrived.compare_exchange_strong(none, number);
  wake();
}

void onContinue(int) {
  continueArrived = true;
  continues.fetch_add(1);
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

SignalRole roleOfSignal(int number) {
  for (const SignalRule& rule : signalTable) {
    if (rule.number == number) return rule.role;
  }
  return isRealTime(number) ? SignalRole::endThenRaise : SignalRole::untouched;
}

std::vector<int> signalsWithRole(SignalRole role) {
  std::vector<int> numbers;
  for (const SignalRule& rule : signalTable) {
    if (rule.role == role) numbers.push_back(rule.number);
  }
  if (role == SignalRole::endThenRaise) {
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
  }
  return numbers;
}

std::string signalName(int number) {
  for (const SignalRule& rule : signalTable) {
    if (rule.number == number) return rule.name;
  }
  if (number == SIGRTMIN) return "SIGRTMIN";
  if (isRealTime(number)) return "SIGRTMIN+" + std::to_string(number - SIGRTMIN);
  return std::to_string(number);
}

void installSignalHandlers() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
  for (int number : signalsWithRole(SignalRole::breakKey)) handle(number, onBreak);
  for (int number : signalsWithRole(SignalRole::endRequest)) handle(number, onEnd);
  // One that the program's parent ignores (to keep a job alive) stays ignored.
  for (int number : signalsWithRole(SignalRole::endThenRaise)) {
    if (!signalIsIgnored(number)) handle(number, onEnd);
  }
  for (int number : signalsWithRole(SignalRole::resize)) handle(number, onResize);
  for (int number : signalsWithRole(SignalRole::continued)) handle(number, onContinue);
  for (int number : signalsWithRole(SignalRole::ignored)) handle(number, SIG_IGN);
}

int signalWakeFd() { return wakePipe[0]; }

void clearSignalWake() {
  char bytes[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {}
}

bool takeBreakSignal() { return breakArrived.exchange(false); }

bool takeResizeSignal() { return resizeArrived.exchange(false); }

bool takeContinueSignal() { return continueArrived.exchange(false); }

bool endRequested() { return endArrived.load() != 0; }

int endSignal() { return endArrived.load(); }

unsigned continuesSoFar() { return continues.load(); }

void checkEndRequest() {
  int number = endArrived.load();
  if (number == 0) return;
  bool raised = roleOfSignal(number) == SignalRole::endThenRaise;
  endProgramBySignal(number, raised ? 128 + number : 0);
}

void raiseEndSignalAgain() {
  int number = endArrived.load();
  if (number == 0 || roleOfSignal(number) != SignalRole::endThenRaise) return;
  setSignalAction(number, signalAction(SIG_DFL));
  sigset_t raised;
  sigemptyset(&raised);
  sigaddset(&raised, number);
  sigprocmask(SIG_UNBLOCK, &raised, nullptr);
  raise(number);
}

void ignoreInterrupts(bool ignore) {
  handle(SIGINT, ignore ? SIG_IGN : onBreak);
  handle(SIGQUIT, ignore ? SIG_IGN : onEnd);
}
