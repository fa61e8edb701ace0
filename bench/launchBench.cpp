// The event launch, with the console on a pseudo-terminal of the benchmark's own and COMSPEC the
// project's interpreter, as the timer's start leaves it: from the place whose clock text equals
// the event time (the directory change, the bell, the terminal handed over) to the moment the
// command (a line for the shell, which the timer starts itself) starts, as the median of 20
// launches; and the whole launch until the command and the "cd\" after it have ended and the
// terminal is taken back.
// Beside the launch, taken by turns with a bare posix_spawn of /bin/sh -c and the same line until
// it has ended: the launch of a shell line, and the interpreter's hop (started as the timer starts
// it, with "/C cd\", which it performs itself).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/errorTrap.hpp"
#include "benchConsole.hpp"
#include "console/redirectedOutput.hpp"
#include "console/terminal.hpp"
#include "console/textScreen.hpp"
#include "system/driveHandOver.hpp"
#include "system/drives.hpp"
#include "system/hostProgram.hpp"
#include "system/interpreterPath.hpp"
#include "system/runCommand.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Drive C: a fresh folder, drive Z: the built interpreter's folder (beside the timer in the build
// tree, one level above this program), COMSPEC naming it, as the timer's start sets them up.
struct LaunchSetup {
  std::string folder;
  LaunchSetup() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    setenv("TARNWICK_DRIVE_C", folder.c_str(), 1);
    if (getenv("TARNWICK_DRIVE_Z") == nullptr) {
      setenv("TARNWICK_DRIVE_Z", self.parent_path().parent_path().c_str(), 1);
    }
    unsetenv("COMSPEC");
    std::filesystem::current_path(folder);
    startErrorTrap();
    startDrives();
    provideComspec();
  }
  ~LaunchSetup() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(folder, ignored);
  }
};

LaunchSetup& launchSetup() {
  static LaunchSetup setup;
  return setup;
}

// The bell goes to standard output, which is the console in the program; here it goes nowhere.
struct DroppedOutput {
  int saved = dup(STDOUT_FILENO);
  DroppedOutput() {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~DroppedOutput() {
    flushStandardOutput();
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
};

// The command writes one byte on an inherited pipe as it starts; a thread notes when it arrives.
void launchToCommandStart(benchmark::State& state) {
  launchSetup();
  BenchConsole console;
  DroppedOutput output;
  int ends[2];
  if (pipe(ends) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  Text command = "echo >&" + std::to_string(ends[1]);
  for (auto _ : state) {
    Clock::time_point started{};
    std::thread reader([&] {
      char byte = 0;
      if (read(ends[0], &byte, 1) == 1) started = Clock::now();
    });
    Clock::time_point launched = Clock::now();
    changeDirectory("C:\\");
    soundBell();
    runCommand(command);
    reader.join();
    state.SetIterationTime(std::chrono::duration<double>(started - launched).count());
  }
  close(ends[0]);
  close(ends[1]);
}
BENCHMARK(launchToCommandStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

// A whole launch as the timer makes it: the directory, the bell, the command (a shell line), the
// "cd\" through the interpreter, and the question where they left the cursor that the clock's next
// print asks.
void launchUntilInterpreterEnded(benchmark::State& state) {
  launchSetup();
  BenchConsole console;
  DroppedOutput output;
  for (auto _ : state) {
    changeDirectory("C:\\");
    soundBell();
    runCommand(":");
    runCommand("cd\\");
    settleCursor();
  }
}
BENCHMARK(launchUntilInterpreterEnded)->Unit(benchmark::kMillisecond);

// The shell, as posix_spawn starts it bare, until it has ended.
void runShell(const HostProgram& shell) {
  int failure = 0;
  waitForChild(startHostProgram(shell, failure));
}

// The shell with the line, in the launch's folder, with the program's environment.
HostProgram bareShell(const std::string& line) {
  HostProgram shell{"/bin/sh", {"sh", "-c", line}, launchSetup().folder, {}, {}};
  for (char** entry = environ; *entry != nullptr; ++entry) shell.environment.emplace_back(*entry);
  return shell;
}

// The interpreter, with the drive table handed in and taken back as at a launch.
void runInterpreter(HostProgram& interpreter) {
  DriveChannel channel;
  if (openDriveChannel(channel) != 0) return;
  interpreter.environment = interpreterEnvironment(environ, channel, drives());
  interpreter.keepOpen = {channel.writeEnd};
  int failure = 0;
  pid_t child = startHostProgram(interpreter, failure);
  close(channel.writeEnd);
  channel.writeEnd = -1;
  if (child >= 0) benchmark::DoNotOptimize(waitForChildReading(child, channel.readEnd, 1 << 20));
  closeDriveChannel(channel);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A bare shell and something else taken by turns, so that a change of the machine's load meets
// both alike: the medians in microseconds and their ratio, as counters.
template <class Other>
void byTurnsWithTheShell(benchmark::State& state, const HostProgram& shell, Other other) {
  std::vector<double> shellTimes;
  std::vector<double> otherTimes;
  using Microseconds = std::chrono::duration<double, std::micro>;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    runShell(shell);
    Clock::time_point between = Clock::now();
    other();
    Clock::time_point end = Clock::now();
    shellTimes.push_back(Microseconds(between - start).count());
    otherTimes.push_back(Microseconds(end - between).count());
  }
  double shellMedian = median(shellTimes);
  double otherMedian = median(otherTimes);
  state.counters["shellMicroseconds"] = shellMedian;
  state.counters["otherMicroseconds"] = otherMedian;
  state.counters["ratio"] = otherMedian / shellMedian;
}

// The interpreter as the timer runs it for "cd\", against the shell running true.
void interpreterHop(benchmark::State& state) {
  launchSetup();
  HostProgram interpreter;
  interpreter.path = hostFileName(interpreterPath());
  interpreter.arguments = {interpreter.path, "/C cd\\"};
  interpreter.directory = launchSetup().folder;
  byTurnsWithTheShell(state, bareShell("true"), [&] { runInterpreter(interpreter); });
}
BENCHMARK(interpreterHop)->Unit(benchmark::kMicrosecond)->Iterations(500);

// A shell line's whole launch (the terminal handed over and taken back, the shell started and
// waited for; where it left the cursor is asked later, by the next print), against the same line
// in a bare shell.
void shellLineLaunch(benchmark::State& state) {
  launchSetup();
  BenchConsole console;
  DroppedOutput output;
  byTurnsWithTheShell(state, bareShell("true"), [] { runCommand("true"); });
}
BENCHMARK(shellLineLaunch)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
