#pragma once

#include "base/runtimeError.hpp"
#include "base/text.hpp"
#include "console/keyboard.hpp"

// Shows the prompt and "? ", lets the user type and edit one line, and gives the one value that
// the line holds; a line that holds more than one value is refused with "Redo from start" and
// asked for again. The keys come from the keyboard. `beforeKeyWait`, when given, is called each
// time the entry is about to wait for a key on the console, with the screen as the wait shows it.
Text inputLine(const Text& prompt, void (*beforeKeyWait)() = nullptr,
               CallSite site = CallSite::current());
