#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/runtimeError.hpp"

// What a body raised: the error's number and the code place of the failed call.
struct RaisedError {
  std::uint16_t code = 0;
  CodePlace place{};
};

// Runs the body with the trap as at program start and no handler, so that the first error it
// raises ends it with the fatal report; gives that error. Nothing raised: no value.
std::optional<RaisedError> raisedBy(const std::function<void()>& body);

// The error number that the body raised, 0 when it raised nothing.
int errorRaisedBy(const std::function<void()>& body);

// Runs the body; when it ends the program, the end runs as at the program's entry (what it shows
// goes to standard output, then the end sequence) and its exit code is given; -1 when the body
// returned.
int exitCodeOf(const std::function<void()>& body);

// What a body wrote to standard output, and the exit code with which it ended the program (-1 when
// it returned). It runs with the trap as at program start and no handler installed.
struct Ending {
  std::string output;
  int exitCode = -1;
};
Ending endingOf(const std::function<void()>& body);

// The message of the fatal report that is the whole output; else a note that it is none.
std::string reportedText(const std::string& output);
