// The timer in a terminal: the roving clock wanders over the screen with the current time and the
// event time of the schedule file, and SIGTERM ends it with the terminal as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "support/clockScreen.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

TEST(RovingClock, WandersWithTheTimeAndEndsCleanlyOnSigterm) {
  ScratchFolder folder;
  std::string eventTime = writeQuietSchedule(folder);
  PtyProgram program(timerInFolder(folder));
  termios before = program.settingsBeforeStart();

  std::optional<ClockPlace> first;
  double shownAt = 0;
  ASSERT_TRUE(program.waitFor(
      [&] {
        first = clockOnScreen(program, eventTime);
        shownAt = secondsSinceMidnightUtc();
        return first.has_value();
      },
      "the roving clock"));
  // The clock text is rounded to the nearest second and was read a moment before it was shown.
  EXPECT_LE(timeOfDayDistance(static_cast<double>(secondsOfTimeText(first->time)), shownAt), 2.0)
      << "shown " << first->time << " at " << timeTextOfSeconds(static_cast<long long>(shownAt));

  // The bell of the load, and no other: no key was waiting.
  EXPECT_EQ(program.bells(), 1);

  std::optional<ClockPlace> later;
  ASSERT_TRUE(program.waitFor(
      [&] {
        later = clockOnScreen(program, eventTime);
        return later && (later->row != first->row || later->column != first->column);
      },
      "the clock at another place"));
  EXPECT_LE(timeOfDayDistance(static_cast<double>(secondsOfTimeText(later->time)),
                              secondsSinceMidnightUtc()),
            2.0);

  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_TRUE(program.exitStatus().exited);
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_TRUE(sameSettings(before, program.currentSettings()));
  EXPECT_TRUE(program.cursor().visible) << program.screenText();
}
