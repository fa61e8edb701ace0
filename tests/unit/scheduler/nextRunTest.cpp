/*
 * Checks nextRunOf, which works out from an event time, a moment and a catch-up in seconds when
 * the event runs next. Most tests are tables: each row gives the moment as local time in a zone,
 * instantOf turns it into a timespec, TZ is set to the same zone, and expectRun compares the
 * result field by field. The rows concentrate on the edges: the half second at which the clock
 * text changes, midnight under its two names, and the days when a zone changes its offset.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "scheduler/nextRun.hpp"
#include "support/scopedVariable.hpp"
#include "support/steppedClock.hpp"

namespace {

// A moment of the system clock given as local time in a zone; `later` picks the second of two
// that the autumn hour repeats.
struct Moment {
  const char* zone;
  const char* localTime;
  // The clock text changes at the half second, so whole seconds alone can't reach the edges.
  long nanoseconds = 0;
  bool later = false;
};

timespec instantOf(const Moment& moment) {
  return timespec{
      static_cast<std::time_t>(epochOfLocalTime(moment.zone, moment.localTime, moment.later)),
      moment.nanoseconds};
}

// The optional parts default to absent, and expectRun checks absence as well: a row that names
// only the first four fields also demands no gap, no skipped day and no repeat.
struct Expected {
  LocalDate date;
  const char* shownTime;
  // Seconds east of UTC at the run, not at the moment asked: from noon on 28 March 2026 in Berlin,
  // at +1 hour, the run on the 29th has +2.
  long utcOffset;
  std::int64_t secondsLeft;  // from the moment's whole second to the run's full second
  // Set when the run itself is the late one at a gap's end; a day passed over because of its gap
  // goes into skippedDays instead.
  std::optional<DayGap> lateGap = std::nullopt;
  std::vector<DayGap> skippedDays = {};
  // The other showing of the same time on the day the clock goes back: whether it comes before the
  // run, its own UTC offset, and whether the 3-hour rule withholds it.
  std::optional<Repeat> repeat = std::nullopt;
};

// The bounds are seconds of the local day, and lateSeconds runs from the event time to the gap's
// end: 02:15:00 in a gap from 02:00 to 02:30 is 900 late.
void expectSameGap(const DayGap& found, const DayGap& expected) {
  EXPECT_EQ(found.date, expected.date);
  EXPECT_EQ(found.from, expected.from);
  EXPECT_EQ(found.to, expected.to);
  EXPECT_EQ(found.lateSeconds, expected.lateSeconds);
}

// For runs still ahead; one that is due now fails here. A failed ASSERT leaves only this helper,
// but that is enough to keep the lines after it from reading an empty optional or past the end of
// skippedDays.
void expectRun(const std::optional<NextRun>& run, const Expected& expected, timespec now) {
  ASSERT_TRUE(run);
  EXPECT_EQ(run->date, expected.date);
  EXPECT_EQ(run->shownTime, expected.shownTime);
  EXPECT_EQ(run->utcOffset, expected.utcOffset);
  EXPECT_EQ(run->fullSecond - now.tv_sec, expected.secondsLeft);
  EXPECT_FALSE(run->now);
  ASSERT_EQ(run->lateGap.has_value(), expected.lateGap.has_value());
  if (expected.lateGap) expectSameGap(*run->lateGap, *expected.lateGap);
  ASSERT_EQ(run->skippedDays.size(), expected.skippedDays.size());
  for (std::size_t day = 0; day < expected.skippedDays.size(); ++day)
    expectSameGap(run->skippedDays[day], expected.skippedDays[day]);
  ASSERT_EQ(run->repeat.has_value(), expected.repeat.has_value());
  if (expected.repeat) {
    EXPECT_EQ(run->repeat->before, expected.repeat->before);
    EXPECT_EQ(run->repeat->utcOffset, expected.repeat->utcOffset);
    EXPECT_EQ(run->repeat->withheld, expected.repeat->withheld);
  }
}

constexpr long hour = 3600;

}  // namespace

TEST(NextRun, TheNextRunIsTodayWhileTheClockIsStillToShowTheTimeElseTomorrow) {
  struct Case {
    Moment now;
    const char* eventTime;
    Expected run;
  };
  // 24:00:00 and 00:00:00 name the same instant but not the same day: from 23:00 both are an hour
  // off, the first dated today and the second tomorrow. In the spring row, noon to 11:00 is 23
  // hours by the clock and 22 in fact.
  const Case cases[] = {
      {{"UTC", "2027-03-01 11:00:00"}, "12:00:00", {{2027, 3, 1}, "12:00:00", 0, hour}},
      {{"UTC", "2027-03-01 13:00:00"}, "12:00:00", {{2027, 3, 2}, "12:00:00", 0, 23 * hour}},
      // The text shows a second from half a second before it to half a second after.
      {{"UTC", "2027-03-01 12:00:00", 500'000'000},
       "12:00:00",
       {{2027, 3, 2}, "12:00:00", 0, 86400}},
      {{"UTC", "2027-03-01 23:00:00"}, "24:00:00", {{2027, 3, 1}, "24:00:00", 0, hour}},
      {{"UTC", "2027-03-01 23:00:00"}, "00:00:00", {{2027, 3, 2}, "00:00:00", 0, hour}},
      {{"UTC", "2026-12-31 23:00:00"}, "22:00:00", {{2027, 1, 1}, "22:00:00", 0, 23 * hour}},
      {{"UTC", "2028-02-28 13:00:00"}, "12:00:00", {{2028, 2, 29}, "12:00:00", 0, 23 * hour}},
      {{"Europe/Berlin", "2027-01-10 08:00:00"},
       "09:30:00",
       {{2027, 1, 10}, "09:30:00", hour, 5400}},
      {{"Europe/Berlin", "2027-07-10 10:00:00"},
       "09:30:00",
       {{2027, 7, 11}, "09:30:00", 2 * hour, 84600}},
      // The spring change: a night an hour shorter, which tomorrow's time left counts.
      {{"Europe/Berlin", "2026-03-28 12:00:00"},
       "11:00:00",
       {{2026, 3, 29}, "11:00:00", 2 * hour, 22 * hour}},
      {{"Asia/Kolkata", "2027-03-01 23:59:00"},
       "00:01:00",
       {{2027, 3, 2}, "00:01:00", 5 * hour + 1800, 120}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.now.zone) + " " + row.now.localTime + ", " + row.eventTime);
    // nextRunOf takes no zone, so TZ has to name the row's zone before the call.
    ScopedVariable zone("TZ", row.now.zone);
    timespec now = instantOf(row.now);
    expectRun(nextRunOf(row.eventTime, now, 0), row.run, now);
  }
}

// The time shows from 11:59:59.5 up to, but not including, 12:00:00.5. Within that span the run's
// instant is the moment asked about itself.
TEST(NextRun, WhileTheClockShowsTheTimeTheRunIsNow) {
  ScopedVariable zone("TZ", "UTC");
  for (long nanoseconds : {500'000'000L, 999'999'999L}) {
    timespec before = instantOf({"UTC", "2027-03-01 11:59:59", nanoseconds});
    std::optional<NextRun> run = nextRunOf("12:00:00", before, 0);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->now) << nanoseconds;
    EXPECT_EQ(run->epochNanoseconds, before.tv_sec * 1'000'000'000LL + nanoseconds);
  }
  timespec after = instantOf({"UTC", "2027-03-01 12:00:00", 499'999'999});
  EXPECT_TRUE(nextRunOf("12:00:00", after, 0)->now);
  timespec justBefore = instantOf({"UTC", "2027-03-01 11:59:59", 499'999'999});
  std::optional<NextRun> soon = nextRunOf("12:00:00", justBefore, 0);
  EXPECT_FALSE(soon->now);
  // One nanosecond before the text changes the run is still ahead, and its instant is the half
  // second at which the text first shows, not the full second.
  EXPECT_EQ(soon->epochNanoseconds, (justBefore.tv_sec * 1'000'000'000LL) + 500'000'000);
}

// The hour that the spring change skips: a time in it never shows that day, and runs the next
// day, or at the gap's end when the catch-up covers how late that is. The gap's first second shows
// in the half second before the change, and the second at its end as usual.
TEST(NextRun, ATimeInTheSpringGapRunsTheNextDayOrLateAtTheGapsEnd) {
  // 02:30:00 lies 1800 seconds before the gap's end at 03:00, so a catch-up of 1800 runs it late
  // that day and one of 1799 leaves it to the next.
  const DayGap berlinGap{{2026, 3, 29}, 2 * hour, 3 * hour, 1800};
  struct Case {
    const char* what;
    Moment now;
    const char* eventTime;
    unsigned catchUp;
    Expected run;
  };
  // At 01:00 the change is an hour away, and 02:30 the next day is 25.5 hours off by the clock but
  // 24.5 in fact. 02:00:00 and 03:00:00 fall on the same full second; the first keeps the old
  // offset because its text appears before the change. Once the gap has ended, even in that very
  // second, no catch-up brings the run back and no skipped day is reported.
  const Case cases[] = {
      {"no catch-up",
       {"Europe/Berlin", "2026-03-29 01:00:00"},
       "02:30:00",
       0,
       {{2026, 3, 30}, "02:30:00", 2 * hour, 24 * hour + 1800, std::nullopt, {berlinGap}}},
      {"a catch-up just short of the gap",
       {"Europe/Berlin", "2026-03-29 01:00:00"},
       "02:30:00",
       1799,
       {{2026, 3, 30}, "02:30:00", 2 * hour, 24 * hour + 1800, std::nullopt, {berlinGap}}},
      {"a catch-up that covers it",
       {"Europe/Berlin", "2026-03-29 01:00:00"},
       "02:30:00",
       1800,
       {{2026, 3, 29}, "03:00:00", 2 * hour, hour, berlinGap}},
      {"the gap's second second",
       {"Europe/Berlin", "2026-03-29 01:00:00"},
       "02:00:01",
       0,
       {{2026, 3, 30},
        "02:00:01",
        2 * hour,
        24 * hour + 1,
        std::nullopt,
        {{{2026, 3, 29}, 2 * hour, 3 * hour, 3599}}}},
      {"the gap's first second",
       {"Europe/Berlin", "2026-03-29 01:00:00"},
       "02:00:00",
       0,
       {{2026, 3, 29}, "02:00:00", hour, hour}},
      {"its end",
       {"Europe/Berlin", "2026-03-29 01:00:00"},
       "03:00:00",
       0,
       {{2026, 3, 29}, "03:00:00", 2 * hour, hour}},
      {"a gap that lies behind now",
       {"Europe/Berlin", "2026-03-29 04:00:00"},
       "02:30:00",
       3600,
       {{2026, 3, 30}, "02:30:00", 2 * hour, 22 * hour + 1800}},
      {"a gap that ends now",
       {"Europe/Berlin", "2026-03-29 03:00:00"},
       "02:30:00",
       3600,
       {{2026, 3, 30}, "02:30:00", 2 * hour, 23 * hour + 1800}},
      {"a gap of half an hour",
       {"Australia/Lord_Howe", "2026-10-04 01:00:00"},
       "02:15:00",
       0,
       {{2026, 10, 5},
        "02:15:00",
        11 * hour,
        24 * hour + 2700,
        std::nullopt,
        {{{2026, 10, 4}, 2 * hour, 2 * hour + 1800, 900}}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    ScopedVariable zone("TZ", row.now.zone);
    timespec now = instantOf(row.now);
    expectRun(nextRunOf(row.eventTime, now, row.catchUp), row.run, now);
  }
}

// The hour that the autumn change repeats shows the time twice: the run is the first, and the
// 3-hour rule withholds the second; a timer started between them runs at the second.
TEST(NextRun, TheRepeatedAutumnHourRunsOnceAtTheFirst) {
  struct Case {
    const char* what;
    Moment now;
    const char* eventTime;
    Expected run;
  };
  // From 01:00 the first 02:30:00 is 5400 seconds off, at +2 hours. From the first 02:45 the
  // second showing is 2700 seconds off, at +1, and it is not withheld. 03:00:01 shows only after
  // the repeated hour, so it has no repeat and comes 3 hours and a second after 01:00.
  const Case cases[] = {
      {"before both",
       {"Europe/Berlin", "2026-10-25 01:00:00"},
       "02:30:00",
       {{2026, 10, 25}, "02:30:00", 2 * hour, 5400, std::nullopt, {}, Repeat{false, hour, true}}},
      {"between them",
       {"Europe/Berlin", "2026-10-25 02:45:00"},
       "02:30:00",
       {{2026, 10, 25}, "02:30:00", hour, 2700, std::nullopt, {}, Repeat{true, 2 * hour, false}}},
      {"after both",
       {"Europe/Berlin", "2026-10-25 02:45:00", 0, true},
       "02:30:00",
       {{2026, 10, 26}, "02:30:00", hour, 85500}},
      // The change's last half second still shows 03:00:00 before the clock goes back to 02:00.
      {"the hour's end",
       {"Europe/Berlin", "2026-10-25 01:00:00"},
       "03:00:00",
       {{2026, 10, 25},
        "03:00:00",
        2 * hour,
        2 * hour,
        std::nullopt,
        {},
        Repeat{false, hour, true}}},
      {"the second after it",
       {"Europe/Berlin", "2026-10-25 01:00:00"},
       "03:00:01",
       {{2026, 10, 25}, "03:00:01", hour, 3 * hour + 1}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    ScopedVariable zone("TZ", row.now.zone);
    timespec now = instantOf(row.now);
    expectRun(nextRunOf(row.eventTime, now, 0), row.run, now);
  }
}

// The event time has to match the clock's text exactly: a missing leading zero, missing seconds or
// a trailing space rules it out, as does a time past 24:00:00. Even a catch-up of a whole day
// gives such a time no run.
TEST(NextRun, AnEventTimeThatTheClockNeverShowsHasNoNextRun) {
  ScopedVariable zone("TZ", "UTC");
  timespec now = instantOf({"UTC", "2027-03-01 11:00:00"});
  for (const char* eventTime : {"9:00:00", "24:00:01", "12:00", "12:00:00 ", ""}) {
    EXPECT_FALSE(nextRunOf(eventTime, now, 86400)) << eventTime;
  }
}
