#pragma once
#include <cstdint>
#include <new>
#include <optional>

#include "system/callSite.hpp"
#include "system/runtimeError.hpp"

using ErrorHandler = void (*)();

// The one error trap of the run. Unarmed while there is no handler; armed once installHandler has
// set one; handling while the handler runs (handlerActive). An error raised while armed enters the
// handler on top of the procedure in which it arose; every other error is fatal.
struct ErrorTrap {
  ErrorHandler handler = nullptr;
  bool handlerActive = false;
  std::uint16_t errorCode = 0;
  CodePlace errorLocation{};
  std::uint16_t errorLine = 0;  // every statement of this program has line number 0
  int failedStatement = 0;      // the retry point of the statement in which the error arose
};

ErrorTrap& errorTrap();

void installHandler(ErrorHandler handler);

// The number of the error being handled, 0 when there is none.
std::int16_t errorNumber();

// Raises error `number`; 0 and every number outside 1..255 raise error 5 instead.
[[noreturn]] void raiseError(int number, CallSite site = CallSite::current());

// Leaves the running handler and performs the failed statement again from its first step.
[[noreturn]] void retryFailedStatement();

// Rounds to the nearest integer, a half to the even one; error 6 outside -32768..32767.
std::int16_t singleToInteger(float value, CallSite site = CallSite::current());

namespace trapInternals {

extern int serviceDepth;
extern int statementDepth;
extern int currentStatement;

struct RetryStatement {
  int statement;
};

[[noreturn]] void dispatchError(RuntimeError error, CodePlace place);

// A retry point: the statement that retryFailedStatement performs again.
struct StatementScope {
  StatementScope();
  ~StatementScope();
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;
  int id;
  int savedStatement;
};

struct ServiceScope {
  ServiceScope() { ++serviceDepth; }
  ~ServiceScope() { --serviceDepth; }
  ServiceScope(const ServiceScope&) = delete;
  ServiceScope& operator=(const ServiceScope&) = delete;
};

template <class Body>
decltype(auto) retryable(Body& body) {
  for (;;) {
    StatementScope scope;
    try {
      return body();
    } catch (const RetryStatement& retry) {
      if (retry.statement != scope.id) throw;
    }
  }
}

template <class Body>
decltype(auto) guarded(const CallSite& site, Body& body) {
  std::optional<RuntimeError> failure;
  try {
    ServiceScope scope;
    return body();
  } catch (const RuntimeError& error) {
    failure = error;
  } catch (const std::bad_alloc&) {
    failure = RuntimeError{outOfStringSpace, {}};
  }
  dispatchError(*failure, codePlaceOf(site));
}

}  // namespace trapInternals

// Runs the body of a service that the program's code called at `site`. A RuntimeError thrown
// inside it, also by a service that it calls in turn, is raised with the place of the outermost
// call. A call that stands outside an explicit statement is a statement of its own for the retry.
template <class Body>
decltype(auto) serviceCall(const CallSite& site, Body&& body) {
  using namespace trapInternals;
  if (serviceDepth > 0) return body();
  auto call = [&]() -> decltype(auto) { return guarded(site, body); };
  if (statementDepth > 0) return call();
  return retryable(call);
}

// A statement of the program's code made of several steps, which a retry performs again as a
// whole, arguments included.
template <class Body>
void statement(Body&& body) {
  using namespace trapInternals;
  auto counted = [&] {
    ++statementDepth;
    try {
      body();
    } catch (...) {
      --statementDepth;
      throw;
    }
    --statementDepth;
  };
  retryable(counted);
}

// Puts the trap back to its state at program start (for tests).
void resetErrorTrap();
