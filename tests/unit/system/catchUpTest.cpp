/*
 * Checks when an event that the clock jumped over is still run. passedOccurrence takes two clock
 * reads as local instants in nanoseconds and the event's second of the day, and tells whether an
 * occurrence lies between them and how late the later read is. catchesUp compares that lateness
 * with the seconds allowed, which catchUpOf takes from the text of TARNWICK_CATCH_UP.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/localInstants.hpp"
#include "support/settingRefusal.hpp"
#include "system/catchUp.hpp"

TEST(CatchUp, FindsTheOccurrenceThatTwoReadsLieAroundAndHowLateTheLaterIs) {
  struct Case {
    const char* what;
    std::int64_t earlier;
    std::int64_t later;
    int eventSecond;
    bool passed;
    std::int64_t lateSeconds;
  };
  const int noon = 43200;
  // A read counts as the second it rounds to, halves upwards: 12:00:20.600 is 21 s late for noon,
  // and 11:59:59.500 already shows 12:00:00. A read that shows the event time means that it was
  // not passed over. 9000 is 02:30:00, so 03:00:00 after the spring gap is 1800 s late. When a
  // step covers two noons, the later one counts: 12:00:05 the next day is 5 s late, not a day.
  const Case cases[] = {
      {"a forward step of 30 s", at(0, 11, 59, 50), at(0, 12, 0, 20), noon, true, 20},
      {"rounded: the later read's text", at(0, 11, 59, 50), at(0, 12, 0, 20, 600), noon, true, 21},
      {"reads a second apart, both before", at(0, 11, 59, 58), at(0, 11, 59, 59, 499), noon, false,
       0},
      {"the later read shows the event time", at(0, 11, 59, 58), at(0, 11, 59, 59, 500), noon,
       false, 0},
      {"the later read still shows it", at(0, 11, 59, 58), at(0, 12, 0, 0, 499), noon, false, 0},
      {"the later read just past it", at(0, 11, 59, 58), at(0, 12, 0, 0, 500), noon, true, 1},
      {"the earlier read showed it", at(0, 11, 59, 59, 500), at(0, 12, 0, 30), noon, false, 0},
      {"the earlier read just before it", at(0, 11, 59, 59, 499), at(0, 12, 0, 30), noon, true, 30},
      {"a backward step over it", at(0, 12, 0, 30), at(0, 11, 59, 0), noon, false, 0},
      {"the autumn hour: back an hour", at(0, 3, 0, 1), at(0, 2, 0, 1), 9000, false, 0},
      {"the spring gap", at(0, 1, 59, 59, 990), at(0, 3, 0, 0, 10), 9000, true, 1800},
      {"across midnight", at(0, 23, 59, 50), at(1, 0, 0, 20), 10, true, 10},
      {"00:00:00 shows only from midnight", at(0, 23, 59, 59, 700), at(1, 0, 0, 0, 499), 0, false,
       0},
      {"00:00:00 passed by half a second", at(0, 23, 59, 59, 700), at(1, 0, 0, 0, 500), 0, true, 1},
      {"24:00:00 shows in the last half second", at(0, 23, 59, 59), at(0, 23, 59, 59, 999), 86400,
       false, 0},
      {"24:00:00 passed at midnight", at(0, 23, 59, 59), at(1, 0, 0, 0), 86400, true, 0},
      {"24:00:00 passed before its half second", at(0, 23, 59, 59, 499), at(1, 0, 0, 1), 86400,
       true, 1},
      {"a day-long step: the latest occurrence", at(0, 11, 0, 0), at(1, 12, 0, 5), noon, true, 5},
      {"a day-long step ending before today's", at(0, 11, 0, 0), at(1, 11, 0, 0), noon, true,
       23 * 3600},
      {"today's still to come, yesterday's read", at(0, 12, 0, 0), at(1, 11, 0, 0), noon, false, 0},
      {"before 1970 in local time", at(-30000, 11, 59, 0), at(-30000, 12, 0, 10), noon, true, 10},
  };
  for (const Case& c : cases) {
    PassedOccurrence passed = passedOccurrence(c.earlier, c.later, c.eventSecond);
    EXPECT_EQ(passed.passed, c.passed) << c.what;
    // Where nothing was passed, the lateness in the table is only a filler and is not compared.
    if (!c.passed) continue;
    EXPECT_EQ(passed.lateSeconds, c.lateSeconds) << c.what;
    // The jump is the plain difference of the two reads, without the rounding that the lateness
    // has.
    EXPECT_EQ(passed.jumpNanoseconds, c.later - c.earlier) << c.what;
  }
}

TEST(CatchUp, RunsAPassedOccurrenceOnlyWhenNoLaterThanTheCatchUp) {
  struct Case {
    bool passed;
    std::int64_t lateSeconds;
    unsigned catchUp;
    bool runs;
  };
  // The limit itself still runs: 60 s late with 60 allowed does, 61 does not. An allowance of 0
  // turns catching up off, even for an occurrence that is 0 s late.
  const Case cases[] = {
      {true, 30, 60, true},     {true, 120, 60, false},     {true, 60, 60, true},
      {true, 61, 60, false},    {true, 1800, 1800, true},   {true, 1800, 1799, false},
      {true, 0, 1, true},       {true, 1, 0, false},        {true, 0, 0, false},
      {false, 0, 86400, false}, {true, 86400, 86400, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catchesUp(PassedOccurrence{c.passed, c.lateSeconds, 0}, c.catchUp), c.runs)
        << c.lateSeconds << " s late, catch-up " << c.catchUp;
  }
}

TEST(CatchUp, TheVariableIsAWholeNumberOfSecondsUpTo86400OrNothing) {
  struct Case {
    const char* value;
    unsigned seconds;
  };
  const Case cases[] = {{nullptr, 0}, {"", 0},        {"0", 0},
                        {"1", 1},     {"1800", 1800}, {"86400", 86400}};
  for (const Case& c : cases) {
    EXPECT_EQ(catchUpOf(c.value), c.seconds) << (c.value != nullptr ? c.value : "(unset)");
  }
  // 86401 is one above the top, and 99999999999 does not fit 32 bits, so it must be refused and
  // not wrapped. A leading space, a plus sign or a trailing unit is refused too, though the C
  // number functions would read past them.
  for (const char* value : {"abc", "-1", "86401", "10s", " 5", "1.5", "+5", "99999999999"}) {
    SCOPED_TRACE(value);
    expectSettingRefused([&] { catchUpOf(value); },
                         std::string("TARNWICK_CATCH_UP=") + value +
                             ": not a whole number of seconds from 0 to 86400");
  }
}
