/*
 * Recognises the roving clock in plain rows of text, whatever they come from. A live program's
 * screen is copied into such rows once, while recorded output is replayed byte by byte through an
 * emulator and checked after each byte. Both ways end in the same row check.
 */
#include "support/clockScreen.hpp"

#include <string_view>

#include "support/emulatedScreen.hpp"
#include "support/ptyProgram.hpp"
#include "support/timerRun.hpp"

namespace {

const std::string eventLabel = "                    Time For Scheduled Event ";
const std::string f1Line = "                       Press F1 To Change Or Abort";

constexpr int emulatorRows = 25;
constexpr int emulatorColumns = 80;

// An emulator whose rows are read again only where its screen changed.
struct ReplayScreen {
  EmulatedScreen screen{emulatorRows, emulatorColumns};
  std::vector<std::string> rows = std::vector<std::string>(emulatorRows);

  void write(char byte) { screen.feed(std::string_view(&byte, 1)); }

  // The rows as they stand, ASCII only (the clock's lines are), trailing blanks cut.
  const std::vector<std::string>& currentRows() {
    // Asking for a row's change also clears it, so a row is read once per change and otherwise
    // keeps its stored text. This keeps a check after every byte affordable.
    for (int row = 1; row <= emulatorRows; ++row) {
      if (screen.takeRowChange(row))
        rows[static_cast<std::size_t>(row - 1)] = screen.asciiRowText(row);
    }
    return rows;
  }
};

}  // namespace

std::optional<ClockPlace> clockOnRows(const std::vector<std::string>& rows,
                                      const std::string& eventTime) {
  static const std::string blank;
  // Rows past the end count as blank, so the checks below need no bounds: a missing event or F1
  // row simply fails its comparison.
  auto rowText = [&](int row) -> const std::string& {
    return row <= static_cast<int>(rows.size()) ? rows[row - 1] : blank;
  };
  int first = 1;
  while (first <= static_cast<int>(rows.size()) && rowText(first).empty()) ++first;
  if (first > static_cast<int>(rows.size())) return std::nullopt;
  const std::string& line = rowText(first);
  auto label = line.find(" Current time");
  if (label == std::string::npos || line.find_first_not_of(' ') != label + 1) return std::nullopt;
  // For " Current time 08:15:00" the label is at index 0, so the column is 1; the label takes 13
  // characters and the time starts at index 14. A line of just 13 has its time on the next row.
  ClockPlace place{first, static_cast<int>(label) + 1, {}};
  int next = first + 1;
  if (line.size() == label + 13) {  // the time did not fit behind the label
    place.time = rowText(next++);
  } else if (line.size() >= label + 14) {
    place.time = line.substr(label + 14);
  }
  if (secondsOfTimeText(place.time) < 0) return std::nullopt;
  if (rowText(next) != eventLabel + eventTime) return std::nullopt;
  if (rowText(next + 1) != f1Line) return std::nullopt;
  for (int row = next + 2; row <= static_cast<int>(rows.size()); ++row) {
    if (!rowText(row).empty()) return std::nullopt;
  }
  return place;
}

std::optional<ClockPlace> clockOnScreen(const PtyProgram& program, const std::string& eventTime) {
  std::vector<std::string> rows;
  for (int row = 1; row <= program.rows(); ++row) rows.push_back(program.rowText(row));
  return clockOnRows(rows, eventTime);
}

std::vector<ClockPlace> clocksShown(const std::string& output, const std::string& eventTime) {
  ReplayScreen replay;
  std::vector<ClockPlace> shown;
  for (char byte : output) {
    replay.write(byte);
    std::optional<ClockPlace> clock = clockOnRows(replay.currentRows(), eventTime);
    // Only the last clock noted is compared, so one that returns to an earlier place and time
    // after another is noted again.
    if (clock && (shown.empty() || shown.back() != *clock)) shown.push_back(*clock);
  }
  return shown;
}
