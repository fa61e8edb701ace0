// The whole program in a terminal: a first run with no schedule anywhere leads into the dialog, the
// typed schedule is saved, the clock shows it, the event runs in its directory, and the program
// ends as its cycle answer says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ptyProgram.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

TEST(WholeProgram, FirstRunDialogSavedScheduleClockEventAndEnd) {
  ScratchFolder folder;
  // A directory whose name holds a comma: typed in quotes, saved in quotes, loaded back whole.
  std::filesystem::create_directory(folder / "my,dir");
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, shiftedClock(offsetToTimeOfDay(12, 0, 0)));
  ScopedVariable noComspec("COMSPEC", std::nullopt);  // the timer provides its own interpreter
  PtyProgram program(setup);

  answerPrompt(program, "Would You Like To Change The Event Time or Abort", "y");
  answerPrompt(program, "Would You Like To Abort Now", "n");
  ASSERT_TRUE(program.waitForText("The Current Time Is "));
  long long now = secondsOfTimeText(program.rowText(3).substr(20));
  ASSERT_GE(now, 0) << program.screenText();
  std::string eventTime = timeTextOfSeconds(now + 3);
  answerPrompt(program, "Enter The Time For The Event.", eventTime);
  answerPrompt(program, "Enter The File Or Program That You Wish To Schedule", "pwd > where.txt");
  answerPrompt(program, "ie, C:\\telix", "\"C:\\my,dir\"");
  answerPrompt(program, "Enter Y for EVENT TIME To Continue with Cycle", "n");
  ASSERT_TRUE(program.waitForText("The PATH is C:\\my,dir"));
  answerPrompt(program, "Is this correct", "");

  ASSERT_TRUE(program.waitForText("Time For Scheduled Event " + eventTime));
  EXPECT_EQ(readFileBytes(folder / "TARNWICK.CFG"),
            eventTime + "\r\npwd > where.txt\r\n\"C:\\my,dir\"\r\nn\r\n");
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_EQ(readFileBytes(folder / "my,dir/where.txt"),
            std::filesystem::canonical(folder / "my,dir").string() + "\n");
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  EXPECT_TRUE(program.cursor().visible);
}
