#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

// What a test starts: a binary with its arguments, variables added to (or replacing those of) the
// test's own environment, the directory it starts in (the test's own when empty), and the signals
// that it finds blocked.
struct ProgramSetup {
  std::string binary;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string workingDirectory;
  std::vector<int> blockedSignals =
      {};  // blocked in the program from its start, as a parent can leave them
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// How long a test waits for a program to get somewhere before it gives up. Generous, as test
// machines can be slow, loaded, and run the programs under sanitizers.
inline constexpr std::chrono::milliseconds generousDeadline{30000};

// The host path of libfaketime's preload library, searched where Debian and its multiarch
// layouts put it; empty when it is not installed.
std::string fakeTimeLibrary();

// Variables that shift the program's clock (and that of every program it starts) by a number of
// seconds from now, through libfaketime. Local time is UTC.
Environment shiftedClock(long long offsetSeconds);

// Variables that stop the program's clock at an instant (seconds since the epoch), through
// libfaketime, with local time in the zone: for a program that reads the clock and does not wait
// for it to go on.
Environment frozenClock(const std::string& zone, long long epochSeconds);

// The shift that makes the local time of day (UTC) read hours:minutes:seconds now; always forward,
// less than a day.
long long offsetToTimeOfDay(int hours, int minutes, int seconds);

// The test's own time of day in UTC, in seconds since midnight.
double secondsSinceMidnightUtc();

// Adds variables to a setup, replacing earlier ones of the same name.
void addEnvironment(ProgramSetup& setup, const Environment& variables);

// The environment that a spawned program gets: the test's own, then the setup's variables.
std::vector<std::string> environmentFor(const ProgramSetup& setup);
