#pragma once
#include <cstdint>
#include <string>

#include "base/runtimeError.hpp"

// Every end of the program is raised as a ProgramEnd and taken by the program's entry, which shows
// what the end shows, runs the end sequence (the channels closed, the key prompt where it belongs,
// the terminal given back) and exits with the exit code.
struct ProgramEnd {
  std::uint16_t code =
      0;              // 0 for endProgram; else the error's code, breakCode or startUpFailureCode
  CodePlace place{};  // of the failed call, or of the call that ended the program
  int exitCode = 0;
  std::string failure;  // what is wrong, for standard error: a start-up failure, unreadable input
  int signal = 0;       // the signal that ended the program; 0 for none
};

// Ends the program with exit code 0.
[[noreturn]] void endProgram(CallSite site = CallSite::current());

// Ends the program as endProgram does, for a signal, with the exit code that its parent is to see.
[[noreturn]] void endProgramBySignal(int signal, int exitCode, CallSite site = CallSite::current());

// Ends the program with the fatal error report for the error, and exit code 1.
[[noreturn]] void fatalReport(const RuntimeError& error);

// The break key during line input: "*Break*" where the cursor stands, and exit code 0.
[[noreturn]] void breakProgram();

// A failure before the program runs: what is wrong, naming the variable, the path and the cause
// ("TARNWICK_DRIVE_C=/nope: No such file or directory"), and exit code 1.
[[noreturn]] void startUpFailure(const std::string& what);

// A start with privileges that the caller lacks (set-user-ID, set-group-ID, file capabilities: the
// kernel's secure execution) is a start-up failure: the program would run commands, and a COMSPEC
// or a directory of the caller's choice, with them.
void refusePrivilegedStart();

// Standard input that cannot be read (opened write-only, a folder, a read that fails with the
// error): what is wrong, with the way to keep a timer running past the login.
std::string unreadableInputText(int error);

// A read of standard input failed while the program runs: the program ends as endProgram does,
// then says what is wrong (unreadableInputText) on standard error, and exit code 1.
[[noreturn]] void unreadableInput(int error, CallSite site = CallSite::current());

// The exact bytes that the end shows on standard output before its sequence: the fatal report (a
// line end, the message and its location, a line end), "*Break*", or nothing.
std::string endReportText(const ProgramEnd& end);

// The message that the fatal report gives for an error's code: "Path not found".
const char* errorMessage(std::uint16_t code);

// The line that a start-up failure shows on standard error: "<program>: <what is wrong>".
std::string startUpFailureText(const ProgramEnd& end, const char* program);

// "Hit any key to return to system".
const char* keyPromptText();
