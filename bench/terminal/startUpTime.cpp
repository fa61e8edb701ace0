// The timer's start-up: from its start in an 80 x 25 pseudo-terminal read by a terminal emulator
// to the first frame that shows the roving clock. Prints the median of several starts and the
// fastest and slowest, in milliseconds, as "name value" lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "idleTimer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int starts = 11;

}  // namespace

int main() {
  std::vector<double> milliseconds;
  for (int run = 0; run < starts; ++run) {
    ScratchFolder folder;
    ProgramSetup setup = idleTimer(folder);
    Clock::time_point started = Clock::now();
    PtyProgram program(setup);
    if (!program.waitFor([&] { return clockShown(program); }, "the roving clock")) {
      std::fprintf(stderr, "startUpTime: the timer did not show its clock\n%s",
                   program.screenText().c_str());
      return 1;
    }
    milliseconds.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  std::printf("startUpMedianMilliseconds %.1f\n", milliseconds[milliseconds.size() / 2]);
  std::printf("startUpFastestMilliseconds %.1f\n", milliseconds.front());
  std::printf("startUpSlowestMilliseconds %.1f\n", milliseconds.back());
  return 0;
}
