// The timer's main sequence, read top to bottom as its steps: the keys it answers, the schedule
// loaded, the keyboard drained, and the roving clock, which runs the event at its time of day and
// opens the setup dialog on F1.

#include "scheduler/mainCycle.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "base/signals.hpp"
#include "base/text.hpp"
#include "console/clock.hpp"
#include "console/keyboard.hpp"
#include "console/notification.hpp"
#include "console/redirectedOutput.hpp"
#include "console/renderer.hpp"
#include "console/textScreen.hpp"
#include "console/windowTitle.hpp"
#include "scheduler/occurrence.hpp"
#include "scheduler/scheduleFile.hpp"
#include "scheduler/setupDialog.hpp"
#include "system/catchUp.hpp"
#include "system/drives.hpp"
#include "system/launchGuard.hpp"
#include "system/pace.hpp"
#include "system/runCommand.hpp"
#include "system/runLog.hpp"

namespace {

ScheduleRecord schedule;
KeyCode keyF1;
KeyCode keyAltQ;
KeyCode keyText;
Text clockText;
std::int16_t row = 0;
std::int16_t column = 0;
volatile float delayCounter = 0;
std::chrono::steady_clock::time_point placeBegan;

// Error 53 (the schedule file not found) runs the setup dialog and opens the file again; every
// other error is raised again, which, with the handler running, ends the program.
void errorHandler() {
  float number = errorNumber();
  if (number == 53) {
    setupDialog();
    retryFailedStatement();
  }
  raiseError(singleToInteger(number));
}

void buildKeys() {
  keyAltQ = join(oneCharacter(0), oneCharacter(16));
  keyF1 = join(oneCharacter(0), oneCharacter(59));
}

// The bell once per load and once more for every waiting key other than F1 and Alt+Q.
void keyDrain() {
  do {
    clearScreen();
    soundBell();
    keyText = pollKey();
  } while (keyText != keyF1 && keyText != keyAltQ && !keyText.empty());
}

void printPlace() {
  printText(" Current time ");
  printLine(clockText);
  printText("                    Time For Scheduled Event ");
  printLine(schedule.eventTime);
  printLine("                       Press F1 To Change Or Abort");
}

// A place lasts the pace, less when a key comes or when the clock text is about to change: the
// next place then starts at once and reads the new text, so that no second goes unread. A place
// whose frame was not due yet when it began (the one after a short place) has the wait draw it;
// a pace of a frame interval or more then counts from that frame, so that the next place's frame
// is due when that place begins and places and frames are in step again at once.
void pacedWait() {
  std::chrono::nanoseconds pace = *pacePerPlace();
  auto textChange = std::chrono::steady_clock::now() + timeToTextChange();
  auto placeEnd = std::min(placeBegan + pace, textChange);
  while (std::optional<std::chrono::steady_clock::time_point> frame = waitForKeyUntil(placeEnd)) {
    if (pace >= frameInterval) placeEnd = std::min(*frame + pace, textChange);
  }
}

// The pace of the display: 1000 empty steps of a single-precision counter.
void delay() {
  if (pacePerPlace()) {  // a pace from TARNWICK_PACE sleeps instead, sparing the processor
    pacedWait();
    return;
  }
  delayCounter = 1;
  while (delayCounter <= 1000) delayCounter = delayCounter + 1;
}

// Runs the event's command in its directory. A cycle answer of "n" or "N" ends the program;
// otherwise the place goes on where the commands left the cursor. `lateSeconds` tells a caught-up
// occurrence, for the record.
void eventLaunch(std::optional<std::int64_t> lateSeconds = std::nullopt) {
  changeDirectory(schedule.programPath);
  soundBell();
  noteLaunch(launchMomentNow());
  notifyLaunch(schedule.eventTime, schedule.programName);  // out before the command starts
  // The record holds a launch only for a command that started, and its end also when an end
  // signal came meanwhile; the "cd\" after it is not the event's.
  CommandNotes notes{[&] { logLaunch(schedule.eventTime, schedule.programName, lateSeconds); },
                     [&](const CommandEnd& end) {
                       logCommandEnd(end);
                       notifyCommandEnd(schedule.eventTime, schedule.programName, end.waitStatus);
                     }};
  runCommand(schedule.programName, notes);
  runCommand("cd\\");
  if (runsOnce(schedule)) endProgram();
}

// A launch of an occurrence, unless one ran less than 3 hours ago by both the boot-time and the
// wall clock.
void occurrenceLaunch(std::optional<std::int64_t> lateSeconds = std::nullopt) {
  // The wall clock stepped back over the second, or the autumn hour repeated it: no new occurrence.
  if (std::optional<SinceLaunch> since = launchWithheldAt(launchMomentNow())) {
    logWithheldLaunch(schedule.eventTime, since->bootClock, since->wallSeconds);
    return;
  }
  eventLaunch(lateSeconds);
}

// One sweep after the other over rows 1..20 and columns 5..60; returns when the setup dialog that
// F1 opened has returned.
void rovingClock() {
  for (;;) {
    moveCursor(10, 20);
    printLine(timeOfDayText());
    for (row = 1; row <= 20; ++row) {
      for (column = 5; column <= 60; ++column) {
        placeBegan = std::chrono::steady_clock::now();  // where a pace counts from
        clearScreen();
        moveCursor(row, column);
        clockText = timeOfDayText();
        showTimeLeftInTitle(schedule.eventTime, schedule.programName, clockText);
        // The event runs once per occurrence: at the first place whose clock text equals the
        // event time, or late, with TARNWICK_CATCH_UP, when no place read it (a step, a stop).
        PlaceCall call =
            occurrenceAtPlace({clockText, lastClockRead().localNanoseconds, continuesSoFar()});
        if (call.runNow) occurrenceLaunch();
        if (call.passed == PassedCall::runLate) occurrenceLaunch(call.passedOccurrence.lateSeconds);
        if (call.passed == PassedCall::missed) {
          logMissedOccurrence(call.passedEventTime, call.passedOccurrence);
        }
        printPlace();
        keyText = pollKey();
        if (keyText == keyF1) {
          noteDialogOpened();  // an occurrence that passes while it is open is missed
          setupDialog();
          return;
        }
        delay();
      }
    }
  }
}

}  // namespace

void mainCycle() {
  installHandler(errorHandler);
  for (;;) {
    buildKeys();
    // After error 53 the handler performs this load again, from its open, in the directory that
    // the dialog left current.
    loadSchedule(1, "tarnwick.cfg", schedule);
    // A schedule loaded anew runs at its time, and nothing before the load is caught up.
    loadOccurrence(schedule.eventTime, catchUpSeconds());
    keyDrain();
    rovingClock();
  }
}
