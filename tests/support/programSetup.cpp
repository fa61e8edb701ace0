/*
 * Prepares the environment that a test's program starts with, above all the variables that make
 * libfaketime shift or stop its clock. The clock functions return plain lists; addEnvironment
 * merges such a list into a setup, and environmentFor lays the setup's variables over the test's
 * own environment.
 */
#include "support/programSetup.hpp"

#include <glob.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace {

std::string variableName(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

}  // namespace

std::string fakeTimeLibrary() {
  for (const char* pattern :
       {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1",
        "/usr/lib64/faketime/libfaketime.so.1", "/usr/local/lib/faketime/libfaketime.so.1"}) {
    glob_t found{};
    std::string first;
    // The path is copied here because globfree releases the list that it points into.
    if (glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0) first = found.gl_pathv[0];
    globfree(&found);
    if (!first.empty() && access(first.c_str(), R_OK) == 0) return first;
  }
  return {};
}

namespace {

// The sanitizer runtime refuses a preloaded library ahead of it unless told that it may be so.
std::string preloadingSanitizerOptions() {
  std::string sanitizerOptions = "verify_asan_link_order=0";
  if (const char* given = getenv("ASAN_OPTIONS"); given != nullptr && *given != 0) {
    // Options already given are kept, since the variable is later replaced as a whole:
    // "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0".
    sanitizerOptions = std::string(given) + ":" + sanitizerOptions;
  }
  return sanitizerOptions;
}

}  // namespace

Environment shiftedClock(long long offsetSeconds) {
  std::string offset = std::to_string(offsetSeconds);
  // The sign marks the value as an offset from now, and to_string writes only a minus: 3600
  // becomes "+3600".
  if (offsetSeconds >= 0) offset.insert(offset.begin(), '+');
  return {{"TZ", "UTC"},
          {"FAKETIME", offset},
          {"LD_PRELOAD", fakeTimeLibrary()},
          {"ASAN_OPTIONS", preloadingSanitizerOptions()}};
}

Environment frozenClock(const std::string& zone, long long epochSeconds) {
  // An absolute time in libfaketime's own form would be read as local time, which the autumn hour
  // makes ambiguous: the epoch's count is not.
  return {{"TZ", zone},
          {"FAKETIME", std::to_string(epochSeconds)},
          {"FAKETIME_FMT", "%s"},
          {"LD_PRELOAD", fakeTimeLibrary()},
          {"ASAN_OPTIONS", preloadingSanitizerOptions()}};
}

double secondsSinceMidnightUtc() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec % 86400) + static_cast<double>(now.tv_nsec) / 1e9;
}

long long offsetToTimeOfDay(int hours, int minutes, int seconds) {
  long long target = hours * 3600LL + minutes * 60LL + seconds;
  long long now = static_cast<long long>(time(nullptr)) % 86400;
  // The remainder keeps the sign of the difference, so a day is added and the remainder taken
  // again. At 23:00:00 with target 01:00:00, 3600 - 82800 = -79200 becomes 7200; equal times give
  // 0, not 86400.
  return ((target - now) % 86400 + 86400) % 86400;
}

void addEnvironment(ProgramSetup& setup, const Environment& variables) {
  for (const auto& variable : variables) {
    std::erase_if(setup.environment, [&](const auto& old) { return old.first == variable.first; });
    setup.environment.push_back(variable);
  }
}

std::vector<std::string> environmentFor(const ProgramSetup& setup) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
  for (const auto& variable : setup.environment) {
    // The old entry must go first: with two of one name, getenv would typically find the earlier
    // one, the test's own. If the setup repeats a name, its last value wins.
    std::erase_if(result,
                  [&](const std::string& old) { return variableName(old) == variable.first; });
    result.push_back(variable.first + "=" + variable.second);
  }
  return result;
}
