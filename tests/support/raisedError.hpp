#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "system/callSite.hpp"

// What a body raised: the error's number and the code place of the failed call.
struct RaisedError {
  std::uint16_t code = 0;
  CodePlace place{};
};

// Runs the body with a handler installed that records the first error it raises and leaves the
// body at once (without the program's end). Nothing raised: no value. The trap is reset before and
// after.
std::optional<RaisedError> raisedBy(const std::function<void()>& body);

// The error number that the body raised, 0 when it raised nothing.
int errorRaisedBy(const std::function<void()>& body);
