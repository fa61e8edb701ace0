#include "support/raisedError.hpp"

#include "system/errorTrap.hpp"

namespace {

struct LeaveBody {};

RaisedError recorded;

void recordingHandler() {
  recorded = RaisedError{errorTrap().errorCode, errorTrap().errorLocation};
  throw LeaveBody{};
}

}  // namespace

std::optional<RaisedError> raisedBy(const std::function<void()>& body) {
  resetErrorTrap();
  installHandler(recordingHandler);
  std::optional<RaisedError> result;
  try {
    body();
  } catch (const LeaveBody&) {
    result = recorded;
  }
  resetErrorTrap();
  return result;
}

int errorRaisedBy(const std::function<void()>& body) {
  auto raised = raisedBy(body);
  return raised ? raised->code : 0;
}
