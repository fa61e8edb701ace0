#include "support/raisedError.hpp"

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/startUp.hpp"

std::optional<RaisedError> raisedBy(const std::function<void()>& body) {
  startErrorTrap();
  std::optional<RaisedError> result;
  try {
    body();
  } catch (const ProgramEnd& end) {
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
