// The guard that keeps an occurrence of the event from running twice when the wall clock is
// stepped back over its second or the autumn hour repeats it: a launch's moment on the boot-time
// clock and the wall clock, and the rule that withholds a launch too close to the last one.
#include "system/launchGuard.hpp"

#include <ctime>

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

}  // namespace

bool launchWithheld(const LaunchMoment& lastLaunch, const LaunchMoment& now) {
  std::int64_t booted = now.bootNanoseconds - lastLaunch.bootNanoseconds;
  std::int64_t wall = now.wallSeconds - lastLaunch.wallSeconds;
  bool bootSaysSoon = booted < launchGuardSeconds * nanosecondsPerSecond;
  bool wallSaysSoon = wall < launchGuardSeconds && wall > -launchGuardSeconds;
  return bootSaysSoon && wallSaysSoon;
}

LaunchMoment launchMomentNow() {
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  return LaunchMoment{boot.tv_sec * nanosecondsPerSecond + boot.tv_nsec,
                      static_cast<std::int64_t>(std::time(nullptr))};
}
