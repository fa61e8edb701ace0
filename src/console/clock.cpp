// The clock: the local time of day as the eight-character text to the nearest second, how long
// until that text changes, so that a paced wait can wake for the next second, and the text's rule
// read the other way: the second of the day that a text stands for, and when the clock shows it.

#include "console/clock.hpp"

#include <ctime>

#include "console/timeZone.hpp"

namespace {

// The broken-down local time of the last whole second read, so that the clock costs a calendar
// conversion once a second rather than at every read. A new second is also where the zone's file
// is looked at.
struct SecondCache {
  std::time_t second = -1;
  TimeOfDay time;
  long utcOffset = 0;
};

SecondCache cache;
LocalInstant lastRead;

constexpr std::int64_t wholeSecond = 1'000'000'000;  // nanoseconds

bool isDigit(char character) { return character >= '0' && character <= '9'; }

TimeOfDay localTimeOfDay(std::time_t second, int hundredths, long* utcOffset = nullptr) {
  std::tm local{};
  localtime_r(&second, &local);
  if (utcOffset != nullptr) *utcOffset = local.tm_gmtoff;
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, hundredths};
}

}  // namespace

TimeOfDay readTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != cache.second) {
    cache.second = now.tv_sec;
    followTimeZone();
    cache.time = localTimeOfDay(now.tv_sec, 0, &cache.utcOffset);
  }
  lastRead.epochSeconds = now.tv_sec;
  lastRead.nanoseconds = now.tv_nsec;
  lastRead.utcOffset = cache.utcOffset;
  lastRead.localNanoseconds =
      (static_cast<std::int64_t>(now.tv_sec) + cache.utcOffset) * wholeSecond + now.tv_nsec;
  TimeOfDay time = cache.time;
  time.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return time;
}

const LocalInstant& lastClockRead() { return lastRead; }

Text timeText(TimeOfDay time) {
  int hours = time.hours;
  int minutes = time.minutes;
  int seconds = time.seconds;
  if (time.hundredths >= 50) ++seconds;
  if (seconds >= 60) {
    seconds = 0;
    ++minutes;
  }
  if (minutes >= 60) {
    minutes = 0;
    ++hours;
  }
  Text text = "00:00:00";
  auto put = [&text](std::size_t at, int value) {
    text[at] = static_cast<char>('0' + value / 10 % 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
  };
  put(0, hours);
  put(3, minutes);
  put(6, seconds);
  return text;
}

Text timeOfDayText() { return timeText(readTimeOfDay()); }

std::optional<int> secondOfTimeText(const Text& text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  for (std::size_t at : {0, 1, 3, 4, 6, 7}) {
    if (!isDigit(text[at])) return std::nullopt;
  }
  auto number = [&](std::size_t at) { return (text[at] - '0') * 10 + text[at + 1] - '0'; };
  int hours = number(0);
  int minutes = number(3);
  int seconds = number(6);
  if (hours == 24 && minutes == 0 && seconds == 0) return 86400;
  if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  return hours * 3600 + minutes * 60 + seconds;
}

ShownTime shownOn(std::int64_t dayStart, int secondOfDay) {
  std::int64_t full = dayStart + secondOfDay * wholeSecond;
  if (secondOfDay == 0) return {full, full + halfSecond};
  if (secondOfDay == 86400) return {full - halfSecond, full};
  return {full - halfSecond, full + halfSecond};
}

std::chrono::nanoseconds timeToTextChange(timespec now) {
  if (now.tv_nsec < halfSecond) return std::chrono::nanoseconds(halfSecond - now.tv_nsec);
  // The text reads the next second already; it goes on reading so past the whole second unless
  // local time jumps there.
  Text rounded = timeText(localTimeOfDay(now.tv_sec, 50));
  Text atNextSecond = timeText(localTimeOfDay(now.tv_sec + 1, 0));
  std::int64_t toNextSecond = wholeSecond - now.tv_nsec;
  return std::chrono::nanoseconds(rounded == atNextSecond ? toNextSecond + halfSecond
                                                          : toNextSecond);
}

std::chrono::nanoseconds timeToTextChange() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return timeToTextChange(now);
}
