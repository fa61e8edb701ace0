// The pace of the roving clock: TARNWICK_PACE read and checked once at start, and kept for the
// main cycle, which sleeps that long per place instead of counting.

#include "system/pace.hpp"

#include <cstdlib>

#include "system/numberSetting.hpp"

namespace {

constexpr const char* paceVariable = "TARNWICK_PACE";
constexpr unsigned longestPace = 1000;

Pace pace;

}  // namespace

Pace paceOf(const char* value) {
  std::optional<unsigned> milliseconds =
      wholeNumberSetting(paceVariable, value, longestPace, "milliseconds");
  if (!milliseconds || *milliseconds == 0) return std::nullopt;
  return std::chrono::milliseconds(*milliseconds);
}

void startPace() { pace = paceOf(std::getenv(paceVariable)); }

Pace pacePerPlace() { return pace; }
