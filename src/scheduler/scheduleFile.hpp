#pragma once
#include "system/callSite.hpp"
#include "system/text.hpp"

// The file channels 1..255 through which the schedule file is read and written. Every operation
// raises a RuntimeError on failure.
inline constexpr int lastChannel = 255;

// Binds the closed channel to the existing file of that name, read position at its start.
void openForReading(int channel, const Text& name, CallSite site = CallSite::current());

// Binds the closed channel to the named file for writing. The file is replaced as a whole at the
// close: until then its old contents stay untouched.
void openForWriting(int channel, const Text& name, CallSite site = CallSite::current());

// The next record of a channel open for reading.
Text readTextValue(int channel, CallSite site = CallSite::current());

// The text's bytes, then CR LF.
void writeTextLine(int channel, const Text& text, CallSite site = CallSite::current());

// Writes what the channel holds and frees it; a closed channel is left as it is.
void closeChannel(int channel, CallSite site = CallSite::current());

// Whether a file of that name exists (a first run of the setup dialog finds none).
bool fileExists(const Text& name, CallSite site = CallSite::current());

// Closes every open channel, as the program's end does.
void closeAllChannels();
