#pragma once
#include "base/runtimeError.hpp"
#include "base/text.hpp"

// The schedule, in the order of its file's records.
struct ScheduleRecord {
  Text eventTime;    // time of day of the event, as typed, compared with the clock text
  Text programName;  // the command line that the event runs
  Text programPath;  // the drive and directory made current before the command runs
  Text cycleAnswer;  // "n" or "N" ends the program after the event
};

// Whether the event runs once: the cycle answer "n" or "N" ends the program after it.
inline bool runsOnce(const ScheduleRecord& schedule) {
  return schedule.cycleAnswer == "n" || schedule.cycleAnswer == "N";
}

// The file channels 1..255 through which the schedule file is read and written. Every operation
// raises a RuntimeError on failure.
inline constexpr int lastChannel = 255;

// Binds the closed channel to the existing file of that name, read position at its start.
void openForReading(int channel, const Text& name, CallSite site = CallSite::current());

// Binds the closed channel to the named file for writing. The file is replaced as a whole at the
// close: until then its old contents stay untouched. A file in a folder that others may write
// without the sticky bit, which the next load would refuse, is refused at once (75).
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

// Whether a load takes the shared lock that keeps it apart from another program's save under
// way (70 while one holds the file). A look at the schedule beside a running timer takes none:
// a save replaces the file as a whole, so a read without the lock gets the old file or the new.
enum class ReadLock { shared, none };

// The load of the schedule: the file of that name opened for reading on the channel, its four
// records read into the fields in file order, the channel closed. A file that the user does not
// control (see trustOfFile), or one reached through another user's link, is refused: before the
// screen is first used as a start-up failure that says why, after it with error 75.
void loadSchedule(int channel, const Text& name, ScheduleRecord& schedule,
                  ReadLock lock = ReadLock::shared, CallSite site = CallSite::current());
