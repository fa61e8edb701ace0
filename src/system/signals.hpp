#pragma once

// Signals as the program sees them: SIGINT stands for the Ctrl+Break key; SIGTERM, SIGHUP and
// SIGQUIT end the program as endProgram does; SIGWINCH tells that the terminal changed its size; a
// crash restores the terminal before the program dies.
void installSignalHandlers();

// Readable while a signal has arrived that the program has not yet looked at (for poll).
int signalWakeFd();

// A SIGINT arrived since the last call.
bool takeBreakSignal();

// A SIGWINCH arrived since the last call.
bool takeResizeSignal();

// SIGTERM, SIGHUP or SIGQUIT arrived.
bool endRequested();

// Ends the program as endProgram does when an end was requested.
void checkEndRequest();

// SIGINT and SIGQUIT ignored (while a command runs) or handled again.
void ignoreInterrupts(bool ignore);
