#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "base/programEnd.hpp"
#include "base/text.hpp"
#include "system/catchUp.hpp"
#include "system/runCommand.hpp"

// The opt-in record of runs (TARNWICK_LOG, a host path): one JSON object per line, appended, for
// each launch, end of the event's command, missed occurrence, withheld launch and end of the
// program. Every record has "record" (what happened) and "time" (local date and time with
// milliseconds and the zone's offset); a record written after lines that could not be written has
// "lost", their number. A write that fails never ends the program nor shows on its screen. Every
// line is whole: a line that goes out in part is cut off again. Before each line the path is
// looked at: when it names another file than the one open, or none (a rotation renamed, removed
// or replaced it), it is opened again as at start, and a line that finds nothing to open there is
// lost and counted.

// Opens the file that TARNWICK_LOG names, at start (see openRunLog). One that cannot be
// opened is a start-up failure naming the variable, the path and the cause. Nothing is recorded
// when the variable is unset or empty.
void startRunLog();

// Looks at the file that TARNWICK_LOG names as startRunLog would open it (see lookAtRunLog),
// with the same start-up failure, and leaves it as it is.
void checkRunLogSetting();

// Opens a record file for appending, closed in every command: a regular file only, never waiting
// on a FIFO or a device; an existing one must be the user's and not writable by others (by its
// group only when that is the user's private group), and every link on its path, folders
// included, the user's or root's. A missing file is created with mode 0600 less the umask. Gives
// its descriptor, or -1 with errno set: ELOOP for another user's link, EACCES for a file that the
// rules refuse, EINVAL for one that is no regular file, else the host's.
int openRunLog(const std::string& path);

// Whether openRunLog would take the file, without opening it for writing or making it: 0, or -1
// with errno set as openRunLog would set it. A missing file is taken when its folder lets the
// user make one there.
int lookAtRunLog(const std::string& path);

// What a start-up failure says of the last openRunLog or lookAtRunLog that failed with `error`:
// why the rules refused the file, or the host's failure.
std::string runLogFailureCause(int error);

// The last launch that the file of TARNWICK_LOG records, and the end of its command when a
// command_end record follows it.
struct RecordedRun {
  std::string launchTime;  // the launch record's "time"
  bool ended = false;
  int exitStatus = 0;  // of the command that ended
  int signal = 0;      // the signal that ended it; 0 when it exited
};

// What the record of runs holds: whether TARNWICK_LOG names a file, why that file cannot be read
// (an errno; ENOENT for one not made yet), and its last run. The file is read through the user's
// and root's links only and never waited on; a line that is no whole record (cut short by a
// failed write, or foreign) is passed over.
struct RecordedRuns {
  bool named = false;
  int failure = 0;
  std::optional<RecordedRun> lastRun;
};
RecordedRuns recordedRuns();

// The local date and time of an instant as the records give it: "2026-10-25T02:30:00.012+02:00".
std::string recordTime(timespec instant);

// The launch of the event's command: its event time, the current DOS directory, in which it runs,
// and the host folder that it really starts in, the command, and how many seconds late it started
// when it was caught up.
void logLaunch(const Text& eventTime, const Text& command, std::optional<std::int64_t> lateSeconds);

// The end of the event's command: its exit status or the signal that ended it, and how long it ran.
void logCommandEnd(const CommandEnd& end);

// An occurrence of the event time that the clock passed over without a run, and why.
void logMissedOccurrence(const Text& eventTime, const PassedOccurrence& passed);

// A further launch of the event that the guard withheld, less than 3 hours after the last: how
// long ago the last one was on the boot-time clock and on the wall clock.
void logWithheldLaunch(const Text& eventTime, std::chrono::nanoseconds bootTimeSinceLaunch,
                       std::int64_t wallSecondsSinceLaunch);

// The end of the program: its exit status, the name of the signal that ended it ("SIGUSR1"), and
// the message of a fatal report or start-up failure.
void logProgramEnd(const ProgramEnd& end);

// Lines that could not be written since the last one that could.
unsigned lostRecords();
