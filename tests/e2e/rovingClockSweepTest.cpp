// The roving clock's sweep in a terminal: it visits rows 1 to 20 and columns 5 to 60, the
// corners included, and no place beyond them.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <set>
#include <string>

#include "support/clockScreen.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

TEST(RovingClockSweep, ReachesTheFirstAndLastRowAndColumnAndNothingBeyond) {
  ScratchFolder folder;
  std::string eventTime = writeQuietSchedule(folder);
  PtyProgram program(timerInFolder(folder));

  // Frames show the clock wherever it stands at that moment, each edge of the sweep at one frame
  // in 56 or fewer: a clock seen at this many places without one of them never goes there.
  constexpr int placesEnough = 1000;
  std::set<int> rows;
  std::set<int> columns;
  std::string outside;
  std::optional<ClockPlace> last;
  int placesSeen = 0;
  auto edgesSeen = [&] {
    if (auto place = clockOnScreen(program, eventTime)) {
      if (place != last) ++placesSeen;
      last = place;
      rows.insert(place->row);
      columns.insert(place->column);
      if (place->row < 1 || place->row > 20 || place->column < 5 || place->column > 60) {
        outside = "row " + std::to_string(place->row) + ", column " + std::to_string(place->column);
      }
    }
    return !outside.empty() || placesSeen >= placesEnough ||
           (rows.count(1) && rows.count(20) && columns.count(5) && columns.count(60));
  };
  ASSERT_TRUE(program.waitFor(edgesSeen, "the clock at row 1, row 20, column 5 and column 60"));
  EXPECT_EQ(outside, "") << "the clock stood outside rows 1 to 20 and columns 5 to 60";
  for (int row : {1, 20}) EXPECT_EQ(rows.count(row), 1u) << "never at row " << row;
  for (int column : {5, 60}) EXPECT_EQ(columns.count(column), 1u) << "never at column " << column;

  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
}
