// The catch-up of occurrences that the clock passed over: TARNWICK_CATCH_UP, and the rule that
// finds an occurrence between two successive reads of the clock in local date and time.
#include "system/catchUp.hpp"

#include <cstdlib>

#include "console/clock.hpp"
#include "system/numberSetting.hpp"

namespace {

constexpr const char* catchUpVariable = "TARNWICK_CATCH_UP";
constexpr std::int64_t second = 1'000'000'000;  // nanoseconds
constexpr std::int64_t day = 86400 * second;

unsigned catchUp = 0;

}  // namespace

unsigned catchUpOf(const char* value) {
  return wholeNumberSetting(catchUpVariable, value, longestCatchUp, "seconds").value_or(0);
}

void startCatchUp() { catchUp = catchUpOf(std::getenv(catchUpVariable)); }

unsigned catchUpSeconds() { return catchUp; }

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
