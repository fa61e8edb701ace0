// The pace of the roving clock: TARNWICK_PACE read and checked once at start, and kept for the
// main cycle, which sleeps that long per place instead of counting.

#include "system/pace.hpp"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/programEnd.hpp"

namespace {

constexpr const char* paceVariable = "TARNWICK_PACE";
constexpr unsigned longestPace = 1000;

Pace pace;

}  // namespace

Pace paceOf(const char* value) {
  std::string_view text = value == nullptr ? "" : value;
  if (text.empty()) return std::nullopt;
  // Digits only: no sign, blank or unit, as a number of milliseconds.
  unsigned milliseconds = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, milliseconds);
  if (error != std::errc{} || stop != end || milliseconds > longestPace) {
    startUpFailure(std::string(paceVariable) + "=" + std::string(text) +
                   ": not a whole number of milliseconds from 0 to 1000");
  }
  if (milliseconds == 0) return std::nullopt;
  return std::chrono::milliseconds(milliseconds);
}

void startPace() { pace = paceOf(std::getenv(paceVariable)); }

Pace placePace() { return pace; }
