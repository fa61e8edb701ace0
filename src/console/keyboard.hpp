#pragma once
#include <chrono>
#include <optional>

#include "console/keyDecoder.hpp"

// Takes at most one waiting key, without waiting (when standard input is the console).
KeyCode pollKey();

// Waits for the next key and takes it.
KeyCode waitKey();

// Sleeps until a key waits (it stays for pollKey to take) or the deadline has come; an end signal
// ends the program, and so does a terminal that has hung up. Frames that fall due meanwhile are
// drawn. With standard input not the console it returns at once: pollKey waits there itself.
void waitForKeyUntil(std::chrono::steady_clock::time_point deadline);

// A key that is already waiting, as waitKey would give it, or the empty text when none waits.
KeyCode takeWaitingKey();

// Throws away every key that waits.
void discardTypeAhead();

// Waits for one key from standard input without echo, and takes it whole (the key prompt).
void waitAnyKey();

// Redirected standard input as line input takes it: the key of its next byte (one character), the
// break key (NUL NUL) when a SIGINT came first, or the empty text at the end of the input. An end
// signal, or a terminal that has hung up, ends the program at every byte; a read that fails ends
// it with unreadableInput.
KeyCode readInputKey();

// Asks the terminal where its cursor stands (a short wait for the answer); a terminal that is not
// drawn on, or that the program does not hold (an end came while it waited for the foreground), is
// not asked.
std::optional<CursorReport> askCursorPosition();

// The keyboard as the program starts on its terminal: no key waits.
void startKeyboard();
