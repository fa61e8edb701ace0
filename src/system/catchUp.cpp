// The catch-up of occurrences that the clock passed over: TARNWICK_CATCH_UP, the rule that finds
// an occurrence between two successive reads of the clock in local date and time, and the read of
// the place before, which a load of the schedule forgets.
#include "system/catchUp.hpp"

#include <cstdlib>

#include "console/clock.hpp"
#include "system/numberSetting.hpp"

namespace {

constexpr const char* catchUpVariable = "TARNWICK_CATCH_UP";
constexpr std::int64_t second = 1'000'000'000;  // nanoseconds
constexpr std::int64_t halfSecond = second / 2;
constexpr std::int64_t day = 86400 * second;

unsigned catchUp = 0;
std::optional<std::int64_t> previousPlace;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

// When the clock text shows the event time on the day that begins at `dayStart`: from half a
// second before its second to half a second after it, cut at the day's ends (00:00:00 shows only
// from midnight, 24:00:00 only up to it).
struct ShownTime {
  std::int64_t begin;
  std::int64_t end;
};

ShownTime shownOn(std::int64_t dayStart, int eventSecond) {
  std::int64_t full = dayStart + eventSecond * second;
  if (eventSecond == 0) return {full, full + halfSecond};
  if (eventSecond == 86400) return {full - halfSecond, full};
  return {full - halfSecond, full + halfSecond};
}

bool isDigit(char character) { return character >= '0' && character <= '9'; }

}  // namespace

unsigned catchUpOf(const char* value) {
  return wholeNumberSetting(catchUpVariable, value, longestCatchUp, "seconds").value_or(0);
}

void startCatchUp() { catchUp = catchUpOf(std::getenv(catchUpVariable)); }

unsigned catchUpSeconds() { return catchUp; }

std::optional<int> eventSecondOf(const Text& eventTime) {
  if (eventTime.size() != 8 || eventTime[2] != ':' || eventTime[5] != ':') return std::nullopt;
  for (std::size_t at : {0, 1, 3, 4, 6, 7}) {
    if (!isDigit(eventTime[at])) return std::nullopt;
  }
  auto number = [&](std::size_t at) {
    return (eventTime[at] - '0') * 10 + eventTime[at + 1] - '0';
  };
  int hours = number(0);
  int minutes = number(3);
  int seconds = number(6);
  if (hours == 24 && minutes == 0 && seconds == 0) return 86400;
  if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  return hours * 3600 + minutes * 60 + seconds;
}

PassedOccurrence passedOccurrence(std::int64_t earlier, std::int64_t later, int eventSecond) {
  std::int64_t dayStart = floorDivide(later, day) * day;
  ShownTime shown = shownOn(dayStart, eventSecond);
  if (shown.end > later) {  // today's is still to come or showing: the one of the day before
    dayStart -= day;
    shown = shownOn(dayStart, eventSecond);
  }
  if (earlier >= shown.begin) return {};
  std::int64_t lateSeconds =
      floorDivide(later + halfSecond, second) - floorDivide(dayStart, second) - eventSecond;
  return {true, lateSeconds, later - earlier};
}

bool catchesUp(const PassedOccurrence& passed, unsigned catchUpLimit) {
  return passed.passed && catchUpLimit > 0 &&
         passed.lateSeconds <= static_cast<std::int64_t>(catchUpLimit);
}

PassedOccurrence occurrencePassedSinceLastPlace(const Text& eventTime) {
  std::int64_t now = lastClockRead().localNanoseconds;
  std::optional<std::int64_t> before = previousPlace;
  previousPlace = now;
  std::optional<int> eventSecond = eventSecondOf(eventTime);
  if (!before || !eventSecond) return {};
  return passedOccurrence(*before, now, *eventSecond);
}

void forgetLastPlace() { previousPlace.reset(); }
