#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "console/clock.hpp"
#include "scheduler/occurrence.hpp"
#include "support/localInstants.hpp"
#include "system/launchGuard.hpp"

namespace {

// The clock text that a read at a local instant gives.
Text textAt(std::int64_t instant) {
  std::int64_t ofDay = (instant % day + day) % day;
  std::int64_t seconds = ofDay / second;
  return timeText(TimeOfDay{static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                            static_cast<int>(seconds % 60),
                            static_cast<int>(ofDay % second / 10'000'000)});
}

// A load that starts from nothing: the run-once flag, which a load keeps, cleared by a read that
// does not show the event time.
void freshLoad(const Text& eventTime, unsigned catchUp) {
  loadOccurrence(eventTime, catchUp);
  occurrenceAtPlace("--:--:--", at(0, 3, 0, 0));
  loadOccurrence(eventTime, catchUp);
}

const char* nameOf(PassedCall call) {
  switch (call) {
    case PassedCall::none: return "none";
    case PassedCall::runLate: return "runLate";
    case PassedCall::missed: return "missed";
  }
  return "?";
}

}  // namespace

TEST(Occurrence, EachPlaceReadTellsWhetherTheEventRunsNowRunsLateOrIsMissed) {
  struct Read {
    std::int64_t at;  // -1: a load of the same schedule instead of a read
    bool runNow;
    PassedCall passed;
    std::int64_t lateSeconds;
  };
  constexpr std::int64_t load = -1;
  struct Case {
    const char* what;
    const char* eventTime;
    unsigned catchUp;
    std::vector<Read> reads;
  };
  using enum PassedCall;
  const Case cases[] = {
      {"the first read that shows the event time runs it, once while it shows",
       "12:00:00",
       0,
       {{at(0, 11, 59, 59), false, none, 0},
        {at(0, 11, 59, 59, 500), true, none, 0},
        {at(0, 12, 0, 0, 200), false, none, 0},
        {at(0, 12, 0, 0, 500), false, none, 0}}},
      {"once the text has differed, a read that shows it again runs it again",
       "12:00:00",
       0,
       {{at(0, 11, 59, 59, 600), true, none, 0},
        {at(0, 12, 0, 0, 600), false, none, 0},
        {at(0, 11, 59, 59, 700), true, none, 0}}},
      {"a forward step over it without a catch-up misses it",
       "12:00:00",
       0,
       {{at(0, 11, 59, 50), false, none, 0}, {at(0, 12, 0, 20), false, missed, 20}}},
      {"a forward step within the catch-up runs it late",
       "12:00:00",
       60,
       {{at(0, 11, 59, 50), false, none, 0}, {at(0, 12, 0, 20), false, runLate, 20}}},
      {"a forward step beyond the catch-up misses it",
       "12:00:00",
       10,
       {{at(0, 11, 59, 50), false, none, 0}, {at(0, 12, 0, 20), false, missed, 20}}},
      {"the first read after a load passes over nothing",
       "12:00:00",
       60,
       {{at(0, 11, 59, 50), false, none, 0},
        {load, false, none, 0},
        {at(0, 12, 0, 20), false, none, 0},
        {at(1, 12, 0, 20), false, runLate, 20}}},
      {"an event time that the clock never shows neither runs nor passes",
       "9:00:00",
       60,
       {{at(0, 8, 59, 50), false, none, 0}, {at(0, 9, 0, 20), false, none, 0}}},
      {"a step of more than a day onto the event's second runs it and misses the day before's",
       "12:00:00",
       0,
       {{at(0, 11, 0, 0), false, none, 0}, {at(1, 12, 0, 0), true, missed, 86400}}},
      {"the same with a catch-up of a day: it runs now and late",
       "12:00:00",
       86400,
       {{at(0, 11, 0, 0), false, none, 0}, {at(1, 12, 0, 0), true, runLate, 86400}}},
      {"a load in the second that ran does not run it again at once",
       "12:00:00",
       0,
       {{at(0, 11, 59, 59, 600), true, none, 0},
        {load, false, none, 0},
        {at(0, 12, 0, 0, 100), false, none, 0},
        {at(0, 12, 0, 0, 600), false, none, 0},
        {at(1, 11, 59, 59, 600), true, none, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshLoad(c.eventTime, c.catchUp);
    for (const Read& read : c.reads) {
      if (read.at == load) {
        loadOccurrence(c.eventTime, c.catchUp);
        continue;
      }
      SCOPED_TRACE(textAt(read.at));
      PlaceCall call = occurrenceAtPlace(textAt(read.at), read.at);
      EXPECT_EQ(call.runNow, read.runNow);
      EXPECT_STREQ(nameOf(call.passed), nameOf(read.passed));
      if (read.passed != none) {
        EXPECT_EQ(call.passedOccurrence.lateSeconds, read.lateSeconds);
        EXPECT_GT(call.passedOccurrence.jumpNanoseconds, 0);
      }
    }
  }
}

TEST(Occurrence, WithholdsNothingAfterALoadAndTheLaunchJustNotedAfterwards) {
  const LaunchMoment launch{1000 * second + 123, 1'800'000'000};
  // Two seconds on, on the boot-time clock, with the wall clock stepped back three.
  const LaunchMoment soon{launch.bootNanoseconds + 2 * second, launch.wallSeconds - 3};
  const LaunchMoment hours3Later{launch.bootNanoseconds + launchGuardSeconds * second,
                                 launch.wallSeconds + launchGuardSeconds};
  loadOccurrence("12:00:00", 0);
  EXPECT_FALSE(launchWithheldAt(soon).has_value());
  noteLaunch(launch);
  std::optional<SinceLaunch> since = launchWithheldAt(soon);
  ASSERT_TRUE(since.has_value());
  EXPECT_EQ(since->bootClock, std::chrono::seconds(2));
  EXPECT_EQ(since->wallSeconds, -3);
  EXPECT_FALSE(launchWithheldAt(hours3Later).has_value());
  // A schedule saved anew soon after a launch runs at its time.
  loadOccurrence("12:30:00", 0);
  EXPECT_FALSE(launchWithheldAt(soon).has_value());
}
