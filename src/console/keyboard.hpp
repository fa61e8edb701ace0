#pragma once
#include <chrono>
#include <optional>

#include "console/keyDecoder.hpp"

// Takes at most one waiting key, without waiting (when standard input is the console).
KeyCode pollKey();

// Waits for the next key and takes it.
KeyCode waitKey();

// Sleeps until a key waits (it stays for pollKey to take), the deadline has come, or a frame of
// what changed fell due and was drawn: then it gives the frame's time. An end signal ends the
// program, and so does a terminal that has hung up. A sleep asks the terminal and the signals
// only what it was woken for. With standard input not the console it returns at once: pollKey
// waits there itself.
std::optional<std::chrono::steady_clock::time_point> waitForKeyUntil(
    std::chrono::steady_clock::time_point deadline);

// From how long a sleep lasts on, the kernel's slack on a poll's timeout matters: a thousandth of
// the timeout for a process of ordinary priority (a millisecond a second).
inline constexpr std::chrono::milliseconds longSleep{200};

// The timeout that one sleep for a wait of this length asks for: the wait itself, or for a long
// sleep that much less that the kernel's slack ends it at its time rather than after, in one go.
std::chrono::nanoseconds sleepAskedFor(std::chrono::nanoseconds wait);

// Whether a sleep for a wait of this length that timed out `rest` before its time ended early
// within the part that sleepAskedFor left to the kernel's slack (a timer may fire anywhere in it).
// The rest is then waited out awake: sleeping it again would wake the program a second time.
bool waitsOutRest(std::chrono::nanoseconds wait, std::chrono::nanoseconds rest);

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
