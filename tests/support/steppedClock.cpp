/*
 * Keeps a clock as an offset in seconds from the real one and hands it to programs through a file.
 * The constructor and `step` change the offset and rewrite the file at once; `now` adds the same
 * offset to the real time, so test and program agree. `epochOfLocalTime` stands apart and turns a
 * local time into a starting point for such a clock.
 */
#include "support/steppedClock.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"

SteppedClock::SteppedClock(const std::string& offsetFile, long long epochSeconds)
    : file(offsetFile), offset(epochSeconds - static_cast<long long>(std::time(nullptr))) {
  write();
}

Environment SteppedClock::environment(const std::string& zone) const {
  std::string sanitizerOptions = "verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS"); given != nullptr && *given != 0) {
    // The test's own options are kept, with this one last so that it holds over an earlier setting
    // of the same name.
    sanitizerOptions = std::string(given) + ":" + sanitizerOptions;
  }
  return {{"TZ", zone},
          {"LD_PRELOAD", fakeTimeLibrary()},
          {"FAKETIME_TIMESTAMP_FILE", file},
          {"FAKETIME_NO_CACHE", "1"},
          {"DONT_FAKE_MONOTONIC", "1"},
          {"ASAN_OPTIONS", sanitizerOptions}};
}

void SteppedClock::step(long long seconds) {
  offset += seconds;
  write();
}

double SteppedClock::now() const {
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  return static_cast<double>(real.tv_sec + offset) + static_cast<double>(real.tv_nsec) / 1e9;
}

// Whole, so that a read of the file never sees half of it.
void SteppedClock::write() const {
  // libfaketime takes a leading sign as a relative offset; to_string writes only the minus, so 30
  // needs its "+" to become "+30".
  std::string text = (offset >= 0 ? "+" : "") + std::to_string(offset) + "\n";
  writeFileBytes(file + ".new", text);
  if (std::rename((file + ".new").c_str(), file.c_str()) != 0) {
    throw std::runtime_error("cannot replace " + file);
  }
}

long long epochOfLocalTime(const std::string& zone, const std::string& dateAndTime, bool later) {
  std::tm local{};
  if (std::sscanf(dateAndTime.c_str(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon,
                  &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec) != 6) {
    throw std::runtime_error("not a date and time: " + dateAndTime);
  }
  // tm counts years from 1900 and months from 0: 2026-10 becomes 126 and 9.
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = later ? 0 : 1;  // the repeated hour: summer time first
  // mktime works in the process's TZ, so the zone must stand until both conversions are done; the
  // old one returns at the end.
  ScopedVariable variable("TZ", zone);
  std::tm probe = local;
  probe.tm_isdst = -1;
  std::time_t plain = std::mktime(&probe);
  std::time_t chosen = plain;
  // Only where the hour repeats does the summer-time flag choose; elsewhere the zone knows.
  std::tm repeated = local;
  // mktime rewrites its argument when the flag does not fit the date. With one hour of summer
  // time, a July 12:00 asked for as winter time comes back as 13:00, so the hour differs and
  // `plain` stands.
  std::time_t asAsked = std::mktime(&repeated);
  if (asAsked != static_cast<std::time_t>(-1) && repeated.tm_hour == local.tm_hour &&
      repeated.tm_min == local.tm_min)
    chosen = asAsked;
  return static_cast<long long>(chosen);
}
