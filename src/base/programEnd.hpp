#pragma once
#include <cstdint>
#include <string>

#include "base/runtimeError.hpp"

// Every end of the program is raised as a ProgramEnd and taken by the program's entry, which shows
// what the end shows, runs the end sequence (the channels closed, the key prompt where it belongs,
// the terminal given back) and exits with the exit code.
struct ProgramEnd {
  std::uint16_t code = 0;  // 0 for endProgram; else the error's code, breakCode or a start-up failure's
  CodePlace place{};       // of the failed call, or of the call that ended the program
  int exitCode = 0;
};

// Ends the program with exit code 0.
[[noreturn]] void endProgram(CallSite site = CallSite::current());

// Ends the program with the fatal error report for the error, and exit code 1.
[[noreturn]] void fatalReport(const RuntimeError& error);

// The break key during line input: "*Break*" where the cursor stands, and exit code 0.
[[noreturn]] void breakProgram();

// A failure at start-up: its text between two line ends, and exit code 1.
[[noreturn]] void startUpFailure(std::uint16_t code);

// The exact bytes that the end shows before its sequence: the fatal report (a line end, the
// message, the location unless it is a start-up failure, a line end), "*Break*", or nothing.
std::string endReportText(const ProgramEnd& end);

// "Hit any key to return to system".
const char* keyPromptText();

// Signals as the program sees them: SIGINT stands for the Ctrl+Break key; SIGTERM, SIGHUP and
// SIGQUIT end the program as endProgram does; SIGWINCH tells that the terminal changed its size.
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
