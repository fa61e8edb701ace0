#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/runtimeError.hpp"

// The one error trap of the run, and how an error travels through it.
//
// Every service runs its body through serviceCall, with the place of the program's call. A
// RuntimeError thrown inside the body, also by a service that it calls in turn, is raised with the
// place of that outermost call. With a handler installed and not running, the handler is entered
// on top of the procedure in which the error arose, which stays suspended with its local values.
// The handler leaves by retryFailedStatement, which unwinds to the failed call and performs it
// again from its start (an open then resolves its name anew, in the directory current at the
// retry), or by ending the program. Every other error, and every error raised while the handler
// runs (also in a procedure that it calls), ends the program with the fatal report.

using ErrorHandler = void (*)();

// The trap as the program starts: no handler, no error being handled.
void startErrorTrap();

// The handler that the errors of the run enter from now on (nullptr: none, every error is fatal).
void installHandler(ErrorHandler handler);

// The number of the error being handled, 0 when there is none.
std::int16_t errorNumber();

// Raises error `number`; 0 and every number outside 1..255 raise error 5 instead.
[[noreturn]] void raiseError(int number, CallSite site = CallSite::current());

// Leaves the running handler and performs the failed call again.
[[noreturn]] void retryFailedStatement();

// Rounds to the nearest integer, a half to the even one; error 6 outside -32768..32767.
std::int16_t singleToInteger(float value, CallSite site = CallSite::current());

namespace trapInternals {
// Runs `run(body)` as the body of a service called at `site`.
void runService(const CallSite& site, void (*run)(void*), void* body);
}  // namespace trapInternals

// Runs the body of a service that the program's code called at `site`, and gives its result.
template <class Body>
auto serviceCall(const CallSite& site, Body&& body) {
  using Result = decltype(body());
  if constexpr (std::is_void_v<Result>) {
    auto call = [&] { body(); };
    auto run = [](void* called) { (*static_cast<decltype(call)*>(called))(); };
    trapInternals::runService(site, run, &call);
  } else {
    std::optional<Result> result;
    auto store = [&] { result.emplace(body()); };
    auto run = [](void* called) { (*static_cast<decltype(store)*>(called))(); };
    trapInternals::runService(site, run, &store);
    return std::move(*result);
  }
}
