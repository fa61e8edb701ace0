#pragma once
#include <string>

#include "support/programSetup.hpp"

// A wall clock that the test steps while the program runs, as NTP or `date -s` does: libfaketime
// reads the offset from a file at every clock read, and the monotonic and boot-time clocks stay
// real. The program and every program it starts share the one clock.
class SteppedClock {
 public:
  // The clock at `epochSeconds` now (seconds since the epoch, with the real clock's fraction).
  SteppedClock(const std::string& offsetFile, long long epochSeconds);

  // The variables that put a program on this clock, local time in the zone.
  Environment environment(const std::string& zone) const;

  // Steps the clock by so many seconds, forward or back.
  void step(long long seconds);

  // The clock's time now, in seconds since the epoch.
  double now() const;

 private:
  void write() const;
  std::string file;
  long long offset;
};

// Seconds since the epoch of a local date and time in a zone ("2026-10-25 02:29:58"; the earlier
// of two that the autumn hour repeats when `later` is false).
long long epochOfLocalTime(const std::string& zone, const std::string& dateAndTime,
                           bool later = false);
