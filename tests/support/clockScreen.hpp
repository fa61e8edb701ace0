#pragma once
#include <optional>
#include <string>
#include <vector>

class PtyProgram;

// Where the roving clock's three lines stand on a screen, and the time they show.
struct ClockPlace {
  int row = 0;
  int column = 0;
  std::string time;
  bool operator==(const ClockPlace&) const = default;
};

// The clock when the rows (from row 1 on, trailing blanks cut) show exactly its three lines and
// nothing else: " Current time hh:mm:ss" beginning at (row, column), wherever that is, with the
// time on the next row when it does not fit behind the label; the event line and the F1 line at
// column 1 of the rows that follow. None for any other screen (another one, or a frame that has
// not arrived whole).
std::optional<ClockPlace> clockOnRows(const std::vector<std::string>& rows,
                                      const std::string& eventTime);

// The same on a program's emulated screen, as it stands.
std::optional<ClockPlace> clockOnScreen(const PtyProgram& program, const std::string& eventTime);

// Every clock that the terminal output shows, in order: the bytes fed one by one into an 80 x 25
// terminal emulator, a clock noted whenever the screen has come to show another one. So frames
// that arrived together are still seen one by one.
std::vector<ClockPlace> clocksShown(const std::string& output, const std::string& eventTime);
