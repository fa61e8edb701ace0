/*
 * Sets up a timer run whose event stays far off, and observes a running program from outside: its
 * clock on the emulated screen, its memory in /proc, its frames by the timing of output. Frame
 * counting keeps its state in the caller's counter, so successive looks must share one.
 */
#include "idleTimer.hpp"

#include <cmath>
#include <fstream>

#include "support/timerRun.hpp"

ProgramSetup idleTimer(const ScratchFolder& folder) {
  auto eventSecond = static_cast<long long>(std::floor(secondsSinceMidnightUtc())) + 12 * 3600;
  writeFileBytes(folder / "tarnwick.cfg",
                 scheduleFileText({timeTextOfSeconds(eventSecond), "echo", "C:\\", "Y"}));
  return timerInFolder(folder);
}

bool clockShown(const PtyProgram& program) {
  const std::string label = "Current time";
  for (int row = 1; row <= program.rows(); ++row) {
    std::string text = program.rowText(row);
    std::size_t at = text.find(label);
    if (at == std::string::npos) continue;
    std::string time = text.substr(at + label.size());
    // At the place furthest right the time does not fit behind the label: it starts the next row.
    if (time.empty() && row < program.rows()) time = program.rowText(row + 1);
    if (!time.empty() && time.front() == ' ') time.erase(0, 1);
    // A label without a readable time behind it does not end the search; later rows are still
    // tried.
    if (secondsOfTimeText(time.substr(0, 8)) >= 0) return true;
  }
  return false;
}

long statusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon makes the whole name match; stol skips the blanks and stops before the unit:
    // "VmHWM:   5120 kB" gives 5120.
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

std::chrono::steady_clock::time_point pumpCountingFrames(PtyProgram& program,
                                                         FrameCounter& counter) {
  constexpr auto quietGap = std::chrono::milliseconds(4);
  std::size_t before = program.bytesReceived();
  program.pump(std::chrono::milliseconds(1));
  auto arrival = std::chrono::steady_clock::now();
  if (program.bytesReceived() > before) {
    // The gap runs from the latest arrival, not the frame's start: output at 0, 2 and 5 ms is one
    // burst, and output at 9 ms begins another.
    if (arrival - counter.lastArrival >= quietGap) ++counter.frames;
    counter.lastArrival = arrival;
  }
  return arrival;
}
