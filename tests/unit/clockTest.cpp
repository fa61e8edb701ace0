#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "console/clock.hpp"

TEST(Clock, TimeTextIsRoundedToTheNearestSecond) {
  struct Case {
    TimeOfDay time;
    const char* text;
  };
  const Case cases[] = {
      {{13, 30, 29, 50}, "13:30:30"},
      {{9, 5, 7, 49}, "09:05:07"},
      {{0, 0, 0, 0}, "00:00:00"},
      {{23, 59, 59, 99}, "24:00:00"},  // the hour is not carried past 24
      {{23, 59, 59, 49}, "23:59:59"},
      {{12, 59, 59, 50}, "13:00:00"},
      {{7, 14, 59, 75}, "07:15:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timeText(c.time), c.text) << c.text;
  }
}

TEST(Clock, ReadsTheLocalTimeOfDay) {
  const char* savedZone = std::getenv("TZ");
  std::string saved = savedZone != nullptr ? savedZone : "";
  setenv("TZ", "UTC-5", 1);  // five hours east of UTC
  tzset();
  // A read in the same second may come from before the zone changed: start in a new second.
  std::time_t start = std::time(nullptr);
  while (std::time(nullptr) == start) {
  }
  std::time_t before = std::time(nullptr);
  TimeOfDay now = readTimeOfDay();
  std::tm expected{};
  gmtime_r(&before, &expected);
  int seconds = now.hours * 3600 + now.minutes * 60 + now.seconds;
  int expectedSeconds = ((expected.tm_hour + 5) % 24) * 3600 + expected.tm_min * 60 + expected.tm_sec;
  EXPECT_LE((seconds - expectedSeconds + 86400) % 86400, 1);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
  EXPECT_EQ(timeOfDayText().size(), 8u);
  if (savedZone != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
