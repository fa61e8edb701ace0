// tarnwick --check through the real binary, its clock stopped at fixed local times in UTC and
// Europe/Berlin: a sound schedule told line by line with its next run, each problem named on
// standard error with exit status 1, the spring gap and the autumn hour, a missing schedule with
// nothing written, the last run read from the record, and a check beside a running timer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/dialogRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/saveHold.hpp"
#include "support/scratchFolder.hpp"
#include "support/steppedClock.hpp"
#include "support/timerRun.hpp"

namespace {

namespace fs = std::filesystem;

// A scratch folder that is drive C: and the start folder, with the folder WORK, and the timer's
// own interpreter on drive Z:.
struct CheckScene {
  // The body creates WORK before anything resolves paths, since fs::canonical throws for a path
  // that does not exist. By then the members are already initialised in the order of their
  // declaration, so the folder exists and root, still empty, gets its value here.
  CheckScene() {
    fs::create_directories(folder / "WORK");
    // Expected lines are compared byte for byte with what the check prints, so they are built from
    // the path with its symbolic links resolved. A temporary directory reached through a link
    // would otherwise give a different text.
    root = fs::canonical(folder.path).string();
  }

  void writeSchedule(const Schedule& schedule) const {
    writeFileBytes(folder / "tarnwick.cfg", fileOf(schedule));
  }

  // `tarnwick --check` in the folder, at a local time of the zone, without a terminal.
  RedirectedResult check(const std::string& zone, const std::string& localTime,
                         const Environment& more = {}) const {
    ProgramSetup setup = timerInFolder(folder);
    setup.arguments = {"--check"};
    // The clock stands still, so a distance such as "(in 01:00:00)" comes out exact however long
    // the check takes to start.
    addEnvironment(setup, frozenClock(zone, epochOfLocalTime(zone, localTime)));
    // The row's own variables go in after those of the clock. Rows that pass TZ expect their own
    // value to be the one refused, not the zone given to the clock.
    addEnvironment(setup, more);
    return runRedirected(setup, "");
  }

  // The lines that the check tells of a schedule whose parts are all sound, up to the next run.
  std::string partsLines(const Schedule& schedule, const std::string& eventLine) const {
    // The directory line is fixed, whatever spelling the schedule uses: "WORK", "c:/work" and
    // "C:\WORK\." must all be told as C:\WORK. Use this only with schedules whose directory
    // resolves to WORK and whose interpreter is the default one.
    return "schedule: " + root + "/tarnwick.cfg\n" + "event time: " + eventLine + "\n" +
           "command: " + schedule.programName + "\n" + "directory: C:\\WORK (" + root + "/WORK)\n" +
           "interpreter: Z:\\TARNWICK-COMMAND (" + interpreter +
           "), the command goes straight to /bin/sh -c\n";
  }

  ScratchFolder folder;
  std::string root;
  std::string interpreter = fs::canonical(TARNWICK_INTERPRETER_BINARY).string();
};

// The lines of the output from the first that begins with `name`.
std::string linesFrom(const std::string& output, const std::string& name) {
  // The newline in front ties the name to the start of a line, so the same words inside a command
  // do not match; the very first line of the output is never found either. Adding 1 drops that
  // newline from the result. No match gives an empty string, which callers use to assert that a
  // line is absent.
  std::size_t at = output.find("\n" + name);
  return at == std::string::npos ? std::string() : output.substr(at + 1);
}

}  // namespace

TEST(ScheduleCheck, ASoundScheduleIsToldLineByLineWithItsNextRunTodayOrTomorrow) {
  struct Case {
    const char* zone;
    const char* now;
    Schedule schedule;
    const char* eventLine;
    const char* nextRun;
  };
  // At 13:00 the event of 12:00 has passed, so the next is tomorrow's, 23 hours on; at 12:00:00
  // exactly it still counts as today's, "now". The long command is 5 + 119 = 124 characters, the
  // most that is accepted. The Berlin rows show the offset of the season, +0100 in January and
  // +0200 in July, and the small letters "y" and "n" must work like the capitals.
  const Case cases[] = {
      {"UTC",
       "2027-03-01 11:00:00",
       {"12:00:00", "echo hello", "C:\\WORK", "Y"},
       "12:00:00, every day",
       "2027-03-01 12:00:00 +0000 (in 01:00:00)"},
      {"UTC",
       "2027-03-01 13:00:00",
       {"12:00:00", "echo hello", "WORK", "Y"},
       "12:00:00, every day",
       "2027-03-02 12:00:00 +0000 (in 23:00:00)"},
      {"UTC",
       "2027-03-01 12:00:00",
       {"12:00:00", "echo " + std::string(119, 'x'), "C:\\WORK", "y"},
       "12:00:00, every day",
       "2027-03-01 12:00:00 +0000 (now)"},
      {"Europe/Berlin",
       "2027-01-10 08:00:00",
       {"09:30:00", "make backup", "c:/work", "N"},
       "09:30:00, once: the timer ends after it (cycle answer \"N\")",
       "2027-01-10 09:30:00 +0100 (in 01:30:00)"},
      {"Europe/Berlin",
       "2027-07-10 10:00:00",
       {"09:30:00", "date >> log", "C:\\WORK\\.", "n"},
       "09:30:00, once: the timer ends after it (cycle answer \"n\")",
       "2027-07-11 09:30:00 +0200 (in 23:30:00)"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.zone) + " " + row.now + ", " + row.schedule.eventTime);
    CheckScene scene;
    scene.writeSchedule(row.schedule);
    RedirectedResult result = scene.check(row.zone, row.now);
    // The whole output is compared, not a part of it, so a line too many fails as well. No record
    // of runs is set here, and accordingly no "last run" line is expected.
    EXPECT_EQ(result.output,
              scene.partsLines(row.schedule, row.eventLine) + "next run: " + row.nextRun + "\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status.code, 0) << result.status.text();
  }
}

// A relative directory is resolved as the first launch resolves it: against the current directory
// of its drive at start, the start folder. A path on another drive leaves the command on the
// current one.
TEST(ScheduleCheck, TheDirectoryIsTheOneThatTheFirstLaunchMakesCurrent) {
  CheckScene scene;
  fs::create_directories(scene.folder / "START/SUB");
  fs::create_directories(scene.folder / "d/DATA");
  struct Case {
    const char* path;
    std::string line;
  };
  // "SUB" and "..\WORK" start from C:\START, while a lone backslash goes to the root of the drive.
  // "D:DATA" has no backslash after the colon, so it is relative to the current directory of D:,
  // here its root. Changing directory on D: does not change the current drive, which is why the
  // command still runs in C:\START.
  const Case cases[] = {
      {"SUB", "C:\\START\\SUB (" + scene.root + "/START/SUB)"},
      {"..\\WORK", "C:\\WORK (" + scene.root + "/WORK)"},
      {"\\", "C:\\ (" + scene.root + ")"},
      {"D:DATA", "D:\\DATA (" + scene.root +
                     "/d/DATA), not on the current drive: the command runs in "
                     "C:\\START (" +
                     scene.root + "/START)"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.path);
    writeFileBytes(scene.folder / "START/tarnwick.cfg",
                   fileOf({"12:00:00", "echo hi", row.path, "Y"}));
    ProgramSetup setup = timerInFolder(scene.folder);
    // Only the start folder moves down to START. Drive C: stays at the scene's folder, as the
    // expected C:\START and C:\WORK show, and the schedule therefore has to lie in START too.
    setup.workingDirectory = scene.folder / "START";
    setup.arguments = {"--check"};
    addEnvironment(setup, frozenClock("UTC", epochOfLocalTime("UTC", "2027-03-01 11:00:00")));
    addEnvironment(setup, {{"TARNWICK_DRIVE_D", scene.folder / "d"}});
    RedirectedResult result = runRedirected(setup, "");
    // The newlines on both sides make this a match of the complete line, so extra text behind the
    // closing bracket would fail.
    EXPECT_NE(result.output.find("\ndirectory: " + row.line + "\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status.code, 0);
  }
}

TEST(ScheduleCheck, EachProblemIsNamedOnStandardErrorAndEndsWith1) {
  CheckScene scene;
  // A plain file, so that C:\FILE names something that exists and still is no directory.
  writeFileBytes(scene.folder / "FILE", "");
  writeFileBytes(scene.folder / "SHARED.EXE", "#!/bin/sh\n");
  // The mode is set after the write because the umask trims the mode of a newly created file. 0757
  // gives others the write bit, which is what the interpreter is refused for.
  chmod((scene.folder / "SHARED.EXE").c_str(), 0757);
  struct Case {
    Schedule schedule;
    Environment environment;
    std::string problem;
  };
  // "9:00:00" lacks the leading zero and so never equals a clock text of HH:MM:SS; "24:00:01" lies
  // one second past the last text shown. The long command is 5 + 120 = 125 characters, one over
  // the limit. The row with C:\shared.exe shows both names: the one given in COMSPEC, and the host
  // file SHARED.EXE that it matches without regard to case.
  const Case cases[] = {
      {{"9:00:00", "echo hi", "C:\\WORK", "Y"},
       {},
       "event time \"9:00:00\": the clock never shows it (it shows HH:MM:SS, 00:00:00 to "
       "24:00:00), so the event never runs"},
      {{"24:00:01", "echo hi", "C:\\WORK", "Y"},
       {},
       "event time \"24:00:01\": the clock never shows it (it shows HH:MM:SS, 00:00:00 to "
       "24:00:00), so the event never runs"},
      {{"12:00:00", "echo " + std::string(120, 'x'), "C:\\WORK", "Y"},
       {},
       "command of 125 characters: more than the 124 that the interpreter takes, the launch "
       "fails (Illegal function call)"},
      {{"12:00:00", "echo hi", "C:\\NOPE", "Y"},
       {},
       "directory \"C:\\NOPE\": Path not found, the launch fails"},
      {{"12:00:00", "echo hi", "C:\\FILE", "Y"},
       {},
       "directory \"C:\\FILE\": Path not found, the launch fails"},
      {{"12:00:00", "echo hi", "Q:\\", "Y"},
       {},
       "directory \"Q:\\\": Path not found, the launch fails"},
      {{"12:00:00", "echo hi", "", "Y"},
       {},
       "directory \"\": Path not found (no directory is given), the launch fails"},
      {{"12:00:00", "echo hi", "C:\\WORK", "Y"},
       {{"COMSPEC", "C:\\NONE.EXE"}},
       "interpreter C:\\NONE.EXE (" + scene.root +
           "/NONE.EXE): No such file or directory, the launch fails (Illegal function call)"},
      {{"12:00:00", "echo hi", "C:\\WORK", "Y"},
       {{"COMSPEC", "C:\\WORK"}},
       "interpreter C:\\WORK (" + scene.root +
           "/WORK): Is a directory, the launch fails (Illegal function call)"},
      {{"12:00:00", "echo hi", "C:\\WORK", "Y"},
       {{"COMSPEC", "C:\\shared.exe"}},
       "interpreter C:\\shared.exe (" + scene.root + "/SHARED.EXE): " + scene.root +
           "/SHARED.EXE: writable by other users; not running its command (chmod go-w), the "
           "launch fails (Illegal function call)"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.problem);
    scene.writeSchedule(row.schedule);
    RedirectedResult result = scene.check("UTC", "2027-03-01 11:00:00", row.environment);
    // Standard error must hold this one line and nothing else, so a row may contain a single
    // problem; a second fault in its schedule or environment would add a line.
    EXPECT_EQ(result.errors, "tarnwick: " + row.problem + "\n");
    EXPECT_EQ(result.status.code, 1) << result.status.text();
    // The command line is still told, even when the problem is in the event time before it: a
    // problem does not cut the report short.
    EXPECT_NE(result.output.find("\ncommand: "), std::string::npos) << result.output;
  }
}

// A schedule that the load refuses, and each setting that the start refuses, gives the start's own
// line; the settings are all named, whatever the ones before gave.
TEST(ScheduleCheck, TheStartsOwnRefusalsAreNamedWithTheStartsText) {
  CheckScene scene;
  struct Case {
    const char* what;
    std::string schedule;
    mode_t mode;
    Environment environment;
  };
  const std::string sound = fileOf({"12:00:00", "echo hi", "C:\\WORK", "Y"});
  const Case cases[] = {
      {"a schedule that others may write", sound, 0646, {}},
      {"a schedule of three lines",
       scheduleFileText({"12:00:00", "echo hi", "C:\\WORK"}),
       0644,
       {}},
      {"the pace", sound, 0644, {{"TARNWICK_PACE", "12ms"}}},
      {"the zone", sound, 0644, {{"TZ", "Europe/berlin"}}},
      {"the catch-up", sound, 0644, {{"TARNWICK_CATCH_UP", "86401"}}},
      {"the notifications", sound, 0644, {{"TARNWICK_NOTIFY", "osc99"}}},
      {"the window title", sound, 0644, {{"TARNWICK_TITLE", "yes"}}},
      {"a drive", sound, 0644, {{"TARNWICK_DRIVE_D", scene.folder / "none"}}},
      {"the record of runs", sound, 0644, {{"TARNWICK_LOG", scene.folder / "none/runs.log"}}},
      {"the start folder on no drive", sound, 0644, {{"TARNWICK_DRIVE_C", scene.folder / "WORK"}}},
      {"the interpreter when COMSPEC is not set",
       sound,
       0644,
       {{"TARNWICK_DRIVE_Z", scene.folder / "WORK"}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    writeFileBytes(scene.folder / "tarnwick.cfg", row.schedule);
    // Needed for every row: rewriting an existing file keeps its old mode, so without this the
    // 0646 of the first row would carry over and the later rows would fail for the wrong reason.
    chmod((scene.folder / "tarnwick.cfg").c_str(), row.mode);
    ProgramSetup timer = timerInFolder(scene.folder);
    addEnvironment(timer, row.environment);
    // The timer itself is run first and supplies the expected text. The refusals are thus not
    // spelled out here, and a changed wording in the start must appear in the check as well.
    RedirectedResult start = runRedirected(timer, "");
    ASSERT_EQ(start.status.code, 1) << start.status.text();
    // The fatal report of a load that fails goes to standard output; its message is the line.
    std::string expected = start.errors;
    // Standard error is empty for the three-line schedule, whose failure is reported on standard
    // output. The expected line is then put together from the file's path and the message taken
    // out of that report.
    if (expected.empty()) {
      ASSERT_EQ(fatalMessageIn(start.output), "Input past end of file") << start.output;
      expected = "tarnwick: " + scene.root + "/tarnwick.cfg: Input past end of file\n";
    }
    RedirectedResult result = scene.check("UTC", "2027-03-01 11:00:00", row.environment);
    EXPECT_EQ(result.errors, expected);
    EXPECT_EQ(result.status.code, 1) << result.status.text();
  }
  writeFileBytes(scene.folder / "tarnwick.cfg", sound);
  chmod((scene.folder / "tarnwick.cfg").c_str(), 0644);
  // Three bad settings at once: the first must not hide the other two, and the lines come in the
  // order pace, zone, catch-up.
  RedirectedResult all =
      scene.check("UTC", "2027-03-01 11:00:00",
                  {{"TARNWICK_PACE", "x"}, {"TZ", "Nowhere"}, {"TARNWICK_CATCH_UP", "-1"}});
  EXPECT_EQ(all.errors,
            "tarnwick: TARNWICK_PACE=x: not a whole number of milliseconds from 0 to 1000\n"
            "tarnwick: TZ=Nowhere: no such time zone\n"
            "tarnwick: TARNWICK_CATCH_UP=-1: not a whole number of seconds from 0 to 86400\n");
  EXPECT_EQ(linesFrom(all.output, "next run"), "") << "a timer that would not start has none";
  EXPECT_EQ(all.status.code, 1);
}

TEST(ScheduleCheck, AMissingScheduleIsAProblemAndNothingIsWritten) {
  CheckScene scene;
  // The record named in TARNWICK_LOG lies in this same folder, so a log created by the check would
  // show up as a new entry in the comparison below.
  std::vector<std::string> before = folderEntries(scene.folder.path);
  RedirectedResult result =
      scene.check("UTC", "2027-03-01 11:00:00", {{"TARNWICK_LOG", scene.folder / "runs.log"}});
  EXPECT_EQ(result.output, "schedule: " + scene.root + "/TARNWICK.CFG\n");
  EXPECT_EQ(result.errors, "tarnwick: " + scene.root +
                               "/TARNWICK.CFG: no schedule (tarnwick would open the setup dialog "
                               "for one)\n");
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(folderEntries(scene.folder.path), before);
  EXPECT_EQ(folderEntries(scene.folder / "WORK"), std::vector<std::string>{});
}

// The clock skips an hour on 2026-03-29 in Berlin (02:00 to 03:00) and repeats one on 2026-10-25
// (03:00 back to 02:00).
TEST(ScheduleCheck, TheSpringGapAndTheAutumnHourAreToldWithTheRunTheyGive) {
  struct Case {
    const char* now;
    const char* eventTime;
    Environment environment;
    std::string lines;
  };
  // 02:30 lies 30 minutes into the gap, and the gap's end at 03:00 is 1800 seconds late for it: a
  // catch-up of 600 is too short, 3600 is enough. Without it the next run is 25:30 later by the
  // wall clock, less the skipped hour, so 24:30:00. An event at 02:00:00, where the gap begins,
  // still runs at +0100.
  const Case cases[] = {
      {"2026-03-29 01:00:00",
       "02:30:00",
       {},
       "next run: 2026-03-30 02:30:00 +0200 (in 24:30:00)\n"
       "spring gap: 2026-03-29 skips 02:30:00 (the clock jumps from 02:00:00 to 03:00:00): no "
       "run that day; a TARNWICK_CATCH_UP of 1800 or more runs it at 03:00:00, the gap's end\n"},
      {"2026-03-29 01:00:00",
       "02:30:00",
       {{"TARNWICK_CATCH_UP", "600"}},
       "next run: 2026-03-30 02:30:00 +0200 (in 24:30:00)\n"
       "spring gap: 2026-03-29 skips 02:30:00 (the clock jumps from 02:00:00 to 03:00:00): no "
       "run that day; a TARNWICK_CATCH_UP of 1800 or more runs it at 03:00:00, the gap's end\n"},
      {"2026-03-29 01:00:00",
       "02:30:00",
       {{"TARNWICK_CATCH_UP", "3600"}},
       "next run: 2026-03-29 03:00:00 +0200 (in 01:00:00)\n"
       "spring gap: 2026-03-29 skips 02:30:00 (the clock jumps from 02:00:00 to 03:00:00): "
       "TARNWICK_CATCH_UP=3600 runs it at the gap's end, 1800 seconds late\n"},
      {"2026-03-29 01:00:00",
       "02:00:00",
       {},
       "next run: 2026-03-29 02:00:00 +0100 (in 01:00:00)\n"},
      {"2026-10-25 01:00:00",
       "02:30:00",
       {},
       "next run: 2026-10-25 02:30:00 +0200 (in 01:30:00)\n"
       "autumn hour: 2026-10-25 shows 02:30:00 twice (+0200, then +0100): the event runs once, "
       "at the first\n"},
      {"2026-10-25 02:45:00",
       "02:30:00",
       {},
       "next run: 2026-10-25 02:30:00 +0100 (in 00:45:00)\n"
       "autumn hour: 2026-10-25 shows 02:30:00 twice (+0200, then +0100): the first has passed, "
       "so a timer started now runs it at the second\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.now) + ", " + row.eventTime);
    CheckScene scene;
    scene.writeSchedule({row.eventTime, "echo hi", "C:\\WORK", "Y"});
    // 02:45:00 occurs twice on 2026-10-25, and the row needs the first one, at +0200: from there
    // to the second 02:30:00, at +0100, it is 45 minutes. Taken as the second, both showings of
    // 02:30:00 would already be over.
    RedirectedResult result = scene.check("Europe/Berlin", row.now, row.environment);
    // The comparison runs to the end of the output, so the 02:00:00 row also proves that no
    // "spring gap" line is given for it.
    EXPECT_EQ(linesFrom(result.output, "next run"), row.lines) << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status.code, 0);
  }
}

// The record that a real run wrote, then the same with a line cut short and lines of other
// programs after it; a record that cannot be read is a note, not a problem.
TEST(ScheduleCheck, TheLastRunIsReadFromTheRecordOfRuns) {
  CheckScene scene;
  std::string log = scene.folder / "runs.log";
  // With the cycle answer "N" the timer ends by itself after the event, so waiting for its exit
  // needs no signal. The command's status 3 goes into the record; the timer's own is 0.
  scene.writeSchedule({"12:00:00", "true; exit 3", "C:\\WORK", "N"});
  ProgramSetup timer = timerInFolder(scene.folder);
  addEnvironment(timer, shiftedClock(offsetToTimeOfDay(11, 59, 58)));
  addEnvironment(timer, {{"TARNWICK_PACE", "20"}, {"TARNWICK_LOG", log}});
  {
    PtyProgram program(timer);
    ASSERT_TRUE(program.waitForExit());
    ASSERT_EQ(program.exitStatus().code, 0);
  }
  std::string written = readFileBytes(log);
  // The quote before "time" keeps "event_time" from matching. The key with its punctuation is 8
  // characters long, and the 29 behind it are the date (10), the T, the time with milliseconds
  // (12) and the offset (6).
  std::size_t timeAt = written.find("\"time\":\"");
  ASSERT_NE(timeAt, std::string::npos) << written;
  std::string launchTime = written.substr(timeAt + 8, 29);
  struct Case {
    const char* what;
    std::string bytes;
    std::string lastRun;
  };
  // The status "0" in quotes is a string, not a number, so that line must not replace the status 3
  // before it. A later launch without an end must not borrow the status of the earlier run. The
  // time is passed on as it is written, as the bare "T" shows.
  const Case cases[] = {
      {"as the timer wrote it", written, launchTime + ", exit status 3"},
      {"with lines that are no records after it",
       written + "{\"record\":\"launch\",\"ti\n" + "not a record\n" +
           "{\"record\":\"command_end\",\"exit_status\":\"0\"}\n",
       launchTime + ", exit status 3"},
      {"with a launch after it that has no end",
       written + "{\"record\":\"launch\",\"time\":\"2027-03-02T12:00:00.002+00:00\"}\n",
       "2027-03-02T12:00:00.002+00:00, no end recorded (its command still runs, or the timer "
       "ended during it)"},
      {"ended by a signal",
       "{\"record\":\"launch\",\"time\":\"T\"}\n{\"record\":\"command_end\",\"signal\":15}\n",
       "T, ended by signal 15 (SIGTERM)"},
      {"an empty record", "", "none recorded"},
  };
  scene.writeSchedule({"12:00:00", "true; exit 3", "C:\\WORK", "Y"});
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    writeFileBytes(log, row.bytes);
    RedirectedResult result = scene.check("UTC", "2027-03-01 11:00:00", {{"TARNWICK_LOG", log}});
    EXPECT_EQ(linesFrom(result.output, "last run"), "last run: " + row.lastRun + "\n")
        << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status.code, 0);
    // The check may read the record but not write to it: not even the broken lines are changed.
    EXPECT_EQ(readFileBytes(log), row.bytes);
  }
  fs::remove(log);
  RedirectedResult missing = scene.check("UTC", "2027-03-01 11:00:00", {{"TARNWICK_LOG", log}});
  EXPECT_EQ(linesFrom(missing.output, "last run"),
            "last run: none recorded (the record file is not made yet)\n");
  EXPECT_EQ(missing.status.code, 0);
  EXPECT_FALSE(fs::exists(log));
}

// Beside a timer that shows its clock, and beside one held inside its save of the same file (the
// old file locked against every other reader and writer): the check reads the schedule at once.
TEST(ScheduleCheck, ATimerRunningOnTheSameScheduleNeitherStopsNorHoldsTheCheck) {
  ScratchFolder root;
  const Schedule old{"12:00:00", "echo old", "C:\\", "Y"};
  writeFileBytes(root / "TARNWICK.CFG", fileOf(old));
  // This setup has no stopped clock, so its "next run" line depends on when the test runs. The
  // checks below therefore look at the event time and the command.
  ProgramSetup checkSetup = timerInFolder(root);
  checkSetup.arguments = {"--check"};
  {
    SCOPED_TRACE("a timer at its clock");
    ProgramSetup clock = timerInFolder(root);
    addEnvironment(clock, {{"TARNWICK_PACE", "50"}});
    PtyProgram running(clock);
    // Once the clock is on the screen the timer has loaded its schedule, so the check really runs
    // beside it and not before it.
    ASSERT_TRUE(running.waitForText("Press F1 To Change Or Abort"));
    RedirectedResult result = runRedirected(checkSetup, "");
    EXPECT_NE(result.output.find("\nevent time: 12:00:00, every day\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status.code, 0);
  }
  {
    SCOPED_TRACE("a timer inside its save");
    SaveHold hold(SaveStep::fsync);
    ProgramSetup saving = timerBelowRoot(root.path);
    // The hold goes into the environment of the saving timer alone; the setup of the check stays
    // without it, so the check cannot be held at the same step.
    addEnvironment(saving, hold.environment());
    RedirectedProgram timer(saving,
                            typedLines(answersSaving({"13:30:30", "echo new", "C:\\", "Y"})));
    // The output is ignored; the wait is for the timer to reach the held step. A check started
    // earlier could finish before the save began and prove nothing.
    ASSERT_TRUE(timer.waitForOutput([&](const std::string&) { return hold.reached(); },
                                    "the timer held inside its save"));
    RedirectedResult result = runRedirected(checkSetup, "");
    // The old command together with the old event time shows that the check reads the previous
    // schedule whole while the new one is still being saved.
    EXPECT_NE(result.output.find("\nevent time: 12:00:00, every day\ncommand: echo old\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status.code, 0);
    // Released only after the check has returned, so the save was pending all through it. The
    // timer cannot finish before this, so the wait for its exit has to come after.
    hold.release();
    ASSERT_TRUE(timer.waitForExit());
  }
}
