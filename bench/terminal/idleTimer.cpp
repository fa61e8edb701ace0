#include "idleTimer.hpp"

#include <cmath>

#include "support/timerRun.hpp"

ProgramSetup idleTimer(const ScratchFolder& folder) {
  auto eventSecond = static_cast<long long>(std::floor(secondsSinceMidnightUtc())) + 12 * 3600;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({timeOfDayText(eventSecond), "echo", "C:\\", "Y"}));
  return timerInFolder(folder);
}

bool clockShown(const PtyProgram& program) {
  const std::string label = "Current time ";
  for (int row = 1; row <= program.rows(); ++row) {
    std::string text = program.rowText(row);
    std::size_t at = text.find(label);
    if (at != std::string::npos && secondsOfTimeText(text.substr(at + label.size(), 8)) >= 0) return true;
  }
  return false;
}
