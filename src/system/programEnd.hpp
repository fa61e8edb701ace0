#pragma once
#include <cstdint>
#include <string>

#include "system/callSite.hpp"
#include "system/runtimeError.hpp"

// Thrown by every end of the program once the end sequence has run; the entry point returns the
// exit code.
struct ProgramEnd {
  int exitCode;
};

// Closes every file and ends the program with exit code 0.
[[noreturn]] void endProgram(CallSite site = CallSite::current());

// The fatal error report for the error, then the end sequence.
[[noreturn]] void fatalReport(const RuntimeError& error);

// The break key during line input: "*Break*" where the cursor stands, then the end sequence.
[[noreturn]] void breakProgram();

// A failure at start-up: its text between two line ends, and exit code 1.
[[noreturn]] void startUpFailure(std::uint16_t code);

// The exact bytes of the fatal report for an error.
std::string fatalReportText(const RuntimeError& error);

// The busy pause of the key prompt: 200 x 1000 empty steps.
void keyPromptPause();
