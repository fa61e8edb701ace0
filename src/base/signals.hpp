#pragma once
#include <csignal>
#include <initializer_list>

// Signals as the program sees them: SIGINT stands for the Ctrl+Break key; SIGTERM, SIGHUP and
// SIGQUIT end the program as endProgram does; SIGWINCH tells that the terminal changed its size;
// SIGCONT that the program goes on after a stop.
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

// SIGTERM, SIGHUP or SIGQUIT arrived.
bool endRequested();

// Ends the program as endProgram does when an end was requested.
void checkEndRequest();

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
