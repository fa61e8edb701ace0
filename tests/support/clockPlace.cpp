/*
 * Finds the clock by its first non-empty row and then demands each further row in turn, so one
 * mismatch gives no place.
 */
#include "support/clockPlace.hpp"

#include "support/ptyProgram.hpp"
#include "support/timerRun.hpp"

namespace {

const std::string label = " Current time";
const std::string eventLabel = "                    Time For Scheduled Event ";
const std::string f1Line = "                       Press F1 To Change Or Abort";

}  // namespace

std::optional<ClockPlace> clockPlaceOnScreen(const PtyProgram& program,
                                             const std::string& eventTime) {
  int first = 1;
  while (first <= program.rows() && program.rowText(first).empty()) ++first;
  if (first > program.rows()) return std::nullopt;
  std::string line = program.rowText(first);
  std::size_t at = line.find(label.substr(1));
  // The label is sought without its blank, so a blank must precede it: index 0 is refused. The
  // index of "C", counted from 0, equals the blank's column, counted from 1.
  if (at == std::string::npos || at == 0 || line.find_first_not_of(' ') != at) return std::nullopt;
  ClockPlace place{first, static_cast<int>(at), {}};
  int next = first + 1;
  std::size_t timeAt = at + label.size();
  if (line.size() == timeAt - 1) {  // the time did not fit behind the label
    place.time = program.rowText(next++);
  } else {
    place.time = line.substr(timeAt);
  }
  if (secondsOfTimeText(place.time) < 0) return std::nullopt;
  // Both the event row and the F1 row must exist before they are read.
  if (next + 1 > program.rows()) return std::nullopt;
  if (program.rowText(next) != eventLabel + eventTime) return std::nullopt;
  if (program.rowText(next + 1) != f1Line) return std::nullopt;
  for (int row = next + 2; row <= program.rows(); ++row) {
    if (!program.rowText(row).empty()) return std::nullopt;
  }
  return place;
}
