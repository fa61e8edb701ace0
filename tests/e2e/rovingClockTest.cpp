// The timer in a terminal: the roving clock wanders over the screen with the current time and the
// event time of the schedule file, and SIGTERM ends it with the terminal as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

const std::string eventLabel = "                    Time For Scheduled Event ";
const std::string f1Line = "                       Press F1 To Change Or Abort";

// Where the three lines of the clock stand, and the time they show.
struct ClockPlace {
  int row = 0;
  int column = 0;
  std::string time;
  bool operator==(const ClockPlace&) const = default;
};

// The place of the clock when the screen shows exactly its three lines and nothing else:
// " Current time hh:mm:ss" beginning at (row, column), with the time on the next row at column
// 60; the event line and the F1 line at column 1 of the rows that follow.
std::optional<ClockPlace> clockOnScreen(const PtyProgram& program, const std::string& eventTime) {
  int first = 1;
  while (first <= program.rows() && program.rowText(first).empty()) ++first;
  if (first > 20) return std::nullopt;
  std::string line = program.rowText(first);
  auto label = line.find(" Current time");
  if (label == std::string::npos || line.find_first_not_of(' ') != label + 1) {
    return std::nullopt;
  }
  ClockPlace place{first, static_cast<int>(label) + 1, {}};
  if (place.column < 5 || place.column > 60) return std::nullopt;
  int next = first + 1;
  if (place.column == 60) {
    if (line.size() != label + 13) return std::nullopt;
    place.time = program.rowText(next++);
  } else {
    place.time = line.substr(label + 14);
  }
  if (secondsOfTimeText(place.time) < 0) return std::nullopt;
  if (program.rowText(next) != eventLabel + eventTime) return std::nullopt;
  if (program.rowText(next + 1) != f1Line) return std::nullopt;
  for (int row = next + 2; row <= program.rows(); ++row) {
    if (!program.rowText(row).empty()) return std::nullopt;
  }
  return place;
}

}  // namespace

TEST(RovingClock, WandersWithTheTimeAndEndsCleanlyOnSigterm) {
  ScratchFolder folder;
  // Half a day away, so that the event does not come during the test.
  std::string eventTime =
      timeOfDayText(static_cast<long long>(secondsSinceMidnightUtc()) + 12 * 3600);
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({eventTime, "echo hi", "C:\\", "Y"}));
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
      << "shown " << first->time << " at " << timeOfDayText(static_cast<long long>(shownAt));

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
