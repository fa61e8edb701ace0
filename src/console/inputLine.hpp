#pragma once
#include "system/callSite.hpp"
#include "system/text.hpp"

// Shows the prompt and "? ", lets the user type and edit one line, and gives the one value that
// the line holds; a line that holds more than one value is refused with "Redo from start" and
// asked for again.
Text inputLine(const Text& prompt, CallSite site = CallSite::current());
