#include "system/errorTrap.hpp"

#include <cmath>

#include "system/programEnd.hpp"

namespace trapInternals {

int serviceDepth = 0;
int statementDepth = 0;
int currentStatement = 0;
static int statementCount = 0;

StatementScope::StatementScope() : id(++statementCount), savedStatement(currentStatement) {
  currentStatement = id;
}

StatementScope::~StatementScope() { currentStatement = savedStatement; }

void dispatchError(RuntimeError error, CodePlace place) {
  ErrorTrap& trap = errorTrap();
  error.place = place;
  trap.errorCode = error.code;
  bool ordinary = error.code >= 1 && error.code <= 255;
  if (!ordinary || trap.handler == nullptr || trap.handlerActive) fatalReport(error);

  trap.errorLocation = place;
  trap.errorLine = 0;
  trap.failedStatement = currentStatement;
  trap.handlerActive = true;
  // The handler runs on top of the suspended procedure. It leaves by retryFailedStatement, which
  // unwinds to the failed statement, or by ending the program; one that falls off its end would
  // leave the statement unperformed, which is reported as the error itself.
  trap.handler();
  fatalReport(error);
}

}  // namespace trapInternals

namespace {
ErrorTrap theTrap;
}

ErrorTrap& errorTrap() { return theTrap; }

void installHandler(ErrorHandler handler) { theTrap.handler = handler; }

std::int16_t errorNumber() {
  return theTrap.errorCode <= 255 ? static_cast<std::int16_t>(theTrap.errorCode) : std::int16_t{0};
}

void raiseError(int number, CallSite site) {
  serviceCall(site, [&] {
    throwError(number >= 1 && number <= 255 ? static_cast<std::uint16_t>(number)
                                            : std::uint16_t{illegalFunctionCall});
  });
  __builtin_unreachable();
}

void retryFailedStatement() {
  if (!theTrap.handlerActive) fatalReport(RuntimeError{illegalFunctionCall, {}});
  theTrap.errorCode = 0;
  theTrap.handlerActive = false;
  throw trapInternals::RetryStatement{theTrap.failedStatement};
}

std::int16_t singleToInteger(float value, CallSite site) {
  return serviceCall(site, [&] {
    // nearbyint rounds in the default mode: to the nearest, a half to the even neighbour.
    double rounded = std::nearbyint(static_cast<double>(value));
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) throwError(overflowError);
    return static_cast<std::int16_t>(rounded);
  });
}

void throwError(std::uint16_t code) { throw RuntimeError{code, {}}; }

void resetErrorTrap() {
  theTrap = ErrorTrap{};
  trapInternals::serviceDepth = 0;
  trapInternals::statementDepth = 0;
  trapInternals::currentStatement = 0;
}
