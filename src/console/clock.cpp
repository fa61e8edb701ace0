#include "console/clock.hpp"

#include <ctime>

namespace {

// The broken-down local time of the last whole second read, so that the clock costs a calendar
// conversion once a second rather than at every read.
struct SecondCache {
  std::time_t second = -1;
  TimeOfDay time;
};

SecondCache cache;

}  // namespace

TimeOfDay readTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != cache.second) {
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    cache.second = now.tv_sec;
    cache.time = TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, 0};
  }
  TimeOfDay time = cache.time;
  time.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return time;
}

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
