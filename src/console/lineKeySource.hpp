#pragma once
#include <optional>

#include "console/keyboard.hpp"

// Where line input takes its keys: the keyboard's own operations, unless a test has put others in
// their place.
struct LineKeySource {
  KeyCode (*waitKey)() = ::waitKey;
  KeyCode (*takeWaitingKey)() = ::takeWaitingKey;
  std::optional<unsigned char> (*readInputByte)() = ::readInputByte;
  void (*discardTypeAhead)() = ::discardTypeAhead;
};

LineKeySource& lineKeySource();
