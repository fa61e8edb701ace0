#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

#include "base/text.hpp"

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

// The local time of day from the system clock.
TimeOfDay readTimeOfDay();

// An instant of the system clock as local date and time: nanoseconds since 1970-01-01 00:00 of
// local time (the epoch's count with the zone's offset added, so that a change of the offset moves
// it), with the epoch's seconds and the offset themselves.
struct LocalInstant {
  std::int64_t localNanoseconds = 0;
  std::int64_t epochSeconds = 0;
  long nanoseconds = 0;
  long utcOffset = 0;  // seconds east of UTC
};

// The instant of the last read that readTimeOfDay (and so timeOfDayText) made.
const LocalInstant& lastClockRead();

// The eight-character text of a time, taken to the nearest second: "hh:mm:ss". The hour is not
// carried past 24, so the last half second of the day reads 24:00:00.
Text timeText(TimeOfDay time);

// The current time of day as its eight-character text.
Text timeOfDayText();

// Half a second in nanoseconds: the text is taken to the nearest second, so it moves on to the next
// second half a second before that second begins.
inline constexpr std::int64_t halfSecond = 500'000'000;

// The second of the day that a text of the clock's form stands for: "00:00:00" to "23:59:59", and
// "24:00:00" (86400), which the last half second of the day shows; none for any other text.
std::optional<int> secondOfTimeText(const Text& text);

// When the text shows the second of the day `secondOfDay` on the day that begins at `dayStart`, in
// local nanoseconds as LocalInstant counts them: from half a second before the second to half a
// second after it, cut at the day's ends (00:00:00 shows only from midnight, 24:00:00 only up to
// it).
struct ShownTime {
  std::int64_t begin;
  std::int64_t end;
};
ShownTime shownOn(std::int64_t dayStart, int secondOfDay);

// How long from an instant of the system clock until timeOfDayText gives another text: to the
// next half second, where the rounding moves on to the next second, or to the next whole second
// when local time jumps there (24:00:00 to 00:00:00 at midnight, a change of the zone's offset).
std::chrono::nanoseconds timeToTextChange(timespec now);

// The same from now.
std::chrono::nanoseconds timeToTextChange();
