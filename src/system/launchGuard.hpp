#pragma once
#include <cstdint>

// One launch per occurrence, whatever the wall clock does. A launch is read on two clocks: the
// boot-time clock, which counts suspends and is never stepped, and the wall clock in epoch
// seconds. A further launch is withheld while both say that less than 3 hours have passed since
// then (the wall clock in either direction, as it may have been stepped back): more than any
// daylight-saving shift, less than a day.
struct LaunchMoment {
  std::int64_t bootNanoseconds = 0;
  std::int64_t wallSeconds = 0;
};

inline constexpr std::int64_t launchGuardSeconds = 3 * 3600;

// Whether a launch at `now` is withheld after one at `last`.
bool launchWithheld(const LaunchMoment& last, const LaunchMoment& now);

// The two clocks now.
LaunchMoment launchMomentNow();
