/*
 * Runs a body in the test's own process and turns the ProgramEnd it throws into a value to
 * compare. The error trap is shared state, so raisedBy and endingOf restart it before and after
 * the body.
 */
#include "support/raisedError.hpp"

#include <regex>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "scheduler/scheduleFile.hpp"
#include "support/capturedOutput.hpp"
#include "system/startUp.hpp"

std::optional<RaisedError> raisedBy(const std::function<void()>& body) {
  startErrorTrap();
  std::optional<RaisedError> result;
  try {
    body();
  } catch (const ProgramEnd& end) {
    // An end with code 0 is no error and leaves the result empty.
    if (end.code >= 1 && end.code <= 255) result = RaisedError{end.code, end.place};
  }
  startErrorTrap();
  return result;
}

int errorRaisedBy(const std::function<void()>& body) {
  auto raised = raisedBy(body);
  return raised ? raised->code : 0;
}

int exitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return finishProgram(end, closeAllChannels);
  }
  return -1;
}

Ending endingOf(const std::function<void()>& body) {
  startErrorTrap();
  Ending ending;
  {
    CapturedOutput output;
    ending.exitCode = exitCodeOf(body);
    // Read while the capture still exists.
    ending.output = output.text();
  }
  startErrorTrap();
  return ending;
}

std::string reportedText(const std::string& output) {
  static const std::regex reportForm(
      "\r\n(.*) in line 0 of module TARNWIK1 at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  std::smatch match;
  // The whole output must match, so text before or after the report makes it fail.
  if (!std::regex_match(output, match, reportForm)) return "(not a report: " + output + ")";
  return match[1];
}
