#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "base/text.hpp"
#include "system/catchUp.hpp"
#include "system/launchGuard.hpp"

// The occurrence of the event: the rule that it runs once per occurrence, whatever the clock does,
// and that every occurrence is accounted for. It holds what the rule needs between places: the
// event time and its second of the day, whether the event ran while the clock text still shows
// it, the place before's read of the clock, and the last launch. A load of the schedule starts
// afresh, except after the setup dialog, whose time is looked back on. Each place's read asks it
// what the event does there; a launch asks it whether a launch now is withheld. The rules
// themselves are pure functions of the layers below: the passed occurrence and the catch-up
// (catchUp), the 3-hour rule (launchGuard), the clock text's second (clock).

// A load of the schedule: its event time, and the catch-up of TARNWICK_CATCH_UP in seconds. The
// next place has no read before it (unless the setup dialog opened since the last read), and no
// launch is remembered. Whether the event ran in the second that the clock shows is kept: it does
// not run again at once under a schedule for the same time.
void loadOccurrence(const Text& eventTime, unsigned catchUp);

// The setup dialog opens after a place's read. The load that follows it keeps that read, so that
// the first read after the load finds an occurrence of the event time of before the dialog that
// passed while it was open: missed, with the reason "dialog", and never caught up.
void noteDialogOpened();

// What happens to an occurrence that the clock passed over since the place before.
enum class PassedCall {
  none,     // no occurrence lay between the two reads
  runLate,  // within the catch-up: the event runs late
  missed,   // beyond it, or with no catch-up: the occurrence is missed
};

// What the event does at a place, from the place's read of the clock. A place can have both: a
// step of more than a day that lands on the event's second.
struct PlaceCall {
  bool runNow = false;  // the clock text equals the event time, and the place before's did not
  PassedCall passed = PassedCall::none;  // an occurrence that no place's read showed
  PassedOccurrence passedOccurrence;     // that one, for the record and the late launch, and why
  Text passedEventTime;                  // its event time: before the dialog, when it was open
};

// The read of a place: the clock text, the instant of that read in local nanoseconds
// (lastClockRead), and how many continues after a stop had come by then (continuesSoFar).
struct PlaceRead {
  Text clockText;
  std::int64_t localNanoseconds = 0;
  unsigned continues = 0;
};

// What the event does at the read of a place. The first place after a load passes over nothing;
// nor does an event time that the clock never shows. An occurrence that ran already (a launch
// now, by the two clocks as they read now, would be withheld by the 3-hour rule), passed again
// after the clock was set back, is neither missed nor caught up. A passed one is missed for the
// reason "stopped" when a continue came between the two reads.
PlaceCall occurrenceAtPlace(const PlaceRead& read);

// How long ago the last launch was, on the boot-time clock and on the wall clock.
struct SinceLaunch {
  std::chrono::nanoseconds bootClock{0};
  std::int64_t wallSeconds = 0;  // negative when the wall clock was stepped back
};

// Whether a launch at `now` is withheld by the 3-hour rule after the last launch since the load:
// how long ago that was, or none when the launch goes ahead.
std::optional<SinceLaunch> launchWithheldAt(const LaunchMoment& now);

// Remembers a launch at `now`.
void noteLaunch(const LaunchMoment& now);
