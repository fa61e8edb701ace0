// The check of the schedule, read top to bottom as its steps: the settings of the environment,
// the schedule loaded from the start folder, then each part of the event as its launch would meet
// it (the event time, the command, the directory, the interpreter), the next run by the clock's
// rules, and the last run that the record holds. Each step uses the code that the timer runs;
// a failure that would end the timer is caught here and named instead.

#include "scheduler/scheduleCheck.hpp"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "base/cp437.hpp"
#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "base/text.hpp"
#include "console/clock.hpp"
#include "scheduler/nextRun.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/catchUp.hpp"
#include "system/dosNames.hpp"
#include "system/drives.hpp"
#include "system/interpreterCommand.hpp"
#include "system/runCommand.hpp"
#include "system/runLog.hpp"
#include "system/startUp.hpp"

namespace {

// What the check has found so far.
struct CheckState {
  bool problem = false;   // something stops the event or keeps it from ever running
  int outputFailure = 0;  // the errno of the first line that standard output did not take
};

CheckState state;

// The output.

// Bytes as a terminal can show them: a control character in caret form ("^[" for ESC), so that no
// schedule byte or file name becomes a terminal sequence.
std::string visible(const std::string& bytes) {
  std::string shown;
  for (char byte : bytes) {
    auto code = static_cast<unsigned char>(byte);
    if (code < 32 || code == 127) {
      shown += '^';
      shown += static_cast<char>(code ^ 64);
    } else {
      shown += byte;
    }
  }
  return shown;
}

// A schedule text (code page 437) as the check shows it.
std::string shown(const Text& dosText) { return visible(hostTextOf(dosText)); }

// A schedule text in quotes, so that blanks at its ends show.
std::string quoted(const Text& dosText) { return "\"" + shown(dosText) + "\""; }

void tell(const std::string& name, const std::string& value) {
  std::string line = name + ": " + value + "\n";
  if (int failure = writeAll(STDOUT_FILENO, line); failure != 0 && state.outputFailure == 0)
    state.outputFailure = failure;
}

void problem(const std::string& what) {
  state.problem = true;
  writeAll(STDERR_FILENO, "tarnwick: " + what + "\n");
}

// What stops a step: the text of its start-up failure, or the message of the error that it
// raises, with the error's code.
struct StepFailure {
  std::uint16_t code = 0;
  std::string text;
};

template <class Step>
std::optional<StepFailure> failureOf(Step&& step) {
  try {
    step();
  } catch (const ProgramEnd& end) {
    if (!end.failure.empty()) return StepFailure{end.code, end.failure};
    return StepFailure{end.code, errorMessage(end.code)};
  } catch (const RuntimeError& error) {
    return StepFailure{error.code, errorMessage(error.code)};
  }
  return std::nullopt;
}

std::string twoDigits(long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02ld", value);
  return text;
}

std::string dateText(const LocalDate& date) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// "+0100": the offset from UTC as hours and minutes.
std::string offsetText(long offset) {
  long size = offset < 0 ? -offset : offset;
  return (offset < 0 ? "-" : "+") + twoDigits(size / 3600) + twoDigits(size / 60 % 60);
}

// A second of the day as the clock shows it: "02:00:00".
std::string secondOfDayText(int secondOfDay) {
  return timeText(TimeOfDay{secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, 0});
}

// "23:00:00": a duration in hours (as many as it takes), minutes and seconds.
std::string durationText(std::int64_t seconds) {
  return twoDigits(static_cast<long>(seconds / 3600)) + ":" +
         twoDigits(static_cast<long>(seconds / 60 % 60)) + ":" +
         twoDigits(static_cast<long>(seconds % 60));
}

// The steps.

constexpr const char* scheduleName = "tarnwick.cfg";
constexpr const char* launchFails = "the launch fails";

// Without drives the start folder lies on none, and there is no schedule to look for (the
// settings' failure said why).
bool drivesMapped() { return !drives().hostRoot[drives().currentDrive].empty(); }

// The schedule loaded as the first load loads it, from the start folder, without the lock that a
// running timer's save could hold. False when there is none to go on with.
bool loadChecked(ScheduleRecord& schedule) {
  std::string hostPath;
  if (std::optional<StepFailure> failure =
          failureOf([&] { hostPath = hostFileName(scheduleName); })) {
    problem(std::string(scheduleName) + ": " + failure->text);
    return false;
  }
  tell("schedule", visible(hostPath));
  std::optional<StepFailure> failure =
      failureOf([&] { loadSchedule(1, scheduleName, schedule, ReadLock::none); });
  if (!failure) return true;
  if (failure->code == fileNotFound) {
    problem(visible(hostPath) + ": no schedule (tarnwick would open the setup dialog for one)");
  } else if (failure->code == startUpFailureCode) {
    problem(failure->text);  // the trust rules' refusal names the file and why
  } else {
    problem(visible(hostPath) + ": " + failure->text);
  }
  return false;
}

// The event time must be one that the clock text takes; an event that runs once ends the timer
// after it.
void checkEventTime(const ScheduleRecord& schedule) {
  bool once = runsOnce(schedule);
  tell("event time",
       shown(schedule.eventTime) + (once ? ", once: the timer ends after it (cycle answer " +
                                               quoted(schedule.cycleAnswer) + ")"
                                         : ", every day"));
  if (!secondOfTimeText(schedule.eventTime)) {
    problem("event time " + quoted(schedule.eventTime) +
            ": the clock never shows it (it shows HH:MM:SS, 00:00:00 to 24:00:00), so the event "
            "never runs");
  }
}

void checkCommand(const Text& command) {
  tell("command", command.empty() ? "none (the interpreter starts without one)" : shown(command));
  if (failureOf([&] { commandTail(command); })) {
    problem("command of " + std::to_string(command.size()) + " characters: more than the " +
            std::to_string(longestCommand) + " that the interpreter takes, " + launchFails +
            " (Illegal function call)");
  }
}

std::string hostDirectoryOf(int drive) {
  return joinHostPath(drives().hostRoot[drive], drives().currentDirectory[drive]);
}

std::string directoryText(int drive) {
  return shown(dosCurrentDirectory(drive)) + " (" + visible(hostDirectoryOf(drive)) + ")";
}

// The directory as the first launch's change makes it current: a relative one against the
// current directory of its drive at start. A path on another drive leaves the command on the
// current drive.
void checkDirectory(const Text& programPath) {
  if (std::optional<StepFailure> failure = failureOf([&] { changeDriveDirectory(programPath); })) {
    problem("directory " + quoted(programPath) + ": " + failure->text +
            (programPath.empty() ? " (no directory is given), " : ", ") + launchFails);
    return;
  }
  int drive = driveOfPath(programPath);
  int current = drives().currentDrive;
  if (drive == current) {
    tell("directory", directoryText(drive));
    return;
  }
  tell("directory", directoryText(drive) + ", not on the current drive: the command runs in " +
                        directoryText(current));
}

// The interpreter as runCommand would find it after the directory's change, and the way that the
// command would start.
void checkInterpreter(const Text& command) {
  CommandStart start = commandStartOf(command);
  std::string interpreter = shown(start.interpreter);
  if (!start.hostPath.empty()) interpreter += " (" + visible(start.hostPath) + ")";
  if (start.failure != 0) {
    std::string why = start.trust != FileTrust::trusted
                          ? trustRefusalText(start.trust, visible(start.hostPath))
                          : std::strerror(start.failure);
    problem("interpreter " + interpreter + ": " + why + ", " + launchFails +
            " (Illegal function call)");
    return;
  }
  if (start.straightToShell) {
    tell("interpreter", interpreter + ", the command goes straight to " + hostShellPath + " -c");
  } else if (command.empty()) {
    tell("interpreter", interpreter + ", which starts without a command and waits for its user");
  } else {
    tell("interpreter", interpreter + ", which runs the command");
  }
}

std::string timeLeftText(const NextRun& run, timespec now) {
  if (run.now) return "now";
  std::int64_t left = run.fullSecond * 1'000'000'000 -
                      (static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
  std::int64_t seconds = (left + halfSecond) / 1'000'000'000;  // to the nearest, as the clock
  return "in " + durationText(seconds < 0 ? 0 : seconds);
}

std::string gapText(const DayGap& gap, const Text& eventTime) {
  return dateText(gap.date) + " skips " + shown(eventTime) + " (the clock jumps from " +
         secondOfDayText(gap.from) + " to " + secondOfDayText(gap.to) + ")";
}

void tellGaps(const NextRun& run, const Text& eventTime) {
  for (const DayGap& gap : run.skippedDays) {
    tell("spring gap", gapText(gap, eventTime) + ": no run that day; a TARNWICK_CATCH_UP of " +
                           std::to_string(gap.lateSeconds) + " or more runs it at " +
                           secondOfDayText(gap.to) + ", the gap's end");
  }
  if (run.lateGap) {
    tell("spring gap", gapText(*run.lateGap, eventTime) + ": TARNWICK_CATCH_UP=" +
                           std::to_string(catchUpSeconds()) + " runs it at the gap's end, " +
                           std::to_string(run.lateGap->lateSeconds) + " seconds late");
  }
}

void tellRepeat(const NextRun& run) {
  if (!run.repeat) return;
  const Repeat& repeat = *run.repeat;
  long first = repeat.before ? repeat.utcOffset : run.utcOffset;
  long second = repeat.before ? run.utcOffset : repeat.utcOffset;
  std::string twice = dateText(run.date) + " shows " + shown(run.shownTime) + " twice (" +
                      offsetText(first) + ", then " + offsetText(second) + "): ";
  if (repeat.before) {
    tell("autumn hour",
         twice + "the first has passed, so a timer started now runs it at the second");
  } else if (repeat.withheld) {
    tell("autumn hour", twice + "the event runs once, at the first");
  } else {
    tell("autumn hour", twice + "the event runs at both");
  }
}

// When the event runs next, for a timer started now.
void checkNextRun(const Text& eventTime) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::optional<NextRun> run = nextRunOf(eventTime, now, catchUpSeconds());
  if (!run) {
    if (secondOfTimeText(eventTime))
      problem("event time " + quoted(eventTime) + ": no day ahead shows it");
    return;
  }
  tell("next run", dateText(run->date) + " " + shown(run->shownTime) + " " +
                       offsetText(run->utcOffset) + " (" + timeLeftText(*run, now) + ")");
  tellGaps(*run, eventTime);
  tellRepeat(*run);
}

// The last run that the record of runs holds; a record that cannot be read is a note.
void tellLastRun() {
  RecordedRuns runs = recordedRuns();
  if (!runs.named) return;
  if (runs.failure == ENOENT) {
    tell("last run", "none recorded (the record file is not made yet)");
  } else if (runs.failure != 0) {
    tell("last run",
         std::string("unknown (the record cannot be read: ") + std::strerror(runs.failure) + ")");
  } else if (!runs.lastRun) {
    tell("last run", "none recorded");
  } else if (!runs.lastRun->ended) {
    tell("last run",
         visible(runs.lastRun->launchTime) +
             ", no end recorded (its command still runs, or the timer ended during it)");
  } else if (runs.lastRun->signal != 0) {
    tell("last run", visible(runs.lastRun->launchTime) + ", ended by signal " +
                         std::to_string(runs.lastRun->signal) + " (" +
                         signalName(runs.lastRun->signal) + ")");
  } else {
    tell("last run", visible(runs.lastRun->launchTime) + ", exit status " +
                         std::to_string(runs.lastRun->exitStatus));
  }
}

int exitStatus() {
  if (state.outputFailure != 0) {
    writeAll(STDERR_FILENO, std::string("tarnwick: cannot write to standard output: ") +
                                std::strerror(state.outputFailure) + "\n");
    return 1;
  }
  return state.problem ? 1 : 0;
}

}  // namespace

int checkSchedule() {
  openClosedStandardDescriptors();
  if (std::optional<StepFailure> refused = failureOf(refusePrivilegedStart)) {
    problem(refused->text);
    return exitStatus();
  }
  std::vector<std::string> settingProblems = settingFailures();
  for (const std::string& failure : settingProblems) problem(failure);
  ScheduleRecord schedule;
  if (!drivesMapped() || !loadChecked(schedule)) return exitStatus();
  checkEventTime(schedule);
  checkCommand(schedule.programName);
  checkDirectory(schedule.programPath);
  // A timer whose settings are refused never starts: neither its interpreter (COMSPEC may not be
  // provided) nor a next run is to be told.
  if (settingProblems.empty()) {
    checkInterpreter(schedule.programName);
    checkNextRun(schedule.eventTime);
  }
  tellLastRun();
  return exitStatus();
}
