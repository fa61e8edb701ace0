// The event launch of the real timer in a pseudo-terminal, at a time of day given by faketime.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/emulatedScreen.hpp"
#include "support/ptyProgram.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

// The lines of a file.
std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(readFileBytes(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The screen that a terminal shows after exactly these bytes, row by row, trailing blanks cut.
std::vector<std::string> screenAfter(const std::string& bytes) {
  EmulatedScreen screen(25, 80);
  screen.feed(bytes);
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(screen.asciiRowText(row));
  return rows;
}

// Drive C: a scratch folder with the folders START (where the timer starts) and Work; the clock
// reads 12:00:00 when the timer starts. The schedule is written to START\tarnwick.cfg; its command
// notes its directory and the time it started, and prints LAUNCHED.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "START");
    std::filesystem::create_directories(folder / "Work");
  }

  // The timer's start, with the clock at 12:00:00 from now on.
  ProgramSetup timer(const Environment& more = {}) const {
    ProgramSetup setup{TARNWICK_BINARY, {}, {}, folder / "START"};
    addEnvironment(setup, shiftedClock(offsetToTimeOfDay(12, 0, 0)));
    addEnvironment(setup, {{"TARNWICK_DRIVE_C", folder.path}});
    addEnvironment(setup, more);
    return setup;
  }

  std::string recordingCommand() const {
    return "echo \"$(pwd) $(date +%T)\" >> " + (folder / "launches.txt") + "; echo LAUNCHED";
  }

  // An interpreter that notes the directory it starts in, runs the project's interpreter and
  // then takes its time, so that the timer draws a frame right after every command.
  Environment slowInterpreter() const {
    writeFileBytes(folder / "SLOW.SH", "#!/bin/sh\npwd >> " + (folder / "interpreters.txt") + "\n" +
                                           TARNWICK_INTERPRETER_BINARY + " \"$@\"\nsleep 0.05\n");
    chmod((folder / "SLOW.SH").c_str(), 0755);
    return {{"COMSPEC", "C:\\SLOW.SH"}};
  }

  void writeSchedule(const std::string& eventTime, const std::string& programName,
                     const std::string& programPath, const std::string& cycleAnswer) {
    writeFileBytes(folder / "START/tarnwick.cfg", eventTime + "\r\n" + programName + "\r\n" +
                                                      programPath + "\r\n" + cycleAnswer + "\r\n");
  }

  std::string hostFolder(const std::string& name) const {
    return std::filesystem::canonical(folder / name).string();
  }

  // The command ran once, in the host folder of C:\WORK, within the event's second.
  void expectOneLaunchInWork() const {
    std::vector<std::string> lines = linesOf(folder / "launches.txt");
    ASSERT_EQ(lines.size(), 1u);
    std::string work = hostFolder("Work");
    EXPECT_TRUE(lines[0] == work + " 12:00:01" || lines[0] == work + " 12:00:02") << lines[0];
  }

  // A failure before anything ran: the fatal report, the key prompt, exit code 1.
  void expectFatalReportWithNothingRun(PtyProgram& program, const std::string& message) {
    ASSERT_TRUE(program.waitForText(message + " in line 0 of module TARNWIK1 at address"));
    answerKeyPrompt(program);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 1);
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
    EXPECT_FALSE(std::filesystem::exists(folder / "launches.txt"));
  }

  ScratchFolder folder;
  ScopedVariable noComspec{"COMSPEC", std::nullopt};  // the timer provides its own interpreter
};

}  // namespace

TEST_F(Launch, CycleAnswerNEndsTheProgramAfterOneLaunch) {
  writeSchedule("12:00:02", recordingCommand(), "C:\\WORK", "n");
  PtyProgram program(timer());
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  expectOneLaunchInWork();
  EXPECT_EQ(program.bells(), 2) << "the bell of the load and the bell of the launch";
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  EXPECT_TRUE(program.cursor().visible);
}

TEST_F(Launch, CycleAnswerYGoesOnBelowTheCommandsOutputInTheRootDirectory) {
  writeSchedule("12:00:02", recordingCommand(), "C:\\WORK", "Y");
  PtyProgram program(timer(slowInterpreter()));
  ASSERT_TRUE(program.waitForText("Current time 12:00:04"));
  expectOneLaunchInWork();

  // The first frame after the commands: the clock's lines start on the row below their output.
  const std::string& output = program.output();
  std::size_t launched = output.find("LAUNCHED");
  ASSERT_NE(launched, std::string::npos);
  std::size_t nextFrame = output.find("Abort", launched);
  ASSERT_NE(nextFrame, std::string::npos);
  std::vector<std::string> rows = screenAfter(output.substr(0, nextFrame + 5));
  auto showsLaunched = [](const std::string& row) {
    return row.find("LAUNCHED") != std::string::npos;
  };
  auto launchedRow = std::find_if(rows.begin(), rows.end(), showsLaunched);
  ASSERT_NE(launchedRow, rows.end());
  ASSERT_LT(launchedRow + 3, rows.end());
  EXPECT_EQ(launchedRow[1].substr(0, 21), " Current time 12:00:0") << launchedRow[1];
  EXPECT_EQ(launchedRow[2], "                    Time For Scheduled Event 12:00:02");
  EXPECT_EQ(launchedRow[3], "                       Press F1 To Change Or Abort");
  // The command and the "cd\" after it ask the terminal once where its cursor is: when the clock
  // is printed where they left it.
  std::size_t questions = 0;
  for (std::size_t at = output.find("\033[6n", launched); at < nextFrame;
       at = output.find("\033[6n", at + 1)) {
    ++questions;
  }
  EXPECT_EQ(questions, 1u);

  // The launch left the root directory of C: current: the dialog's own "cd\" starts there.
  program.send(terminalKeys::f1);
  ASSERT_TRUE(program.waitForText("Would You Like To Change The Event Time or Abort?"));
  std::vector<std::string> starts = linesOf(folder / "interpreters.txt");
  std::vector<std::string> expected = {hostFolder("Work"), hostFolder("Work"), hostFolder(".")};
  EXPECT_EQ(starts, expected);

  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}

TEST_F(Launch, AProgramNameOfExactly124CharactersRuns) {
  std::string command = recordingCommand() + "; :";
  command += std::string(124 - command.size() - 1, 'x') + "y";
  ASSERT_EQ(command.size(), 124u);
  writeSchedule("12:00:02", command, "C:\\WORK", "n");
  PtyProgram program(timer());
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  expectOneLaunchInWork();
}

TEST_F(Launch, FailuresEndWithTheFatalReportAndRunNothing) {
  std::string tooLong = recordingCommand() + "; :";
  tooLong += std::string(125 - tooLong.size(), 'x');
  {
    SCOPED_TRACE("a missing programPath");
    writeSchedule("12:00:02", recordingCommand(), "C:\\NOWHERE", "n");
    PtyProgram program(timer());
    expectFatalReportWithNothingRun(program, "Path not found");
  }
  {
    SCOPED_TRACE("a programName of 125 characters");
    writeSchedule("12:00:02", tooLong, "C:\\WORK", "n");
    PtyProgram program(timer());
    expectFatalReportWithNothingRun(program, "Illegal function call");
  }
  {
    SCOPED_TRACE("a COMSPEC that names a missing file");
    writeSchedule("12:00:02", recordingCommand(), "C:\\WORK", "n");
    PtyProgram program(timer({{"COMSPEC", "C:\\DOS\\COMMAND.COM"}}));
    expectFatalReportWithNothingRun(program, "Illegal function call");
  }
}

// A command line with a shell operator goes to the shell whole: its cd acts there, not on the
// timer's drives.
TEST_F(Launch, AShellLineReachesTheShell) {
  writeSchedule("12:00:02", "cd Work && pwd", "C:\\", "n");
  PtyProgram program(timer());
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  // What the command wrote, as it reached the terminal (on the screen it may wrap at the edge).
  EXPECT_NE(program.output().find(hostFolder("Work") + "\r\n"), std::string::npos)
      << program.screenText();
  EXPECT_EQ(program.output().find("Invalid directory"), std::string::npos) << program.screenText();
}

// Ctrl+C while the command runs reaches the command, not the timer, which goes on; SIGTERM that
// arrives meanwhile ends the timer once the command has ended.
TEST_F(Launch, SignalsWhileTheCommandRuns) {
  auto exists = [&](const char* name) { return std::filesystem::exists(folder / name); };
  std::string command =
      "touch " + (folder / "started") + "; sleep 3; touch " + (folder / "finished");
  writeSchedule("12:00:02", command, "C:\\WORK", "Y");
  {
    SCOPED_TRACE("Ctrl+C");
    PtyProgram program(timer());
    ASSERT_TRUE(program.waitFor([&] { return exists("started"); }, "the command's start"));
    program.send(terminalKeys::ctrlC);
    ASSERT_TRUE(program.waitForText("Time For Scheduled Event 12:00:02"));
    EXPECT_FALSE(exists("finished"));
    EXPECT_FALSE(program.hasEnded());
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
  }
  std::filesystem::remove(folder / "started");
  {
    SCOPED_TRACE("SIGTERM");
    PtyProgram program(timer());
    ASSERT_TRUE(program.waitFor([&] { return exists("started"); }, "the command's start"));
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_TRUE(exists("finished"));
    EXPECT_EQ(program.exitStatus().code, 0);
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  }
}

// An empty programName starts the interpreter without a command line: it prompts in the event's
// directory, with the terminal in its usual settings and the cursor shown, until the user leaves
// it with exit.
TEST_F(Launch, AnEmptyProgramNameOpensTheInterpreterUntilExit) {
  writeSchedule("12:00:02", "", "C:\\WORK", "n");
  PtyProgram program(timer());
  ASSERT_TRUE(program.waitForText("C:\\WORK>"));
  EXPECT_TRUE(program.cursor().visible) << "the clock's hidden cursor shows for the interpreter";
  program.send("echo typed here\r");
  ASSERT_TRUE(program.waitForText("typed here"));
  program.send("cd\\\r");
  ASSERT_TRUE(program.waitForText("C:\\>"));
  program.send("partly typed");
  ASSERT_TRUE(program.waitForText("partly typed"));
  int typedRow = program.cursor().row;
  // Ctrl+C goes in once the interpreter sits in the read of its line: one that came in the
  // instant between its prompt and its read would be taken only at the next Enter.
  ASSERT_TRUE(program.waitUntilWaitingForInput());
  program.send(terminalKeys::ctrlC);  // the line is dropped, the interpreter stays
  auto freshPrompt = [&] {
    return program.cursor().row > typedRow && program.cursor().column == 5 &&
           program.rowText(program.cursor().row) == "C:\\>";
  };
  // What is typed before the new prompt is echoed by the terminal at once, wherever it lands.
  ASSERT_TRUE(program.waitFor(freshPrompt, "a fresh prompt after Ctrl+C"));
  program.send("cd work\r");
  auto promptInWork = [&] {
    return program.cursor().column == 9 && program.rowText(program.cursor().row) == "C:\\WORK>";
  };
  ASSERT_TRUE(program.waitFor(promptInWork, "the prompt in C:\\WORK"));
  EXPECT_FALSE(program.hasEnded());
  program.send("exit\r");
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}

// A command that removes its own directory, as a clean-up job does: the "cd\" after it starts
// the interpreter in the nearest directory above that still exists, and the cycle goes on.
TEST_F(Launch, ACommandThatRemovesItsDirectoryLeavesTheCycleGoing) {
  std::filesystem::create_directories(folder / "Tmp/Job");
  writeSchedule("12:00:02", recordingCommand() + "; rm -rf ../Job", "C:\\TMP\\JOB", "Y");
  PtyProgram program(timer(slowInterpreter()));
  ASSERT_TRUE(program.waitForText("Current time 12:00:04"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Tmp/Job"));
  std::vector<std::string> starts = linesOf(folder / "interpreters.txt");
  std::vector<std::string> expected = {hostFolder("Tmp") + "/Job", hostFolder("Tmp")};
  EXPECT_EQ(starts, expected);
  EXPECT_EQ(program.output().find("Illegal function call"), std::string::npos);

  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}
