// The occurrence of the event, the one instance that remembers what happened to it: the event
// time of the load, the run-once flag, the place before's read of the clock, the last launch, and
// the event time of before the setup dialog while it is open.

#include "scheduler/occurrence.hpp"

#include <utility>

#include "console/clock.hpp"

namespace {

// The schedule of before the setup dialog, while the dialog is open and up to the first read
// after the load that ends it.
struct BeforeDialog {
  Text eventTime;
  std::optional<int> eventSecond;
};

struct Occurrence {
  Text eventTime;
  std::optional<int> eventSecond;  // none: the clock never shows the event time
  unsigned catchUp = 0;
  bool launchedThisOccurrence = false;  // the event ran and the clock text still equals eventTime
  std::optional<std::int64_t> previousRead;  // the place before's, in local nanoseconds
  unsigned previousContinues = 0;            // continues after a stop by the place before's read
  std::optional<LaunchMoment> lastLaunch;
  std::optional<BeforeDialog> dialog;
};

Occurrence occurrence;

PassedCall callOf(const PassedOccurrence& passed) {
  if (!passed.passed) return PassedCall::none;
  // The clock was set back over an occurrence that ran, and passed it again.
  if (occurrence.lastLaunch && launchWithheld(*occurrence.lastLaunch, launchMomentNow()))
    return PassedCall::none;
  // The dialog ends in a load, after which nothing is caught up.
  if (passed.reason != MissReason::dialog && catchesUp(passed, occurrence.catchUp))
    return PassedCall::runLate;
  return PassedCall::missed;
}

MissReason reasonOf(bool dialogOpen, bool continued) {
  if (dialogOpen) return MissReason::dialog;
  return continued ? MissReason::stopped : MissReason::jump;
}

}  // namespace

void loadOccurrence(const Text& eventTime, unsigned catchUp) {
  occurrence.eventTime = eventTime;
  occurrence.eventSecond = secondOfTimeText(eventTime);
  occurrence.catchUp = catchUp;
  if (!occurrence.dialog) occurrence.previousRead.reset();
  occurrence.lastLaunch.reset();
}

void noteDialogOpened() {
  occurrence.dialog = BeforeDialog{occurrence.eventTime, occurrence.eventSecond};
}

PlaceCall occurrenceAtPlace(const PlaceRead& read) {
  PlaceCall call;
  std::optional<std::int64_t> before = occurrence.previousRead;
  bool continued = read.continues != occurrence.previousContinues;
  std::optional<BeforeDialog> dialog = std::exchange(occurrence.dialog, std::nullopt);
  occurrence.previousRead = read.localNanoseconds;
  occurrence.previousContinues = read.continues;
  call.passedEventTime = dialog ? dialog->eventTime : occurrence.eventTime;
  std::optional<int> eventSecond = dialog ? dialog->eventSecond : occurrence.eventSecond;
  if (before && eventSecond) {
    call.passedOccurrence = passedOccurrence(*before, read.localNanoseconds, *eventSecond);
    call.passedOccurrence.reason = reasonOf(dialog.has_value(), continued);
    call.passed = callOf(call.passedOccurrence);
  }
  // A command that ends within its second is not started again until the clock has shown
  // another time.
  bool shown = read.clockText == occurrence.eventTime;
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
