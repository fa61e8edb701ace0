// Keys typed ahead of a load are drained, up to and with F1 or Alt+Q: what follows them waits for
// the clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/clockScreen.hpp"
#include "support/dialogRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/timerRun.hpp"

TEST(KeyDrain, AltQEndsTheDrainAndAnF1BehindItOpensTheDialogAgain) {
  ScratchFolder folder;  // no schedule: the dialog opens at once
  PtyProgram program(timerInFolder(folder));
  typeNewSchedule(program, {"03:30:30", "echo hi", "C:\\", "y"});
  ASSERT_TRUE(program.waitForText("Is this correct?"));
  // Enter confirms; the keys behind it wait for the load that follows the save.
  program.send(std::string(terminalKeys::enter) + "x" + std::string(terminalKeys::altQ) +
               std::string(terminalKeys::f1));
  // The clock takes the F1 at its first place; a clock seen at a second place has lost it.
  const std::string banner = "An Event Time Is Scheduled For 03:30:30";
  std::optional<ClockPlace> first;
  bool clockWentOn = false;
  ASSERT_TRUE(program.waitFor(
      [&] {
        auto place = clockOnScreen(program, "03:30:30");
        if (place && !first) first = place;
        clockWentOn = clockWentOn || (place && place != first);
        return clockWentOn || program.screenText().find(banner) != std::string::npos;
      },
      "the dialog, or the clock going on without it"));
  ASSERT_FALSE(clockWentOn) << "the F1 behind Alt+Q was drained";
  EXPECT_TRUE(program.waitForText("Would You Like To Change The Event Time or Abort?"));
}

// Every bell of the drain reaches the terminal: one for the load and one for each key taken before
// the F1 that ends it.
TEST(KeyDrain, EachDrainedKeyRingsItsBellOnTheTerminal) {
  ScratchFolder folder;
  PtyProgram program(timerInFolder(folder));
  typeNewSchedule(program, {"03:30:30", "echo hi", "C:\\", "y"});
  ASSERT_TRUE(program.waitForText("Is this correct?"));
  int before = program.bells();
  program.send(std::string(terminalKeys::enter) + "ax" + std::string(terminalKeys::f1));
  ASSERT_TRUE(program.waitFor(
      [&] { return clockOnScreen(program, "03:30:30") && program.bells() - before >= 3; },
      "the clock after the drain's bells"));
  EXPECT_EQ(program.bells() - before, 3) << "the load, a and x";
}
