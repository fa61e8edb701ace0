#pragma once

#include "base/runtimeError.hpp"
#include "base/text.hpp"
#include "console/keyboard.hpp"

// Where line input takes its keys: the keyboard's own operations, unless the caller gives others.
struct LineKeys {
  KeyCode (*waitKey)() = ::waitKey;
  KeyCode (*takeWaitingKey)() = ::takeWaitingKey;
  KeyCode (*readInputKey)() = ::readInputKey;
  void (*discardTypeAhead)() = ::discardTypeAhead;
};

// Shows the prompt and "? ", lets the user type and edit one line, and gives the one value that
// the line holds; a line that holds more than one value is refused with "Redo from start" and
// asked for again.
Text inputLine(const Text& prompt, const LineKeys& keys = LineKeys{},
               CallSite site = CallSite::current());
