// Prompted line input in a real terminal, through a small program that asks for one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

// The driver starts as the timer does: drive Z: must hold the interpreter, which does not lie
// beside the driver.
ProgramSetup asking(const ScratchFolder& folder, int row, int column, const std::string& prompt) {
  std::string interpreterFolder =
      std::filesystem::path(TARNWICK_INTERPRETER_BINARY).parent_path().string();
  return {INPUT_LINE_DRIVER,
          {std::to_string(row), std::to_string(column), prompt},
          {{"TARNWICK_DRIVE_C", folder.path}, {"TARNWICK_DRIVE_Z", interpreterFolder}},
          folder.path};
}

}  // namespace

TEST(LineInputOnTheConsole, APromptThatDoesNotFitContinuesOnTheNextRow) {
  ScratchFolder folder;
  const std::string prompt = "Enter The File Or Program That You Wish To Schedule";
  PtyProgram program(asking(folder, 5, 60, prompt));
  ASSERT_TRUE(program.waitFor([&] { return program.rowText(6) == prompt.substr(21) + "?"; },
                              "the prompt's second row"));
  EXPECT_EQ(program.rowText(5), std::string(59, ' ') + prompt.substr(0, 21));
  EXPECT_EQ(program.cursor().row, 6);
  EXPECT_EQ(program.cursor().column, 33);
  EXPECT_TRUE(program.cursor().visible);
  program.send("x\r");
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.rowText(7), "[x]");
}

TEST(LineInputOnTheConsole, EnterOnTheFirstRowOfALongLineEndsBelowThatRow) {
  ScratchFolder folder;
  PtyProgram program(asking(folder, 3, 1, "Name"));
  ASSERT_TRUE(program.waitForText("Name?"));
  std::string typed;
  for (int index = 0; index < 100; ++index) typed += static_cast<char>('a' + index % 26);
  program.send(typed);
  ASSERT_TRUE(program.waitFor([&] { return program.rowText(4) == typed.substr(74); },
                              "the line's second row"));
  EXPECT_EQ(program.rowText(3), "Name? " + typed.substr(0, 74));
  program.send(terminalKeys::home);
  ASSERT_TRUE(
      program.waitFor([&] { return program.cursor().row == 3 && program.cursor().column == 7; },
                      "the cursor at the line's start"));
  program.send(terminalKeys::enter);
  ASSERT_TRUE(program.waitForExit());
  // The whole line is taken, and the next output starts on the row below the cursor's row.
  EXPECT_EQ(program.rowText(4), "[" + typed.substr(0, 79));
  EXPECT_EQ(program.rowText(5), typed.substr(79) + "]");
}

TEST(LineInputOnTheConsole, ARefusedLineIsFollowedByAnEmptyRowAndRedoFromStart) {
  ScratchFolder folder;
  PtyProgram program(asking(folder, 2, 1, "Name"));
  ASSERT_TRUE(program.waitForText("Name?"));
  program.send("hello, world\r");
  ASSERT_TRUE(program.waitForText("Redo from start"));
  EXPECT_EQ(program.rowText(2), "Name? hello, world");
  EXPECT_EQ(program.rowText(3), "");
  EXPECT_EQ(program.rowText(4), "Redo from start");
  ASSERT_TRUE(program.waitFor([&] { return program.rowText(5) == "Name?"; }, "the prompt again"));
  program.send("\"hello, world\"\r");
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.rowText(6), "[hello, world]");
  EXPECT_EQ(program.exitStatus().code, 0);
}

TEST(LineInputOnTheConsole, CtrlCBreaksRightBehindTheTypedText) {
  ScratchFolder folder;
  PtyProgram program(asking(folder, 2, 1, "Name"));
  ASSERT_TRUE(program.waitForText("Name?"));
  program.send("abc");
  program.send(terminalKeys::home);
  program.send(terminalKeys::ctrlC);
  ASSERT_TRUE(program.waitForText("Name? abc*Break*"));
  answerKeyPrompt(program);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_TRUE(program.cursor().visible);
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}

// In a PID namespace of its own (a container) the terminal's session may have its leader outside,
// where the program cannot see it: the session is then 0, and the terminal is the console still.
TEST(LineInputOnTheConsole, ATerminalWhoseSessionLeaderIsOutOfSightIsTheConsole) {
  if (std::system("unshare -rpf true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no PID namespaces";
  ScratchFolder folder;
  ProgramSetup driver = asking(folder, 2, 1, "Name");
  ProgramSetup setup = driver;
  setup.binary = "/usr/bin/env";
  setup.arguments = {"unshare", "-rpf", driver.binary};
  setup.arguments.insert(setup.arguments.end(), driver.arguments.begin(), driver.arguments.end());
  PtyProgram program(setup);
  ASSERT_TRUE(program.waitForText("Name?"));
  // The program decodes the keys and draws the line itself: the terminal is its console.
  program.send("ab");
  program.send(terminalKeys::left);
  program.send("c");
  ASSERT_TRUE(program.waitFor(
      [&] { return program.rowText(2) == "Name? ac" && program.cursor().column == 9; },
      "the c typed over the b"));
  program.send(terminalKeys::enter);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.rowText(3), "[ac]");
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}
