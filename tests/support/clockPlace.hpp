#pragma once
#include <optional>
#include <string>

class PtyProgram;

// The roving clock as the terminal shows it: the row and column where its first line begins
// (the blank before "Current time") and the time that it shows.
struct ClockPlace {
  int row = 0;
  int column = 0;
  std::string time;
  bool operator==(const ClockPlace&) const = default;
};

// The place of the clock when the screen shows its three lines for that event time and nothing
// else: " Current time hh:mm:ss" from (row, column), the time on the next row when it does not
// fit on the first, then the event line and the F1 line from column 1. None for any other screen
// (another one, or a frame that has not arrived whole).
std::optional<ClockPlace> clockPlaceOnScreen(const PtyProgram& program,
                                             const std::string& eventTime);
