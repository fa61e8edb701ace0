// What the timer does to its terminal, and how soon it ends, where a schedule or the terminal
// pushes it: an event time that holds the bell (five seconds of the clock); a storm of resizes at
// a prompt (five seconds at about 500 a second, after one that spends the byte budget's
// allowance); the end after SIGTERM with endless redirected input, and after a hang-up with SIGHUP
// blocked (the median of five each). Frames are bursts of output after a quiet gap, as in
// terminalLoad. Prints "name value" lines.
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "idleTimer.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/timerRun.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int endRuns = 5;

struct Load {
  double bytesPerSecond = 0;
  double framesPerSecond = 0;
  double bellsPerSecond = 0;
};

// Takes in the program's output for the time given, calling `between` before each look.
template <class Between>
Load measureLoad(PtyProgram& program, std::chrono::milliseconds measured, Between between) {
  std::size_t bytesAtStart = program.bytesReceived();
  int bellsAtStart = program.bells();
  FrameCounter counter;
  Clock::time_point start = Clock::now();
  for (Clock::time_point now = start; now - start < measured; now = Clock::now()) {
    between();
    pumpCountingFrames(program, counter);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {static_cast<double>(program.bytesReceived() - bytesAtStart) / seconds,
          static_cast<double>(counter.frames) / seconds,
          (program.bells() - bellsAtStart) / seconds};
}

bool bellLoad(Load& load) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"\aAlarm", "echo", "C:\\", "Y"}));
  PtyProgram program(timerInFolder(folder));
  if (!program.waitForText("Press F1 To Change Or Abort")) return false;
  load = measureLoad(program, std::chrono::seconds(5), [] {});
  return true;
}

bool resizeLoad(Load& load, double& resizesPerSecond) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo", "C:\\", "Y"}));
  PtyProgram program(timerInFolder(folder));
  if (!program.waitForText("Press F1 To Change Or Abort")) return false;
  program.send(terminalKeys::f1);
  if (!program.waitForText("Would You Like To Change The Event Time or Abort?")) return false;
  long resizes = 0;
  Clock::time_point nextResize = Clock::now();
  auto storm = [&] {
    if (Clock::now() < nextResize) return;
    program.resize(resizes % 2 == 0 ? 24 : 25, 80);
    ++resizes;
    nextResize += std::chrono::microseconds(2000);
  };
  measureLoad(program, std::chrono::seconds(1), storm);  // the byte budget's allowance spent
  long resizesBefore = resizes;
  Clock::time_point start = Clock::now();
  load = measureLoad(program, std::chrono::seconds(5), storm);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  resizesPerSecond = static_cast<double>(resizes - resizesBefore) / seconds;
  return true;
}

// Milliseconds from `tell` until the process has ended, seen through a process descriptor.
template <class Tell>
double millisecondsToEnd(pid_t pid, Tell tell) {
  int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return -1;
  Clock::time_point told = Clock::now();
  tell();
  pollfd ended{process, POLLIN, 0};
  int ready = poll(&ended, 1, static_cast<int>(generousDeadline.count()));
  close(process);
  return ready == 1 ? std::chrono::duration<double, std::milli>(Clock::now() - told).count() : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The timer draining endless input from a /bin/sh script that ends in exec, its output dropped.
double endAfterSigterm(const std::string& script) {
  std::vector<double> runs;
  for (int run = 0; run < endRuns; ++run) {
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo", "C:\\", "Y"}));
    mkfifo((folder / "input").c_str(), 0600);
    ProgramSetup setup = timerInFolder(folder);
    setup.arguments = {"-c", script, setup.binary, folder / "input"};
    setup.binary = "/bin/sh";
    RedirectedProgram program(setup, "");
    usleep(200'000);  // well into the drain
    runs.push_back(millisecondsToEnd(program.pid(), [&] { kill(program.pid(), SIGTERM); }));
    program.waitForExit();
  }
  return median(runs);
}

double endAfterHangUp() {
  std::vector<double> runs;
  for (int run = 0; run < endRuns; ++run) {
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo", "C:\\", "Y"}));
    ProgramSetup setup = timerInFolder(folder);
    setup.blockedSignals = {SIGHUP};
    PtyProgram program(setup);
    if (!program.waitForText("Press F1 To Change Or Abort")) return -1;
    runs.push_back(millisecondsToEnd(program.pid(), [&] { program.hangUp(); }));
    program.waitForExit();
  }
  return median(runs);
}

}  // namespace

int main() {
  Load bells;
  Load storm;
  double resizesPerSecond = 0;
  if (!bellLoad(bells) || !resizeLoad(storm, resizesPerSecond)) {
    std::fprintf(stderr, "faultLoad: the timer did not reach its clock or its dialog\n");
    return 1;
  }
  std::printf("bellBytesPerSecond %.0f\n", bells.bytesPerSecond);
  std::printf("bellFramesPerSecond %.1f\n", bells.framesPerSecond);
  std::printf("bellsPerSecond %.1f\n", bells.bellsPerSecond);
  std::printf("resizesPerSecond %.0f\n", resizesPerSecond);
  std::printf("resizeBytesPerSecond %.0f\n", storm.bytesPerSecond);
  std::printf("resizeFramesPerSecond %.1f\n", storm.framesPerSecond);
  std::printf("endAfterSigtermDevZeroMilliseconds %.2f\n",
              endAfterSigterm("exec \"$0\" </dev/zero >/dev/null"));
  std::printf("endAfterSigtermYesMilliseconds %.2f\n",
              endAfterSigterm("yes >\"$1\" & exec \"$0\" <\"$1\" >/dev/null"));
  std::printf("endAfterHangUpMilliseconds %.2f\n", endAfterHangUp());
  return 0;
}
