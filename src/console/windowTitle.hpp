#pragma once
#include <cstddef>
#include <string>

#include "base/text.hpp"

// The opt-in window title (TARNWICK_TITLE=1): while the clock runs, the terminal's window title
// shows the event and the time left ("Tarnwick 12:00:00 in 1:23:45 (backup.sh)"). The terminal's
// own title is saved on its title stack with the first title and restored whenever the program
// gives the terminal away (a stop, a command, the end, a crash); it is saved and set again when
// the program takes the terminal back. Only a type that has both the title and the stack gets a
// byte of it.

// The longest title, in bytes of UTF-8: the command is shown only when the whole of it fits.
inline constexpr std::size_t longestTitle = 80;

// Whether a value of TARNWICK_TITLE asks for the title: "1" does; unset (null) and empty do not.
// Anything else is a start-up failure that names the variable and the value.
bool titleWantedBy(const char* value);

// Reads TARNWICK_TITLE, once at start.
void startWindowTitle();

// The title for the event at the clock text: "Tarnwick", the event time, "in" and the time left
// until the clock shows it (hours, minutes and seconds, "0:00:05"), and the command in brackets
// when the whole title then fits in longestTitle bytes. An event time that the clock never shows
// has no time left. Cleaned as every field of a sequence is (sequenceFieldText).
std::string windowTitleText(const Text& eventTime, const Text& command, const Text& clockText);

// The title of the event at the clock text, to go out with the next frame, when the title is
// wanted and the terminal has it; only when it differs from the one before, so once per change of
// the clock text, not at every place.
void showTimeLeftInTitle(const Text& eventTime, const Text& command, const Text& clockText);

// The title is no longer shown, and the terminal's own is restored: the program ends.
void endWindowTitle();

// What the next frame carries of the title: the terminal's own saved on its stack first when the
// program has not saved it since it took the terminal, then the program's title when it is new to
// the terminal. Whether the frame holds the save (for writeTerminalSavingTitle).
bool appendTitleForFrame(std::string& frame);

// Whether the title has something for the next frame.
bool titleDueWithFrame();
