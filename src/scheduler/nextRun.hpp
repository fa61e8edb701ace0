#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "base/text.hpp"

// When a timer started now would run the event next, by the timer's own rules read ahead: the
// clock text (local time as the zone gives it, taken to the nearest second), one run per
// occurrence (the 3-hour rule), and the catch-up of an occurrence that the clock passes over.
// Local time comes from the C library, so TZ must have been read (startTimeZone) before.

// A date of local time.
struct LocalDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  bool operator==(const LocalDate&) const = default;
};

// A day on which the clock never shows the event time: a forward change of the zone's offset (the
// spring gap) takes the clock past it.
struct DayGap {
  LocalDate date;
  int from = 0;  // the second of the day at which the change takes the clock away...
  int to = 0;    // ...and the one it takes it on to
  std::int64_t lateSeconds = 0;  // how late the first read after the change is: the catch-up needed
};

// A second showing of the event time on the day of the run: the hour that the autumn change
// repeats.
struct Repeat {
  bool before = false;    // it came before the run (a timer started now has passed the first)
  long utcOffset = 0;     // the offset of that showing, in seconds east of UTC
  bool withheld = false;  // the 3-hour rule keeps it from running after the run
};

struct NextRun {
  std::int64_t epochNanoseconds = 0;  // when the clock first shows the event time, or now
  bool now = false;                   // the clock shows it now: the timer would run it at once
  std::int64_t fullSecond = 0;  // epoch seconds of the run's full second, which the time left is to
  LocalDate date;
  Text shownTime;      // what the clock shows then: the event time, or the time of a late run
  long utcOffset = 0;  // seconds east of UTC
  std::optional<DayGap> lateGap;    // run late at the end of this gap, which the catch-up covers
  std::vector<DayGap> skippedDays;  // the days before it whose gap skips the event time
  std::optional<Repeat> repeat;
};

// The next run of an event at `eventTime` for a timer started at `now` (the system clock) with a
// catch-up of `catchUp` seconds: today when the clock still shows the event time today, else on
// the first later day that shows it, or at the end of the gap that skips it on a day whose gap the
// catch-up covers. None for an event time that the clock never shows.
std::optional<NextRun> nextRunOf(const Text& eventTime, timespec now, unsigned catchUp);
