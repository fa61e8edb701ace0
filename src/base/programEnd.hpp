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
  std::string failure;  // a start-up failure: what is wrong, for standard error
};

// Ends the program with exit code 0.
[[noreturn]] void endProgram(CallSite site = CallSite::current());

// Ends the program with the fatal error report for the error, and exit code 1.
[[noreturn]] void fatalReport(const RuntimeError& error);

// The break key during line input: "*Break*" where the cursor stands, and exit code 0.
[[noreturn]] void breakProgram();

// A failure before the program runs: what is wrong, naming the variable, the path and the cause
// ("TARNWICK_DRIVE_C=/nope: No such file or directory"), and exit code 1.
[[noreturn]] void startUpFailure(const std::string& what);

// The exact bytes that the end shows on standard output before its sequence: the fatal report (a
// line end, the message and its location, a line end), "*Break*", or nothing.
std::string endReportText(const ProgramEnd& end);

// The line that a start-up failure shows on standard error: "<program>: <what is wrong>".
std::string startUpFailureText(const ProgramEnd& end, const char* program);

// "Hit any key to return to system".
const char* keyPromptText();
