// The next run of the event read ahead from now: the spans of the system clock in which the clock
// text shows the event time, day by day, found through the zone's local time; a day whose gap
// skips the event time, and whether the catch-up runs it at the gap's end; the repeated autumn
// hour, and whether the 3-hour rule withholds its second showing.

#include "scheduler/nextRun.hpp"

#include <algorithm>
#include <set>

#include "console/clock.hpp"
#include "system/catchUp.hpp"
#include "system/launchGuard.hpp"

namespace {

constexpr std::int64_t second = 1'000'000'000;  // nanoseconds
constexpr std::int64_t daySeconds = 86400;
constexpr std::int64_t hourSeconds = 3600;
// No zone is further than this from UTC, so every offset that a local time can have is in force
// within this many hours of it.
constexpr int widestOffsetHours = 15;
// More days than any zone skips at once (a whole day, as Samoa did at the end of 2011).
constexpr int searchedDays = 8;

std::tm localTimeOf(std::int64_t epochSecond) {
  std::time_t time = static_cast<std::time_t>(epochSecond);
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

long offsetAt(std::int64_t epochSecond) { return localTimeOf(epochSecond).tm_gmtoff; }

// Local time as a count: seconds since 1970-01-01 00:00 of local time, as the clock's reads count
// it (LocalInstant).
std::int64_t wallSecondOf(std::int64_t epochSecond) { return epochSecond + offsetAt(epochSecond); }

LocalDate dateOfWallSecond(std::int64_t wallSecond) {
  std::time_t time = static_cast<std::time_t>(wallSecond);
  std::tm date{};
  gmtime_r(&time, &date);
  return {date.tm_year + 1900, date.tm_mon + 1, date.tm_mday};
}

// The epoch seconds whose local time is `wall`, in order: none in a gap, two where the hour
// repeats.
std::vector<std::int64_t> epochSecondsAtWall(std::int64_t wall) {
  std::set<long> offsets;
  for (int hour = -widestOffsetHours; hour <= widestOffsetHours; ++hour) {
    offsets.insert(offsetAt(wall + hour * hourSeconds));
  }
  std::vector<std::int64_t> found;
  for (long offset : offsets) {
    std::int64_t candidate = wall - offset;
    if (wallSecondOf(candidate) == wall) found.push_back(candidate);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// What the clock text is in the epoch second, in its first half or (`hundredths` 50) its second.
Text clockTextAt(std::int64_t epochSecond, int hundredths) {
  std::tm local = localTimeOf(epochSecond);
  return timeText(TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, hundredths});
}

// A span of the system clock, in epoch nanoseconds.
struct Span {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// When the clock text is the event time on the day whose midnight is the wall second `dayStart`:
// the text is taken to the nearest second, so it shows in the second half of the second before
// and in the first half of its own. The candidates are the epoch seconds of those two local
// times; the clock's own rule picks the halves.
std::vector<Span> shownSpans(const Text& eventTime, std::int64_t dayStart, int eventSecond) {
  std::vector<Span> halves;
  for (int secondOfDay : {eventSecond - 1, eventSecond}) {
    if (secondOfDay < 0) continue;
    for (std::int64_t epochSecond : epochSecondsAtWall(dayStart + secondOfDay)) {
      std::int64_t begin = epochSecond * second;
      if (clockTextAt(epochSecond, 0) == eventTime) halves.push_back({begin, begin + halfSecond});
      if (clockTextAt(epochSecond, 50) == eventTime)
        halves.push_back({begin + halfSecond, begin + second});
    }
  }
  std::sort(halves.begin(), halves.end(),
            [](const Span& one, const Span& other) { return one.begin < other.begin; });
  std::vector<Span> spans;
  for (const Span& half : halves) {
    if (!spans.empty() && spans.back().end == half.begin) {
      spans.back().end = half.end;
    } else {
      spans.push_back(half);
    }
  }
  return spans;
}

// The first epoch second whose local time is past `wall`, which lies in a gap: the gap's end.
std::int64_t gapEndAfter(std::int64_t wall) {
  std::int64_t low = wall - widestOffsetHours * hourSeconds;   // local time at most `wall`
  std::int64_t high = wall + widestOffsetHours * hourSeconds;  // local time past it
  while (high - low > 1) {
    std::int64_t middle = low + (high - low) / 2;
    if (wallSecondOf(middle) > wall) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return high;
}

// The occurrence that the reads just before and at the gap's end lie around, as the running clock
// would find it.
PassedOccurrence occurrenceOverGap(std::int64_t gapEnd, int eventSecond) {
  std::int64_t earlier = wallSecondOf(gapEnd - 1) * second + second - 1;
  std::int64_t later = wallSecondOf(gapEnd) * second;
  return passedOccurrence(earlier, later, eventSecond);
}

// The full second that a span shows: its begin, or the next whole second when the span begins
// halfway through the second before.
std::int64_t fullSecondOf(const Span& span) { return floorDivide(span.begin + second - 1, second); }

// The run in the first span that is not over at `now`, among the day's spans.
NextRun runInSpan(const std::vector<Span>& spans, std::size_t chosen, std::int64_t now,
                  const Text& eventTime, std::int64_t dayStart) {
  const Span& span = spans[chosen];
  NextRun run;
  run.now = span.begin <= now;
  run.epochNanoseconds = std::max(span.begin, now);
  run.fullSecond = fullSecondOf(span);
  run.date = dateOfWallSecond(dayStart);
  run.shownTime = eventTime;
  run.utcOffset = offsetAt(floorDivide(span.begin, second));
  // The hour that the autumn change repeats shows the event time twice that day.
  bool before = chosen > 0;
  if (before || chosen + 1 < spans.size()) {
    const Span& other = spans[before ? chosen - 1 : chosen + 1];
    std::int64_t otherSecond = fullSecondOf(other);
    bool withheld = !before && launchWithheld(LaunchMoment{run.fullSecond * second, run.fullSecond},
                                              LaunchMoment{otherSecond * second, otherSecond});
    run.repeat = Repeat{before, offsetAt(floorDivide(other.begin, second)), withheld};
  }
  return run;
}

// The gap that skips the event time on the day whose midnight is the wall second `dayStart`.
DayGap gapOf(std::int64_t dayStart, std::int64_t gapEnd, const PassedOccurrence& passed) {
  return DayGap{dateOfWallSecond(dayStart),
                static_cast<int>(wallSecondOf(gapEnd - 1) + 1 - dayStart),
                static_cast<int>(wallSecondOf(gapEnd) - dayStart), passed.lateSeconds};
}

// A run late, at the end of the gap that skips the event time, by the catch-up.
NextRun lateRunAt(std::int64_t gapEnd, const DayGap& gap) {
  NextRun run;
  run.epochNanoseconds = gapEnd * second;
  run.fullSecond = gapEnd;
  run.date = dateOfWallSecond(wallSecondOf(gapEnd));
  run.shownTime = clockTextAt(gapEnd, 0);
  run.utcOffset = offsetAt(gapEnd);
  run.lateGap = gap;
  return run;
}

}  // namespace

std::optional<NextRun> nextRunOf(const Text& eventTime, timespec now, unsigned catchUp) {
  std::optional<int> eventSecond = secondOfTimeText(eventTime);
  if (!eventSecond) return std::nullopt;
  std::int64_t nowNanoseconds = static_cast<std::int64_t>(now.tv_sec) * second + now.tv_nsec;
  std::int64_t today = floorDivide(wallSecondOf(now.tv_sec), daySeconds) * daySeconds;
  std::vector<DayGap> skippedDays;
  for (int days = 0; days < searchedDays; ++days) {
    std::int64_t dayStart = today + days * daySeconds;
    std::vector<Span> spans = shownSpans(eventTime, dayStart, *eventSecond);
    auto ahead = std::find_if(spans.begin(), spans.end(),
                              [&](const Span& span) { return span.end > nowNanoseconds; });
    if (ahead != spans.end()) {
      NextRun run = runInSpan(spans, static_cast<std::size_t>(ahead - spans.begin()),
                              nowNanoseconds, eventTime, dayStart);
      run.skippedDays = skippedDays;
      return run;
    }
    if (!spans.empty()) continue;  // shown already today
    // The day skips the event time. A gap that lies behind now passes over nothing for a timer
    // started now, nor does one that ends now: its first read is the one at the gap's end.
    std::int64_t gapEnd = gapEndAfter(dayStart + *eventSecond);
    if (gapEnd * second <= nowNanoseconds) continue;
    PassedOccurrence passed = occurrenceOverGap(gapEnd, *eventSecond);
    DayGap gap = gapOf(dayStart, gapEnd, passed);
    if (catchesUp(passed, catchUp)) {
      NextRun run = lateRunAt(gapEnd, gap);
      run.skippedDays = skippedDays;
      return run;
    }
    skippedDays.push_back(gap);
  }
  return std::nullopt;
}
