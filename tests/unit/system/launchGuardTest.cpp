/*
 * Checks the rule that holds back a launch too soon after the last one, and the clock readings it
 * rests on. The first test hands launchWithheld pairs of made-up moments, so no real time has to
 * pass. The second compares launchMomentNow with both clocks read directly just before it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "system/launchGuard.hpp"

namespace {

constexpr std::int64_t second = 1'000'000'000;
constexpr std::int64_t hours3 = 3 * 3600;

}  // namespace

TEST(LaunchGuard, WithholdsALaunchOnlyWhileBothClocksSayLessThanThreeHours) {
  struct Case {
    const char* what;
    std::int64_t bootSeconds;  // since the last launch
    std::int64_t wallSeconds;
    bool withheld;
  };
  // A wall clock difference counts by its size, whatever its sign: -(hours3 - 1) still withholds,
  // -hours3 does not. One clock at 10800 s is enough to let the launch through.
  const Case cases[] = {
      {"within the same second", 0, 0, true},
      {"the wall clock stepped back 5 s", 2, -3, true},
      {"the wall clock stepped back an hour", 5, -3595, true},
      {"the repeated autumn hour", 3605, 3605, true},
      {"both just short of 3 hours", hours3 - 1, hours3 - 1, true},
      {"the wall clock stepped back just short of 3 hours", 1, -(hours3 - 1), true},
      {"the next day", 86400, 86400, false},
      {"both at 3 hours", hours3, hours3, false},
      {"a forward step of 3 hours", 1, hours3, false},
      {"a step back of 3 hours", 1, -hours3, false},
      {"a day-long step back", 1, -86400, false},
      {"a suspend of 3 hours with the wall clock set back", hours3, 0, false},
      {"a suspend of many hours", 10 * 3600, 10 * 3600, false},
  };
  for (const Case& c : cases) {
    LaunchMoment last{1000 * second + 123, 1'800'000'000};
    LaunchMoment now{last.bootNanoseconds + c.bootSeconds * second,
                     last.wallSeconds + c.wallSeconds};
    EXPECT_EQ(launchWithheld(last, now), c.withheld) << c.what;
  }
}

TEST(LaunchGuard, ReadsTheBootTimeClockAndTheWallClockInEpochSeconds) {
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  std::int64_t wall = std::time(nullptr);
  LaunchMoment now = launchMomentNow();
  // The reference readings come before launchMomentNow, so they are the lower bounds; the 5 s
  // above them leave room for a slow run.
  std::int64_t bootBefore = boot.tv_sec * second + boot.tv_nsec;
  EXPECT_GE(now.bootNanoseconds, bootBefore);
  EXPECT_LT(now.bootNanoseconds, bootBefore + 5 * second);
  EXPECT_GE(now.wallSeconds, wall);
  EXPECT_LE(now.wallSeconds, wall + 5);
}
