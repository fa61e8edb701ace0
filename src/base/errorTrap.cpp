// The one error trap of the run: the outermost service call gives an error the place of the
// program's call, enters the installed handler on top of the suspended procedure, or ends the
// program with the fatal report; retryFailedStatement unwinds to the failed call and runs it again.

#include "base/errorTrap.hpp"

#include <cmath>
#include <new>

#include "base/programEnd.hpp"

namespace {

// Unarmed while there is no handler; armed once installHandler has set one; handling while the
// handler runs (handlerActive).
struct ErrorTrap {
  ErrorHandler handler = nullptr;
  bool handlerActive = false;
  std::uint16_t errorCode = 0;
  std::uint16_t errorLine = 0;  // every statement of this program has line number 0
  int failedStatement = 0;      // the retry point of the call in which the error arose
};

ErrorTrap trap;

// Service calls under way: only the outermost one is a statement of the program's code, with a
// retry point of its own.
int serviceDepth = 0;
int currentStatement = 0;
int statementCount = 0;

struct RetryStatement {
  int statement;
};

struct DepthScope {
  DepthScope() { ++serviceDepth; }
  ~DepthScope() { --serviceDepth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// The retry point of one outermost call, which retryFailedStatement throws back to.
struct RetryPoint {
  RetryPoint() : id(++statementCount), saved(currentStatement) { currentStatement = id; }
  ~RetryPoint() { currentStatement = saved; }
  RetryPoint(const RetryPoint&) = delete;
  RetryPoint& operator=(const RetryPoint&) = delete;
  int id;
  int saved;
};

[[noreturn]] void dispatchError(RuntimeError error, CodePlace place) {
  error.place = place;
  trap.errorCode = error.code;
  bool ordinary = error.code >= 1 && error.code <= 255;
  if (!ordinary || trap.handler == nullptr || trap.handlerActive) fatalReport(error);

  trap.errorLine = 0;
  trap.failedStatement = currentStatement;
  trap.handlerActive = true;
  // The handler runs on top of the suspended procedure. It leaves by retryFailedStatement, which
  // unwinds to the failed call, or by ending the program; one that falls off its end would leave
  // the call unperformed, which is reported as the error itself.
  trap.handler();
  fatalReport(error);
}

// The body under the trap: its failure is raised with the place of the call.
void runGuarded(const CallSite& site, void (*run)(void*), void* body) {
  std::optional<RuntimeError> failure;
  try {
    DepthScope depth;
    run(body);
    return;
  } catch (const RuntimeError& error) {
    failure = error;
  } catch (const std::bad_alloc&) {
    failure = RuntimeError{outOfStringSpace, {}};
  }
  dispatchError(*failure, codePlaceOf(site));
}

}  // namespace

void trapInternals::runService(const CallSite& site, void (*run)(void*), void* body) {
  if (serviceDepth > 0) return run(body);
  for (;;) {
    RetryPoint point;
    try {
      runGuarded(site, run, body);
      return;
    } catch (const RetryStatement& retry) {
      if (retry.statement != point.id) throw;
    }
  }
}

void startErrorTrap() {
  trap = ErrorTrap{};
  serviceDepth = 0;
  currentStatement = 0;
}

void installHandler(ErrorHandler handler) { trap.handler = handler; }

std::int16_t errorNumber() {
  return trap.errorCode <= 255 ? static_cast<std::int16_t>(trap.errorCode) : std::int16_t{0};
}

void raiseError(int number, CallSite site) {
  serviceCall(site, [&] {
    throwError(number >= 1 && number <= 255 ? static_cast<std::uint16_t>(number)
                                            : std::uint16_t{illegalFunctionCall});
  });
  __builtin_unreachable();
}

void retryFailedStatement() {
  if (!trap.handlerActive) fatalReport(RuntimeError{illegalFunctionCall, {}});
  trap.errorCode = 0;
  trap.handlerActive = false;
  throw RetryStatement{trap.failedStatement};
}

std::int16_t singleToInteger(float value, CallSite site) {
  return serviceCall(site, [&] {
    // nearbyint rounds in the default mode: to the nearest, a half to the even neighbour.
    double rounded = std::nearbyint(static_cast<double>(value));
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) throwError(overflowError);
    return static_cast<std::int16_t>(rounded);
  });
}
