#include "support/clockScreen.hpp"

#include <vterm.h>

#include "support/ptyProgram.hpp"
#include "support/timerRun.hpp"

namespace {

const std::string eventLabel = "                    Time For Scheduled Event ";
const std::string f1Line = "                       Press F1 To Change Or Abort";

constexpr int emulatorRows = 25;
constexpr int emulatorColumns = 80;

// An emulator whose rows are read again only where its screen changed.
struct ReplayScreen {
  VTerm* terminal = vterm_new(emulatorRows, emulatorColumns);
  VTermScreen* screen = nullptr;
  std::vector<std::string> rows = std::vector<std::string>(emulatorRows);
  std::vector<bool> damaged = std::vector<bool>(emulatorRows, false);

  ReplayScreen() {
    vterm_set_utf8(terminal, 1);
    screen = vterm_obtain_screen(terminal);
    static const VTermScreenCallbacks callbacks = {
        .damage = noteDamage,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = nullptr,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~ReplayScreen() { vterm_free(terminal); }
  ReplayScreen(const ReplayScreen&) = delete;
  ReplayScreen& operator=(const ReplayScreen&) = delete;

  static int noteDamage(VTermRect rect, void* user) {
    auto& replay = *static_cast<ReplayScreen*>(user);
    for (int row = rect.start_row; row < rect.end_row; ++row) replay.damaged[row] = true;
    return 1;
  }

  void write(char byte) { vterm_input_write(terminal, &byte, 1); }

  // The rows as they stand, ASCII only (the clock's lines are), trailing blanks cut.
  const std::vector<std::string>& currentRows() {
    for (int row = 0; row < emulatorRows; ++row) {
      if (!damaged[row]) continue;
      damaged[row] = false;
      std::string text(emulatorColumns, ' ');
      for (int column = 0; column < emulatorColumns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        if (cell.chars[0] > 32 && cell.chars[0] < 127)
          text[column] = static_cast<char>(cell.chars[0]);
      }
      text.erase(text.find_last_not_of(' ') + 1);
      rows[row] = text;
    }
    return rows;
  }
};

}  // namespace

std::optional<ClockPlace> clockOnRows(const std::vector<std::string>& rows,
                                      const std::string& eventTime) {
  static const std::string blank;
  auto rowText = [&](int row) -> const std::string& {
    return row <= static_cast<int>(rows.size()) ? rows[row - 1] : blank;
  };
  int first = 1;
  while (first <= static_cast<int>(rows.size()) && rowText(first).empty()) ++first;
  if (first > static_cast<int>(rows.size())) return std::nullopt;
  const std::string& line = rowText(first);
  auto label = line.find(" Current time");
  if (label == std::string::npos || line.find_first_not_of(' ') != label + 1) return std::nullopt;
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
    if (clock && (shown.empty() || shown.back() != *clock)) shown.push_back(*clock);
  }
  return shown;
}
