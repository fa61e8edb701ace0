// How the timer ends: the fatal report with its key prompt, and every kind of end leaving the
// terminal as it found it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

// Runs the timer until it ends, then examines what it leaves: its output, exit code, terminal
// settings and schedule file. The FatalReport tests provoke start-up failures with a broken
// schedule; the redirected ones match the entire captured output against one pattern, while the
// console one reads rows of the emulated screen. The ProgramEnd test walks a table of cases, each
// holding a function that drives a running timer to its end, and applies the same checks to every
// case. Each run gets a scratch folder of its own, whose schedule must be written before the timer
// starts.
const std::regex reportForm(
    "\r\n(.*) in line 0 of module TARNWIK1 at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n");

struct Report {
  std::string text;
  std::string address;
};

Report reportOf(const std::string& output) {
  std::smatch match;
  // The whole output has to match, so text before or after the report counts as no report. The
  // output then becomes the text, and a failed comparison displays it.
  if (!std::regex_match(output, match, reportForm))
    return {"(no report) " + visibleBytes(output), ""};
  return {match[1], match[2]};
}

// With the answer Y the timer goes on cycling after a launch, so a case has to end it.
std::string aSchedule() { return scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y"}); }

}  // namespace

TEST(FatalReport, ErrorsOtherThanFileNotFoundAreReportedAtTheHandlersOwnPlace) {
  ScratchFolder shortFile;
  // Three lines instead of four: the read of the cycle answer runs past the end.
  writeFileBytes(shortFile / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo hi", "C:\\"}));
  auto readFailure = runRedirected(timerInFolder(shortFile), "");

  ScratchFolder directory;
  // A directory under the schedule's name exists but cannot be opened as a file, which gives an
  // error other than file not found.
  std::filesystem::create_directory(directory / "tarnwick.cfg");
  auto openFailure = runRedirected(timerInFolder(directory), "");

  Report read = reportOf(readFailure.output);
  Report open = reportOf(openFailure.output);
  EXPECT_EQ(read.text, "Input past end of file");
  EXPECT_EQ(open.text, "Path/File access error");
  // Both were raised again by the handler, so both show its place, not that of the failed call.
  EXPECT_EQ(open.address, read.address);
  // Two outputs without a report would both have empty addresses and compare equal.
  EXPECT_FALSE(read.address.empty());
  EXPECT_EQ(readFailure.status.code, 1);
  EXPECT_EQ(openFailure.status.code, 1);
}

TEST(FatalReport, OnTheConsoleWaitsForAKeyTypedAfterThePrompt) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo hi", "C:\\"}));
  PtyProgram program(timerInFolder(folder));
  // Typed before the program has even started: thrown away by the prompt.
  program.send("xyz");
  ASSERT_TRUE(program.waitForText("Hit any key to return to system"));
  // The cursor still stands behind the prompt, so the report's rows can be counted upwards from
  // it.
  int promptRow = program.cursor().row;
  // The report's own line end, then the prompt's.
  EXPECT_EQ(program.rowText(promptRow - 2).substr(0, 22), "Input past end of file");
  EXPECT_EQ(program.rowText(promptRow - 1), "");
  EXPECT_EQ(program.rowText(promptRow), "Hit any key to return to system");
  // A while later the program still waits: the keys typed ahead did not count.
  program.pump(std::chrono::milliseconds(300));
  EXPECT_FALSE(program.hasEnded()) << program.screenText();

  program.send("k");
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 1);
  EXPECT_EQ(program.cursor().row, promptRow + 1);
  EXPECT_EQ(program.cursor().column, 1);
  EXPECT_TRUE(program.cursor().visible);
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}

TEST(FatalReport, RedirectedOutputGetsNoKeyPrompt) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00"}));
  auto result = runRedirected(timerInFolder(folder), "");
  EXPECT_EQ(reportOf(result.output).text, "Input past end of file");
  EXPECT_EQ(result.output.find("Hit any key"), std::string::npos);
}

namespace {

// The function pointer takes only lambdas without captures. It returns void because ASSERT_ macros
// need that; a failed one leaves just the function it stands in, and the test's own checks still
// follow.
struct EndCase {
  const char* name;
  void (*bringAbout)(PtyProgram&);
  int exitCode;
};

void waitForClock(PtyProgram& program) {
  ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
}

// Waiting for the clock first makes the signal meet a timer that is already drawing, not one still
// starting.
void endBySignal(PtyProgram& program, int number) {
  waitForClock(program);
  program.sendSignal(number);
}

void openDialog(PtyProgram& program) {
  waitForClock(program);
  program.send(terminalKeys::f1);
  ASSERT_TRUE(program.waitForText("Would You Like To Change The Event Time or Abort?"));
}

const EndCase endCases[] = {
    {"abort in the dialog",
     [](PtyProgram& program) {
       openDialog(program);
       // Enter alone, an empty answer, leads on to the abort question.
       program.send("\r");
       ASSERT_TRUE(program.waitForText("Would You Like To Abort Now?"));
       program.send("Y\r");
     },
     0},
    {"break at a prompt",
     [](PtyProgram& program) {
       openDialog(program);
       program.send("abc");
       program.send(terminalKeys::ctrlC);
       ASSERT_TRUE(program.waitForText("abc*Break*"));
       // A break also waits for a key, but ends with code 0 where the fatal report gives 1.
       answerKeyPrompt(program);
     },
     0},
    {"SIGTERM", [](PtyProgram& program) { endBySignal(program, SIGTERM); }, 0},
    {"SIGHUP", [](PtyProgram& program) { endBySignal(program, SIGHUP); }, 0},
    {"SIGQUIT", [](PtyProgram& program) { endBySignal(program, SIGQUIT); }, 0},
    {"SIGTERM in the dialog",
     [](PtyProgram& program) {
       openDialog(program);
       // Here the signal arrives during line input instead of at the clock.
       program.sendSignal(SIGTERM);
     },
     0},
};

}  // namespace

TEST(ProgramEnd, EveryKindOfEndLeavesTheTerminalAsItWas) {
  for (const EndCase& end : endCases) {
    SCOPED_TRACE(end.name);
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", aSchedule());
    PtyProgram program(timerInFolder(folder));
    end.bringAbout(program);
    ASSERT_TRUE(program.waitForExit());
    // A process killed by a signal has no exit code of its own, so this shows that the timer took
    // the signal and ended by itself.
    EXPECT_TRUE(program.exitStatus().exited) << program.exitStatus().text();
    EXPECT_EQ(program.exitStatus().code, end.exitCode);
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
    EXPECT_TRUE(program.cursor().visible);
    // The schedule is never lost on the way out.
    EXPECT_EQ(readFileBytes(folder / "tarnwick.cfg"), aSchedule());
  }
}
