#pragma once
#include <cstdint>

// The opt-in catch-up (TARNWICK_CATCH_UP, a whole number of seconds from 0 to 86400): an
// occurrence of the event that the clock passed over between two successive reads of the running
// clock (a forward step, a stop or suspend, a place that took longer than a second, the hour
// skipped in spring) runs late, once, when the later read is at most that many seconds past it.
// Unset, empty or 0, the occurrence is missed.

inline constexpr unsigned longestCatchUp = 86400;

// The quotient rounded down, also for a moment before 1970: the day or second that it falls in.
inline std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

// The catch-up that a value of TARNWICK_CATCH_UP asks for, 0 when it is unset or empty. Anything
// but a whole number from 0 to 86400 is a start-up failure that names the variable and the value.
unsigned catchUpOf(const char* value);

// Reads TARNWICK_CATCH_UP, once at start.
void startCatchUp();

// The catch-up read at start, in seconds; 0 for none.
unsigned catchUpSeconds();

// Why no read of the clock showed an occurrence: the clock moved on past it from one read to the
// next (set forward, the machine suspended, a place that took longer than a second), the program
// was stopped in between, or the setup dialog was open over it.
enum class MissReason { jump, stopped, dialog };

// What lay between two successive reads of the clock, in local date and time (nanoseconds).
struct PassedOccurrence {
  bool passed = false;               // the earlier read before the occurrence, the later past it
  std::int64_t lateSeconds = 0;      // the later read's text past the event time, in whole seconds
  std::int64_t jumpNanoseconds = 0;  // from the earlier read to the later one
  MissReason reason = MissReason::jump;
};

// An occurrence of the event, at the second of the day `eventSecond`, lies between the reads
// `earlier` and `later`: the earlier before the moment at which the clock text becomes the event
// time (half a second before the full second; midnight for 00:00:00), the later past the time
// the text shows it, so that no read showed it. The latest such occurrence is taken. A backward
// change never passes one.
PassedOccurrence passedOccurrence(std::int64_t earlier, std::int64_t later, int eventSecond);

// Whether a passed occurrence runs late under the catch-up: at most `catchUp` seconds late.
bool catchesUp(const PassedOccurrence& passed, unsigned catchUp);
