// The setup dialog that F1 opens: the banner, the saved schedule shown, the questions of a new
// schedule asked one after the other, and the schedule saved to tarnwick.cfg.

#include "scheduler/setupDialog.hpp"

#include "base/programEnd.hpp"
#include "base/text.hpp"
#include "console/clock.hpp"
#include "console/inputLine.hpp"
#include "console/redirectedOutput.hpp"
#include "console/textScreen.hpp"
#include "scheduler/recordReader.hpp"
#include "scheduler/scheduleFile.hpp"
#include "system/runCommand.hpp"

namespace {

constexpr const char* bannerLines[] = {
    "                            Compliments",
    "                                Of ",
    "                      Juniper Ridge Software",
    "",
    "             Voice (555) 014-2368   BBS (555) 014-2369",
    "",
    "This Is A Scheduled Event Timer. You Must Enter The Time That You",
    "Want The Event To Take Place, As Well As The Command. This Will Be ",
    "Written To Disk, And You Will Have To Press F1 To Change The Time",
    "Or To Abort The Scheduled Event Time.",
    "The Time MUST Be Entered in 24 Hour Format And MUST Have Seconds.",
    "Example,  13:30:30 Will Execute Program at 1:30 & 30 Seconds PM  ",
};

void readSavedSchedule(ScheduleRecord& dialogSchedule) {
  runCommand("cd\\");
  closeChannel(21);
  closeChannel(1);
  // A first run finds no schedule file; the dialog then starts from four empty fields, so that
  // it leads to a saved schedule.
  if (!fileExists("tarnwick.cfg")) {
    dialogSchedule = ScheduleRecord{};
    return;
  }
  loadSchedule(20, "tarnwick.cfg", dialogSchedule);
}

void showBanner(const ScheduleRecord& dialogSchedule) {
  clearScreen();
  for (const char* line : bannerLines) printLine(line);
  soundBell();
  printLine("");
  printText("An Event Time Is Scheduled For ");
  printLine(dialogSchedule.eventTime);
  printLine("");
  printText("The Scheduled Program Is      ");
  printLine(dialogSchedule.programName);
  printLine("");
}

void enterSchedule(ScheduleRecord& dialogSchedule) {
  clearScreen();
  printLine("");
  printLine("");
  printText("The Current Time Is ");
  printLine(timeOfDayText());
  printLine("");
  dialogSchedule.eventTime = inputLine("Enter The Time For The Event.");
  dialogSchedule.programName = inputLine("Enter The File Or Program That You Wish To Schedule");
  printLine("Enter The Drive And Path Where The Program Is Located");
  dialogSchedule.programPath = inputLine("ie, C:\\telix");
  dialogSchedule.cycleAnswer = inputLine("Enter Y for EVENT TIME To Continue with Cycle");
}

void showSummary(const ScheduleRecord& dialogSchedule) {
  clearScreen();
  soundBell();
  printText("The Event Time Is        ");
  printLine(dialogSchedule.eventTime);
  printText("The Program Scheduled Is ");
  printLine(dialogSchedule.programName);
  printText("The PATH is ");
  printLine(dialogSchedule.programPath);
  Text joinedPath = join(join(dialogSchedule.programPath, "\\"), dialogSchedule.programName);
  printLine(joinedPath);
  printText("Cycle Through Event  ");
  printLine(dialogSchedule.cycleAnswer);
  printLine("");
}

// Each field is saved so that it reads back as itself (quoted where a plain line would not).
void saveSchedule(const ScheduleRecord& dialogSchedule) {
  openForWriting(21, "tarnwick.cfg");
  writeTextLine(21, savedField(dialogSchedule.eventTime));
  writeTextLine(21, savedField(dialogSchedule.programName));
  writeTextLine(21, savedField(dialogSchedule.programPath));
  writeTextLine(21, savedField(dialogSchedule.cycleAnswer));
  closeChannel(21);
}

}  // namespace

void setupDialog() {
  // The dialog's own copy of the schedule, filled from the file at the start of every pass; the
  // caller sees the result only through the file.
  ScheduleRecord dialogSchedule;
  Text answer;
  for (;;) {
    readSavedSchedule(dialogSchedule);
    showBanner(dialogSchedule);
    answer = inputLine("Would You Like To Change The Event Time or Abort");
    if (answer == "n" || answer == "N") break;  // the schedule is written back as it was read
    soundBell();
    printLine("");
    answer = inputLine("Would You Like To Abort Now");
    if (answer == "y" || answer == "Y") endProgram();
    enterSchedule(dialogSchedule);
    showSummary(dialogSchedule);
    answer = inputLine("Is this correct");
    if (answer != "N" && answer != "n") break;
  }
  saveSchedule(dialogSchedule);
}
