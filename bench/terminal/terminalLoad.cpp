// The load that the roving clock puts on the terminal while it sweeps at full speed: the timer in
// an 80 x 25 pseudo-terminal read by a terminal emulator for five seconds after its clock first
// shows. Prints the bytes written per second, the frames per second (a frame is a burst of output
// after a quiet gap; the renderer writes each frame at once) and the timer's resident memory, as
// "name value" lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "idleTimer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto measuredTime = std::chrono::seconds(5);
constexpr auto memoryInterval = std::chrono::milliseconds(100);

}  // namespace

int main() {
  ScratchFolder folder;
  PtyProgram program(idleTimer(folder));
  if (!program.waitFor([&] { return clockShown(program); }, "the roving clock")) {
    std::fprintf(stderr, "terminalLoad: the timer did not show its clock\n%s",
                 program.screenText().c_str());
    return 1;
  }

  std::size_t bytesAtStart = program.bytesReceived();
  FrameCounter counter;
  long residentKiB = 0;
  Clock::time_point start = Clock::now();
  Clock::time_point nextMemoryLook = start;
  for (Clock::time_point now = start; now - start < measuredTime; now = Clock::now()) {
    Clock::time_point arrival = pumpCountingFrames(program, counter);
    if (arrival >= nextMemoryLook) {
      residentKiB = std::max(residentKiB, statusKiB(program.pid(), "VmRSS"));
      nextMemoryLook = arrival + memoryInterval;
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  long peakKiB = statusKiB(program.pid(), "VmHWM");
  if (peakKiB < 0 || !clockShown(program)) {
    std::fprintf(stderr, "terminalLoad: the timer ended or left its clock\n%s",
                 program.screenText().c_str());
    return 1;
  }
  std::printf("bytesPerSecond %.0f\n",
              static_cast<double>(program.bytesReceived() - bytesAtStart) / seconds);
  std::printf("framesPerSecond %.1f\n", static_cast<double>(counter.frames) / seconds);
  std::printf("residentKiB %ld\n", residentKiB);
  std::printf("peakResidentKiB %ld\n", peakKiB);
  return 0;
}
