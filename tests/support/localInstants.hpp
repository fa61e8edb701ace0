#pragma once
#include <cstdint>

// Instants in local date and time as the clock's reads count them (LocalInstant): nanoseconds
// since 1970-01-01 00:00 of local time, for the tests of the rules that work on such reads.

inline constexpr std::int64_t second = 1'000'000'000;
inline constexpr std::int64_t day = 86400 * second;
inline constexpr std::int64_t someDay = 20'000 * day;  // local midnight of a day

// A local date and time: days after someDay, and a time of day in milliseconds.
constexpr std::int64_t at(int days, int hours, int minutes, int seconds, int milliseconds = 0) {
  return someDay + days * day +
         ((hours * 3600LL + minutes * 60 + seconds) * 1000 + milliseconds) * 1'000'000;
}
