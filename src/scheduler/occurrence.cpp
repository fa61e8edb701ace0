// The occurrence of the event, the one instance that remembers what happened to it: the event
// time of the load, the run-once flag, the place before's read of the clock and the last launch.

#include "scheduler/occurrence.hpp"

#include "console/clock.hpp"

namespace {

struct Occurrence {
  Text eventTime;
  std::optional<int> eventSecond;  // none: the clock never shows the event time
  unsigned catchUp = 0;
  bool launchedThisOccurrence = false;  // the event ran and the clock text still equals eventTime
  std::optional<std::int64_t> previousRead;  // the place before's, in local nanoseconds
  std::optional<LaunchMoment> lastLaunch;
};

Occurrence occurrence;

PassedCall callOf(const PassedOccurrence& passed) {
  if (catchesUp(passed, occurrence.catchUp)) return PassedCall::runLate;
  return passed.passed ? PassedCall::missed : PassedCall::none;
}

}  // namespace

void loadOccurrence(const Text& eventTime, unsigned catchUp) {
  occurrence.eventTime = eventTime;
  occurrence.eventSecond = secondOfTimeText(eventTime);
  occurrence.catchUp = catchUp;
  occurrence.previousRead.reset();
  occurrence.lastLaunch.reset();
}

PlaceCall occurrenceAtPlace(const Text& clockText, std::int64_t localNanoseconds) {
  PlaceCall call;
  std::optional<std::int64_t> before = occurrence.previousRead;
  occurrence.previousRead = localNanoseconds;
  if (before && occurrence.eventSecond) {
    call.passedOccurrence = passedOccurrence(*before, localNanoseconds, *occurrence.eventSecond);
    call.passed = callOf(call.passedOccurrence);
  }
  // A command that ends within its second is not started again until the clock has shown
  // another time.
  bool shown = clockText == occurrence.eventTime;
  call.runNow = shown && !occurrence.launchedThisOccurrence;
  occurrence.launchedThisOccurrence = shown;
  return call;
}

std::optional<SinceLaunch> launchWithheldAt(const LaunchMoment& now) {
  if (!occurrence.lastLaunch || !launchWithheld(*occurrence.lastLaunch, now)) return std::nullopt;
  const LaunchMoment& last = *occurrence.lastLaunch;
  return SinceLaunch{std::chrono::nanoseconds(now.bootNanoseconds - last.bootNanoseconds),
                     now.wallSeconds - last.wallSeconds};
}

void noteLaunch(const LaunchMoment& now) { occurrence.lastLaunch = now; }
