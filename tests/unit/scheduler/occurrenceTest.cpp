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

// The read of a place at a local instant, with the continues after a stop that had come by then.
PlaceCall readAt(std::int64_t instant, unsigned continues = 0) {
  return occurrenceAtPlace({textAt(instant), instant, continues});
}

// A load that starts from nothing: the run-once flag, which a load keeps, cleared by a read that
// does not show the event time.
void freshLoad(const Text& eventTime, unsigned catchUp) {
  loadOccurrence(eventTime, catchUp);
  occurrenceAtPlace({"--:--:--", at(0, 3, 0, 0), 0});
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
      PlaceCall call = readAt(read.at);
      EXPECT_EQ(call.runNow, read.runNow);
      EXPECT_STREQ(nameOf(call.passed), nameOf(read.passed));
      if (read.passed != none) {
        EXPECT_EQ(call.passedOccurrence.lateSeconds, read.lateSeconds);
        EXPECT_GT(call.passedOccurrence.jumpNanoseconds, 0);
        EXPECT_EQ(call.passedOccurrence.reason, MissReason::jump);
        EXPECT_EQ(call.passedEventTime, c.eventTime);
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

TEST(Occurrence, APassedOccurrenceTellsWhetherTheProgramWasStoppedOrTheDialogOpenOverIt) {
  struct Step {
    std::int64_t at;       // a read at that instant, or one of the acts below
    unsigned continues;    // for a read: the continues after a stop by then
    PassedCall passed;     // for a read
    MissReason reason;     // for a read that passes one
    const char* passedAt;  // for a read that passes one: the event time it belongs to
  };
  constexpr std::int64_t opens = -1;     // the setup dialog opens
  constexpr std::int64_t loadSame = -2;  // a load of the same schedule
  constexpr std::int64_t loadNew = -3;   // a load of a schedule for 13:00:00
  using enum PassedCall;
  using enum MissReason;
  struct Case {
    const char* what;
    unsigned catchUp;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a continue between the reads: the program was stopped",
       0,
       {{at(0, 11, 59, 50), 4, none, jump, ""},
        {at(0, 12, 0, 20), 5, missed, stopped, "12:00:00"}}},
      {"a stop within the catch-up runs it late",
       60,
       {{at(0, 11, 59, 50), 0, none, jump, ""},
        {at(0, 12, 0, 20), 1, runLate, stopped, "12:00:00"}}},
      {"a continue before the read before is no stop between them",
       0,
       {{at(0, 11, 59, 40), 0, none, jump, ""},
        {at(0, 11, 59, 50), 1, none, jump, ""},
        {at(0, 12, 0, 20), 1, missed, jump, "12:00:00"}}},
      {"the dialog open over it: missed, also within the catch-up",
       60,
       {{at(0, 11, 59, 50), 0, none, jump, ""},
        {opens, 0, none, jump, ""},
        {loadSame, 0, none, jump, ""},
        {at(0, 12, 0, 20), 1, missed, dialog, "12:00:00"},
        {at(0, 12, 0, 21), 1, none, jump, ""}}},
      {"the dialog open over the event time it had, and a new one saved",
       0,
       {{at(0, 11, 59, 50), 0, none, jump, ""},
        {opens, 0, none, jump, ""},
        {loadNew, 0, none, jump, ""},
        {at(0, 12, 0, 20), 0, missed, dialog, "12:00:00"},
        {at(0, 13, 0, 20), 0, missed, jump, "13:00:00"}}},
      {"the dialog closed before the event's second passes nothing",
       0,
       {{at(0, 11, 59, 50), 0, none, jump, ""},
        {opens, 0, none, jump, ""},
        {loadSame, 0, none, jump, ""},
        {at(0, 11, 59, 58), 0, none, jump, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshLoad("12:00:00", c.catchUp);
    occurrenceAtPlace({"--:--:--", at(0, 3, 0, 0), c.steps.front().continues});
    for (const Step& step : c.steps) {
      if (step.at == opens) {
        noteDialogOpened();
      } else if (step.at == loadSame || step.at == loadNew) {
        loadOccurrence(step.at == loadSame ? "12:00:00" : "13:00:00", c.catchUp);
      } else {
        SCOPED_TRACE(textAt(step.at));
        PlaceCall call = readAt(step.at, step.continues);
        EXPECT_STREQ(nameOf(call.passed), nameOf(step.passed));
        if (step.passed == none) continue;
        EXPECT_EQ(call.passedOccurrence.reason, step.reason);
        EXPECT_EQ(call.passedEventTime, step.passedAt);
        EXPECT_EQ(call.passedOccurrence.lateSeconds, 20);
      }
    }
  }
}

TEST(Occurrence, AnOccurrenceThatRanIsNotPassedAgainWhileTheThreeHourRuleHoldsIt) {
  struct Case {
    const char* what;
    unsigned catchUp;
    bool launched;
    std::int64_t bootSecondsAgo;  // of the launch, when the clock, set back, passes it again
    std::int64_t wallSecondsAgo;
    PassedCall passed;
  };
  using enum PassedCall;
  const Case cases[] = {
      {"set back and passed again soon after the run", 0, true, 40, 10, none},
      {"the same with a catch-up: not run again either", 60, true, 40, 10, none},
      {"3 hours after the run on the boot-time clock it is another occurrence", 0, true,
       launchGuardSeconds + 1, 10, missed},
      {"3 hours after the run on the wall clock it is another occurrence", 0, true, 40,
       launchGuardSeconds + 1, missed},
      {"without a run it is missed", 0, false, 40, 10, missed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshLoad("12:00:00", c.catchUp);
    EXPECT_TRUE(readAt(at(0, 11, 59, 59, 600)).runNow);
    // The rule reads the two clocks as they are when the occurrence is passed again.
    LaunchMoment now = launchMomentNow();
    if (c.launched) {
      noteLaunch(
          {now.bootNanoseconds - c.bootSecondsAgo * second, now.wallSeconds - c.wallSecondsAgo});
    }
    EXPECT_STREQ(nameOf(readAt(at(0, 12, 0, 1)).passed), "none");
    // The clock set back half a minute, then on over the event's second again.
    EXPECT_STREQ(nameOf(readAt(at(0, 11, 59, 31)).passed), "none");
    EXPECT_STREQ(nameOf(readAt(at(0, 12, 0, 10)).passed), nameOf(c.passed));
  }
}
