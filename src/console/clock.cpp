// The clock: the local time of day as the eight-character text to the nearest second, and how long
// until that text changes, so that a paced wait can wake for the next second.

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

constexpr long halfSecond = 500'000'000;  // nanoseconds
constexpr long wholeSecond = 1'000'000'000;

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

std::chrono::nanoseconds timeToTextChange(timespec now) {
  if (now.tv_nsec < halfSecond) return std::chrono::nanoseconds(halfSecond - now.tv_nsec);
  // The text reads the next second already; it goes on reading so past the whole second unless
  // local time jumps there.
  Text rounded = timeText(localTimeOfDay(now.tv_sec, 50));
  Text atNextSecond = timeText(localTimeOfDay(now.tv_sec + 1, 0));
  long toNextSecond = wholeSecond - now.tv_nsec;
  return std::chrono::nanoseconds(rounded == atNextSecond ? toNextSecond + halfSecond
                                                          : toNextSecond);
}

std::chrono::nanoseconds timeToTextChange() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return timeToTextChange(now);
}
