// What a place of the paced roving clock costs the machine, measured from outside: the timer in an
// 80 x 25 pseudo-terminal read by a terminal emulator, with a pace of 17, 50 and 1000 ms and
// nothing else asked of it (no record of runs, no title, no notification, the real clock). Per
// place (each place is a frame of its own, with its clock text):
// - the wake-ups: the timer's voluntary context switches (/proc/<pid>/status), strace not attached,
//   read in the middle of a place's sleep at both ends, so that the places counted between the
//   two reads are exactly the sleeps begun between them;
// - the system calls: strace -c -f attached to the running timer for a while, then detached.
// Prints "name value" lines.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "idleTimer.hpp"
#include "support/spawnProcess.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Failure {
  std::string what;
};

// The places whose frames arrived in the output from `from` on: each holds its clock text.
long placesIn(const std::string& output, std::size_t from) {
  long places = 0;
  for (std::size_t at = output.find("Current time", from); at != std::string::npos;
       at = output.find("Current time", at + 1)) {
    ++places;
  }
  return places;
}

long voluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  throw Failure{"the timer has ended"};
}

// Takes in the timer's output for a while, as a terminal does.
void watch(PtyProgram& program, Clock::duration time) {
  for (Clock::time_point end = Clock::now() + time; Clock::now() < end;) {
    program.pump(std::chrono::milliseconds(10));
  }
}

// Takes in the output until the next place's frame has arrived, and then for half a pace more:
// the timer is in the middle of that place's sleep.
void waitUntilMidSleep(PtyProgram& program, std::chrono::milliseconds pace) {
  std::size_t from = program.output().size();
  for (Clock::time_point giveUp = Clock::now() + 2 * pace + std::chrono::seconds(2);
       placesIn(program.output(), from) == 0;) {
    if (Clock::now() > giveUp) throw Failure{"no place of the clock arrived"};
    program.pump(std::chrono::milliseconds(1));
  }
  watch(program, pace / 2);
}

// The calls that strace -c counted in all: the "total" line of its table.
long countedCalls(const std::string& summaryFile) {
  std::ifstream summary(summaryFile);
  for (std::string line; std::getline(summary, line);) {
    std::istringstream fields(line);
    std::string percent, seconds, perCall;
    long calls = 0;
    if (line.find(" total") != std::string::npos &&
        fields >> percent >> seconds >> perCall >> calls)
      return calls;
  }
  throw Failure{"strace wrote no table to " + summaryFile};
}

// strace attached to the timer for the time given; the calls it counted.
long systemCallsDuring(PtyProgram& program, const ScratchFolder& folder, Clock::duration time,
                       long& places) {
  std::string summary = folder / "strace.txt";
  ProgramSetup strace{
      "/usr/bin/strace", {"-c", "-f", "-o", summary, "-p", std::to_string(program.pid())}, {}, {}};
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::size_t from = program.output().size();
  pid_t tracer = spawnProgram(strace, {null, null, null, -1});
  close(null);
  watch(program, time);
  kill(tracer, SIGINT);  // detaches and writes its table
  for (Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
       !statusIfEnded(tracer) && Clock::now() < giveUp;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  endChild(tracer, statusIfEnded(tracer).has_value());
  places = placesIn(program.output(), from);
  return countedCalls(summary);
}

struct PlaceCost {
  double wakeUps = 0;
  double systemCalls = 0;
};

PlaceCost placeCost(const std::string& pace, Clock::duration time) {
  ScratchFolder folder;
  ProgramSetup setup = idleTimer(folder);
  addEnvironment(setup, {{"TARNWICK_PACE", pace}});
  PtyProgram program(setup);
  if (!program.waitFor([&] { return clockShown(program); }, "the roving clock")) {
    throw Failure{"the timer did not show its clock\n" + program.screenText()};
  }
  watch(program, std::chrono::seconds(1));
  std::chrono::milliseconds placePace{std::stoi(pace)};
  waitUntilMidSleep(program, placePace);
  long switchesBefore = voluntarySwitches(program.pid());
  std::size_t from = program.output().size();
  watch(program, time);
  waitUntilMidSleep(program, placePace);
  long wakeUps = voluntarySwitches(program.pid()) - switchesBefore;
  long places = placesIn(program.output(), from);
  long tracedPlaces = 0;
  long calls = systemCallsDuring(program, folder, time, tracedPlaces);
  if (places == 0 || tracedPlaces == 0) throw Failure{"no place of the clock arrived"};
  return {static_cast<double>(wakeUps) / static_cast<double>(places),
          static_cast<double>(calls) / static_cast<double>(tracedPlaces)};
}

}  // namespace

int main() {
  try {
    for (const auto& [pace, seconds] : {std::pair{"17", 5}, {"50", 5}, {"1000", 10}}) {
      PlaceCost cost = placeCost(pace, std::chrono::seconds(seconds));
      std::printf("pace%sWakeUpsPerPlace %.2f\n", pace, cost.wakeUps);
      std::printf("pace%sSystemCallsPerPlace %.2f\n", pace, cost.systemCalls);
    }
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "placeCost: %s\n", failure.what.c_str());
    return 1;
  }
}
