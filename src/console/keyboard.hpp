#pragma once
#include <optional>

#include "base/text.hpp"
#include "console/keyDecoder.hpp"

// The text that pollKey and waitKey give: empty for no key, one character for an ordinary key,
// NUL and the scan code for an extended key; NUL NUL from waitKey for the break key.
using KeyCode = Text;

// Takes at most one waiting key, without waiting (when standard input is the console).
KeyCode pollKey();

// Waits for the next key and takes it.
KeyCode waitKey();

// A key that is already waiting, as waitKey would give it, or the empty text when none waits.
KeyCode takeWaitingKey();

// Throws away every key that waits.
void discardTypeAhead();

// Waits for one key from standard input without echo, and takes it whole (the key prompt).
void waitAnyKey();

// One byte of redirected standard input; none at its end.
std::optional<unsigned char> readInputByte();

// Asks the terminal where its cursor stands (a short wait for the answer); a terminal that is not
// drawn on is not asked.
std::optional<CursorReport> askCursorPosition();

// The keyboard as the program starts on its terminal: no key waits.
void startKeyboard();
