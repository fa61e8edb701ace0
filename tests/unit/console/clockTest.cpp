/*
 * Checks the console clock's conversions: a time of day to its text, a text back to a second of
 * the day, the system clock to local time, and an instant to the time left until the shown text
 * changes. Rounding ties them together, as a text changes at the half second and the last half
 * second of a day reads 24:00:00. The zone comes from TZ, so the tests that depend on it set TZ
 * before they call the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "console/clock.hpp"
#include "support/scopedVariable.hpp"

// The fields are hours, minutes, seconds and hundredths. From 50 hundredths on the second goes up,
// and the carry may run through minutes and hours: 12:59:59.50 gives 13:00:00.
TEST(Clock, TimeTextIsRoundedToTheNearestSecond) {
  struct Case {
    TimeOfDay time;
    const char* text;
  };
  const Case cases[] = {
      {{13, 30, 29, 50}, "13:30:30"}, {{9, 5, 7, 49}, "09:05:07"},    {{0, 0, 0, 0}, "00:00:00"},
      {{23, 59, 59, 99}, "24:00:00"},  // the hour is not carried past 24
      {{23, 59, 59, 49}, "23:59:59"}, {{12, 59, 59, 50}, "13:00:00"}, {{7, 14, 59, 75}, "07:15:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timeText(c.time), c.text) << c.text;
  }
}

// The accepted form is two digits, colon, two digits, colon, two digits, and nothing before or
// after. 09:05:07 gives 9 * 3600 + 5 * 60 + 7 = 32707. 24:00:00 counts as 86400, since timeText
// produces it, but nothing later does.
TEST(Clock, ATextStandsForASecondOfTheDayOnlyInTheFormTheClockShows) {
  struct Case {
    const char* text;
    std::optional<int> second;
  };
  const Case cases[] = {
      {"00:00:00", 0},
      {"12:00:00", 43200},
      {"23:59:59", 86399},
      {"24:00:00", 86400},
      {"09:05:07", 32707},
      {"9:00:00", std::nullopt},
      {"24:00:01", std::nullopt},
      {"25:00:00", std::nullopt},
      {"12:60:00", std::nullopt},
      {"12:00:60", std::nullopt},
      {"12-00-00", std::nullopt},
      {"12:00:0a", std::nullopt},
      {"12:00:000", std::nullopt},
      {"", std::nullopt},
      {" 12:00:0", std::nullopt},
      {"1a:00:00", std::nullopt},
      {"12:0a:00", std::nullopt},
      {"a2:00:00", std::nullopt},
      {"12:a0:00", std::nullopt},
      {"12:00:a0", std::nullopt},
      {"12:00;00", std::nullopt},
      // A character just below '0' would read as a digit of -1.
      {"1/:00:00", std::nullopt},
      {"/9:00:00", std::nullopt},
      {"12:3/:00", std::nullopt},
      {"12:/9:00", std::nullopt},
      {"12:30:1/", std::nullopt},
      {"12:30:/9", std::nullopt},
  };
  // A range check alone would let some of these pass: with '/' read as -1, "1/" would be 10 - 1 =
  // 9, a valid hour.
  for (const Case& c : cases) EXPECT_EQ(secondOfTimeText(c.text), c.second) << c.text;
}

TEST(Clock, ReadsTheLocalTimeOfDay) {
  ScopedVariable zone("TZ", "UTC-5");  // five hours east of UTC
  // A read in the same second may come from before the zone changed: start in a new second.
  std::time_t start = std::time(nullptr);
  while (std::time(nullptr) == start) {}
  // Taken before the reading under test, so that the reading can only be equal or later.
  std::time_t before = std::time(nullptr);
  TimeOfDay now = readTimeOfDay();
  std::tm expected{};
  // The expected time is worked out from UTC plus five hours, independent of the local time
  // conversion being tested.
  gmtime_r(&before, &expected);
  int seconds = now.hours * 3600 + now.minutes * 60 + now.seconds;
  int expectedSeconds =
      ((expected.tm_hour + 5) % 24) * 3600 + expected.tm_min * 60 + expected.tm_sec;
  // One second of difference is allowed, as the second may turn between the two readings. Adding a
  // day before the remainder keeps this true across midnight: 0 - 86399 + 86400 = 1.
  EXPECT_LE((seconds - expectedSeconds + 86400) % 86400, 1);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
  EXPECT_EQ(timeOfDayText().size(), 8u);
}

namespace {

// An instant of the system clock, given as a UTC date and time and nanoseconds.
timespec utcInstant(int year, int month, int day, int hours, int minutes, int seconds,
                    long nanoseconds) {
  // The tm structure counts years from 1900 and months from 0, hence the two subtractions. timegm
  // reads it as UTC whatever TZ says, so the table of cases can be built before a case's zone is
  // set.
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = hours;
  date.tm_min = minutes;
  date.tm_sec = seconds;
  return timespec{timegm(&date), nanoseconds};
}

}  // namespace

// The time left runs to the next half second, unless local time jumps earlier. At 23:59:59.7 the
// text is already 24:00:00 and midnight replaces it after 300 ms, not after the 800 ms to the next
// half.
TEST(Clock, TheTextChangesAtTheHalfSecondOrWhereLocalTimeJumps) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  // Central European time by its rule, so that no zone file is needed: summer time from 01:00 UTC
  // on the last Sunday of March to 01:00 UTC on the last Sunday of October.
  const char* europe = "CET-1CEST,M3.5.0,M10.5.0/3";
  struct Case {
    const char* what;
    const char* zone;
    timespec now;
    nanoseconds left;
  };
  // In the spring case 00:59:59.6 UTC is 01:59:59.6 local, shown as 02:00:00; 400 ms later the
  // local time is 03:00:00. In autumn 02:59:59.6 is shown as 03:00:00 and falls back to 02:00:00
  // after the same 400 ms.
  const Case cases[] = {
      {"at a whole second", "UTC0", utcInstant(2026, 6, 1, 12, 0, 0, 0), milliseconds(500)},
      {"a quarter in", "UTC0", utcInstant(2026, 6, 1, 12, 0, 0, 250'000'000), milliseconds(250)},
      {"just before the half", "UTC0", utcInstant(2026, 6, 1, 12, 0, 0, 499'999'999),
       nanoseconds(1)},
      {"at the half: reads 12:00:01 up to 12:00:01.5", "UTC0",
       utcInstant(2026, 6, 1, 12, 0, 0, 500'000'000), milliseconds(1000)},
      {"just before the whole second", "UTC0", utcInstant(2026, 6, 1, 12, 0, 0, 999'000'000),
       milliseconds(501)},
      {"24:00:00 gives way to 00:00:00 at midnight", "UTC0",
       utcInstant(2026, 6, 1, 23, 59, 59, 700'000'000), milliseconds(300)},
      {"the last half second before 24:00:00", "UTC0",
       utcInstant(2026, 6, 1, 23, 59, 59, 200'000'000), milliseconds(300)},
      {"a second of summer", europe, utcInstant(2026, 6, 1, 10, 0, 0, 600'000'000),
       milliseconds(900)},
      {"02:00:00 gives way to 03:00:00 in spring", europe,
       utcInstant(2026, 3, 29, 0, 59, 59, 600'000'000), milliseconds(400)},
      {"03:00:00 gives way to 02:00:00 in autumn", europe,
       utcInstant(2026, 10, 25, 0, 59, 59, 600'000'000), milliseconds(400)},
  };
  for (const Case& c : cases) {
    ScopedVariable zone("TZ", c.zone);
    // Raw counts are compared, so the result must be in nanoseconds like the expected value.
    EXPECT_EQ(timeToTextChange(c.now).count(), c.left.count()) << c.what;
  }
}
