#pragma once
#include <sys/types.h>
#include <chrono>
#include <string>

#include "support/programSetup.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"

// The timer started in a scratch folder that is its drive C:, with a schedule whose event lies
// twelve hours away, so that the roving clock runs undisturbed.
ProgramSetup idleTimer(const ScratchFolder& folder);

// The roving clock stands on the emulated screen: " Current time " and a time of day behind it
// (at the start of the next row, where the place is too far right for it to fit).
bool clockShown(const PtyProgram& program);

// A "Vm...:" figure of /proc/<pid>/status in KiB; -1 when the process is gone (or a zombie).
long statusKiB(pid_t pid, const std::string& field);

// The frames that reach the terminal: bursts of output after a quiet gap that lies far below the
// renderer's frame interval and far above the time one frame takes to arrive.
struct FrameCounter {
  long frames = 0;
  std::chrono::steady_clock::time_point lastArrival = std::chrono::steady_clock::now();
};

// Takes in the program's output for a millisecond, counting a frame where a burst begins; gives
// the time the look ended.
std::chrono::steady_clock::time_point pumpCountingFrames(PtyProgram& program,
                                                         FrameCounter& counter);
