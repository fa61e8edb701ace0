// The roving clock with a pace (TARNWICK_PACE): each place reaches the terminal as a frame of its
// own, F1 still opens the dialog, and the event still runs once within its second, however long
// the pace. A pace that is no whole number of milliseconds up to 1000 stops the start.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/clockScreen.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/startUpFailure.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

// The place's number in the sweep, from 0 at row 1, column 5, 56 columns a row.
int placeNumber(const ClockPlace& place) { return (place.row - 1) * 56 + (place.column - 5); }

std::string described(const ClockPlace& place) {
  return place.time + " at row " + std::to_string(place.row) + ", column " +
         std::to_string(place.column);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The timer in a scratch folder with a schedule whose command appends the time it starts at
// (from the same clock as the timer's) to launches.txt, and goes on cycling.
ProgramSetup pacedTimer(const ScratchFolder& folder, const std::string& pace,
                        const std::string& eventTime) {
  writeFileBytes(
      folder / "tarnwick.cfg",
      scheduleFileText({eventTime, "date +%T.%N >> " + (folder / "launches.txt"), "C:\\", "Y"}));
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, {{"TARNWICK_PACE", pace}});
  return setup;
}

}  // namespace

// 40 ms, and 17 ms: just over a frame interval, so that a place is often drawn only when its frame
// falls due during its wait.
TEST(PacedClock, ShowsEveryPlaceAsAFrameOfItsOwnAndOpensTheDialogOnF1) {
  for (const char* pace : {"40", "17"}) {
    SCOPED_TRACE(std::string("TARNWICK_PACE=") + pace);
    ScratchFolder folder;
    std::string eventTime = distantEventTime();
    PtyProgram program(pacedTimer(folder, pace, eventTime));
    // Past the end of the first row (56 places), and past a change of the clock's second.
    std::string firstTime;
    ASSERT_TRUE(program.waitFor(
        [&] {
          std::optional<ClockPlace> clock = clockOnScreen(program, eventTime);
          if (clock && firstTime.empty()) firstTime = clock->time;
          return clock && clock->row >= 2 && clock->time != firstTime;
        },
        "the clock on row 2, with another time than it first showed"));

    std::vector<ClockPlace> shown = clocksShown(program.output(), eventTime);
    ASSERT_FALSE(shown.empty());
    // The sweep starts at row 1, column 5; that place too may be cut short by the clock text.
    EXPECT_LE(placeNumber(shown.front()), 1) << described(shown.front());
    bool timeMoved = false;
    for (std::size_t at = 1; at < shown.size(); ++at) {
      const ClockPlace& before = shown[at - 1];
      const ClockPlace& after = shown[at];
      long long seconds =
          (secondsOfTimeText(after.time) - secondsOfTimeText(before.time) + 86400) % 86400;
      timeMoved = timeMoved || seconds == 1;
      // Every clock text is read: the time moves on by one second at most from place to place.
      EXPECT_LE(seconds, 1) << described(before) << ", then " << described(after);
      // One place on: a column right, or column 5 of the next row. A place that the change of the
      // clock text cut shorter than a frame interval may go unseen, and only such a place.
      int step = placeNumber(after) - placeNumber(before);
      EXPECT_TRUE(step == 1 || (step == 2 && seconds == 1))
          << described(before) << ", then " << described(after);
    }
    EXPECT_TRUE(timeMoved) << "the clock showed " << described(shown.back()) << " at the end";

    program.send(terminalKeys::f1);
    ASSERT_TRUE(program.waitForText("Would You Like To Change The Event Time or Abort?"));
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  }
}

TEST(PacedClock, RunsTheEventOnceWithinItsSecondHoweverLongThePace) {
  for (const char* pace : {"1000", "700"}) {
    SCOPED_TRACE(std::string("TARNWICK_PACE=") + pace);
    ScratchFolder folder;
    ProgramSetup setup = pacedTimer(folder, pace, "12:00:00");
    addEnvironment(setup, shiftedClock(offsetToTimeOfDay(11, 59, 58)));
    PtyProgram program(setup);
    ASSERT_TRUE(program.waitForText("Current time 12:00:02"));
    std::vector<std::string> launches = linesOf(readFileBytes(folder / "launches.txt"));
    ASSERT_EQ(launches.size(), 1u);
    // The clock reads 12:00:00 from 11:59:59.5 on, to the nearest second.
    EXPECT_GE(launches[0], "11:59:59.5");
    EXPECT_LT(launches[0], "12:00:00.5");
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
  }
}

TEST(PacedClock, APaceOtherThanWholeMillisecondsUpTo1000StopsTheStartNamingIt) {
  for (const char* pace : {"12ms", "5000"}) {
    SCOPED_TRACE(pace);
    ScratchFolder folder;
    expectStartUpFailure(runRedirected(pacedTimer(folder, pace, "12:00:00"), ""),
                         std::string("tarnwick: TARNWICK_PACE=") + pace +
                             ": not a whole number of milliseconds from 0 to 1000\n");
  }
}
