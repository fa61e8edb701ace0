// The roving clock with and without a pace (TARNWICK_PACE), measured from outside: the timer in an
// 80 x 25 pseudo-terminal read by a terminal emulator. Prints, as "name value" lines:
// - the processor time (user and system, from /proc/<pid>/stat) per second of waiting, in percent
//   of one core, with the busy count (5 s), a pace of 50 ms (30 s) and a pace of 17 ms (10 s), and
//   the peak resident memory of the busy count and of the pace of 50 ms;
// - with the busy count and with a pace of 1000 ms: the delay from the start of the event's second
//   (the clock text reads the event time from half a second before it) to the launch (its bell
//   reaches the terminal) and to the start of the command, as medians of 5 launches; and the delay
//   from F1 to the dialog on the screen, as the median of 10 keys, in milliseconds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "idleTimer.hpp"
#include "support/terminalKeys.hpp"
#include "support/timerRun.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int launches = 5;
constexpr int keys = 10;

struct Failure {
  std::string what;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The user and system time of a process so far, in clock ticks: the 14th and 15th fields of its
// /proc/<pid>/stat, counted behind the command name in parentheses (which may hold blanks).
long processorTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) throw Failure{"the timer has ended"};
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string field;
  long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stol(field);
  }
  return ticks;
}

void waitForClock(PtyProgram& program) {
  if (!program.waitFor([&] { return clockShown(program); }, "the roving clock")) {
    throw Failure{"the timer did not show its clock\n" + program.screenText()};
  }
}

// Takes in the timer's output for a while, as a terminal does.
void watch(PtyProgram& program, Clock::duration time) {
  for (Clock::time_point end = Clock::now() + time; Clock::now() < end;) {
    program.pump(std::chrono::milliseconds(10));
  }
}

struct Cost {
  double percent = 0;
  long peakKiB = 0;
};

// The timer's processor time per second of its clock, with the pace given ("" for none).
Cost waitingCost(const std::string& pace, std::chrono::seconds time) {
  ScratchFolder folder;
  ProgramSetup setup = idleTimer(folder);
  addEnvironment(setup, {{"TARNWICK_PACE", pace}});
  PtyProgram program(setup);
  waitForClock(program);
  long ticksBefore = processorTicks(program.pid());
  Clock::time_point start = Clock::now();
  watch(program, time);
  long ticks = processorTicks(program.pid()) - ticksBefore;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!clockShown(program)) throw Failure{"the timer left its clock\n" + program.screenText()};
  double percent =
      100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
  return {percent, statusKiB(program.pid(), "VmHWM")};
}

// One byte that the command writes to a FIFO as it starts; a thread notes when it comes. The FIFO
// is held open for writing too, so that the command's open never waits and the thread can be
// woken when no command comes.
struct CommandStart {
  std::string path;
  int fd = -1;
  std::optional<Clock::time_point> arrived;
  std::thread reader;

  explicit CommandStart(const std::string& fifo) : path(fifo) {
    if (mkfifo(path.c_str(), 0600) != 0 || (fd = open(path.c_str(), O_RDWR | O_CLOEXEC)) < 0) {
      throw Failure{"no FIFO at " + path};
    }
    reader = std::thread([this] {
      char byte = 0;
      if (read(fd, &byte, 1) == 1 && byte == 'x') arrived = Clock::now();
    });
  }
  ~CommandStart() {
    ssize_t ignored = write(fd, "-", 1);
    (void)ignored;
    reader.join();
    close(fd);
  }
  CommandStart(const CommandStart&) = delete;
  CommandStart& operator=(const CommandStart&) = delete;
};

struct LaunchDelays {
  double launch = 0;
  double command = 0;
};

// The event two seconds ahead of the real clock (UTC), due from the half second before it on, when
// the clock text reads it. The cycle answer n ends the timer after the launch.
LaunchDelays launchDelays(const std::string& pace) {
  ScratchFolder folder;
  CommandStart commandStart(folder / "started");
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  Clock::time_point steadyNow = Clock::now();
  long long eventSecond = static_cast<long long>(real.tv_sec) + 2;
  double toSecondStart = static_cast<double>(eventSecond - real.tv_sec) - 0.5 -
                         static_cast<double>(real.tv_nsec) / 1e9;
  Clock::time_point secondStart = steadyNow + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(toSecondStart));
  writeFileBytes(folder / "tarnwick.cfg",
                 scheduleFileText({timeTextOfSeconds(eventSecond),
                                   "printf x > " + commandStart.path, "C:\\", "n"}));
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, {{"TARNWICK_PACE", pace}});

  PtyProgram program(setup);
  std::optional<Clock::time_point> bell;
  if (!program.waitFor(
          [&] {
            if (!bell && program.bells() >= 2)
              bell = Clock::now();  // the load's bell, then the launch's
            return bell.has_value();
          },
          "the launch's bell")) {
    throw Failure{"no launch"};
  }
  if (!program.waitForExit() || !commandStart.arrived) throw Failure{"the command did not run"};
  return {Milliseconds(*bell - secondStart).count(),
          Milliseconds(*commandStart.arrived - secondStart).count()};
}

// F1 at moments spread over the pace, each time back to the clock with "n" at the first question.
double f1Delay(const std::string& pace) {
  ScratchFolder folder;
  ProgramSetup setup = idleTimer(folder);
  addEnvironment(setup, {{"TARNWICK_PACE", pace}});
  PtyProgram program(setup);
  std::vector<double> delays;
  for (int key = 0; key < keys; ++key) {
    waitForClock(program);
    watch(program, std::chrono::milliseconds(100 + 83 * key));
    program.send(terminalKeys::f1);
    Clock::time_point sent = Clock::now();
    if (!program.waitForText("Compliments")) throw Failure{"F1 did not open the dialog"};
    delays.push_back(Milliseconds(Clock::now() - sent).count());
    if (!program.waitForText("Would You Like To Change The Event Time or Abort?"))
      throw Failure{"no question"};
    program.send("n");
    program.send(terminalKeys::enter);
  }
  return median(delays);
}

// The medians of the launch's delays.
LaunchDelays medianLaunchDelays(const std::string& pace) {
  std::vector<double> launch;
  std::vector<double> command;
  for (int run = 0; run < launches; ++run) {
    LaunchDelays delays = launchDelays(pace);
    launch.push_back(delays.launch);
    command.push_back(delays.command);
  }
  return {median(launch), median(command)};
}

}  // namespace

int main() {
  try {
    Cost busy = waitingCost("", std::chrono::seconds(5));
    Cost pace50 = waitingCost("50", std::chrono::seconds(30));
    Cost pace17 = waitingCost("17", std::chrono::seconds(10));
    LaunchDelays busyLaunch = medianLaunchDelays("");
    LaunchDelays pacedLaunch = medianLaunchDelays("1000");
    double busyF1 = f1Delay("");
    double pacedF1 = f1Delay("1000");
    std::printf("busyProcessorPercent %.1f\n", busy.percent);
    std::printf("pace50ProcessorPercent %.2f\n", pace50.percent);
    std::printf("pace17ProcessorPercent %.2f\n", pace17.percent);
    std::printf("busyPeakResidentKiB %ld\n", busy.peakKiB);
    std::printf("pace50PeakResidentKiB %ld\n", pace50.peakKiB);
    std::printf("busyLaunchMilliseconds %.2f\n", busyLaunch.launch);
    std::printf("pace1000LaunchMilliseconds %.2f\n", pacedLaunch.launch);
    std::printf("busyCommandStartMilliseconds %.2f\n", busyLaunch.command);
    std::printf("pace1000CommandStartMilliseconds %.2f\n", pacedLaunch.command);
    std::printf("busyF1Milliseconds %.2f\n", busyF1);
    std::printf("pace1000F1Milliseconds %.2f\n", pacedF1);
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "paceCost: %s\n", failure.what.c_str());
    return 1;
  }
}
