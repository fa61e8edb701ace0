#pragma once
#include <csignal>
#include <initializer_list>
#include <string>
#include <vector>

// What the program does with each signal, as one table says (signals.cpp):
// - breakKey: SIGINT stands for the Ctrl+Break key;
// - endRequest: SIGTERM, SIGHUP and SIGQUIT end the program as endProgram does, exit code 0;
// - endThenRaise: every other signal whose default action ends a process (SIGUSR1, SIGALRM,
//   SIGXCPU, the real-time signals, ...) ends it as SIGTERM does, the terminal given back, and is
//   then raised again with its default action, so that the parent sees 128+n and a signal that
//   dumps core still can;
// - resize: SIGWINCH, the terminal changed its size; continued: SIGCONT, after a stop;
// - ignored: SIGPIPE and SIGXFSZ, so that the write fails instead;
// - stop: SIGTSTP, SIGTTIN and SIGTTOU give the terminal back before the stop (console/terminal);
// - crash: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT give the terminal back and end the
//   program by the signal (console/terminal);
// - untouched: SIGCHLD and SIGURG keep their default action (none), SIGKILL and SIGSTOP cannot be
//   caught.
enum class SignalRole {
  breakKey,
  endRequest,
  endThenRaise,
  resize,
  continued,
  ignored,
  stop,
  crash,
  untouched,
};

// The role of a signal by the table; untouched for a number that no signal has.
SignalRole roleOfSignal(int number);

// The signals of a role, in the table's order (the real-time signals among endThenRaise).
std::vector<int> signalsWithRole(SignalRole role);

// Its name: "SIGUSR1", "SIGRTMIN+2"; the number for one that has none.
std::string signalName(int number);

// Installs the handlers of the roles breakKey, endRequest, endThenRaise, resize, continued and
// ignored.
void installSignalHandlers();

// Readable while a signal has arrived since the last clearSignalWake (for poll).
int signalWakeFd();

// Empties the wake descriptor. A wait does so before it looks at the signals, so that one that
// arrives after the look still ends the wait.
void clearSignalWake();

// A SIGINT arrived since the last call.
bool takeBreakSignal();

// A SIGWINCH arrived since the last call.
bool takeResizeSignal();

// A SIGCONT arrived since the last call.
bool takeContinueSignal();

// A signal that ends the program arrived (endRequest or endThenRaise).
bool endRequested();

// The first signal that ends the program to arrive; 0 before one has.
int endSignal();

// How many times SIGCONT has arrived since the start: a change between two looks tells that the
// program was stopped (or continued without a stop) in between.
unsigned continuesSoFar();

// Ends the program as endProgram does, with the end signal that arrived, if any.
void checkEndRequest();

// Once the end sequence is over: an endThenRaise signal that arrived is raised again with its
// default action, which ends the process by it. Returns when none arrived.
void raiseEndSignalAgain();

// SIGINT and SIGQUIT ignored (while a command runs) or handled again.
void ignoreInterrupts(bool ignore);

// The action of a signal that runs `handler` (a function, SIG_IGN or SIG_DFL) with the signals in
// `blocked` held back meanwhile. Without SA_RESTART: a blocking call that the signal interrupts
// returns, so that a wait can look at what arrived. Async-signal-safe, as setSignalAction is.
struct sigaction signalAction(void (*handler)(int), std::initializer_list<int> blocked = {});

// Sets the action of a signal, and gives the one it had (to put back later the same way).
struct sigaction setSignalAction(int number, const struct sigaction& action);

// Whether a signal is ignored now, as the program's parent may have left it.
bool signalIsIgnored(int number);
