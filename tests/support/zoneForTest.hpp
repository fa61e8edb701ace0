#pragma once
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Local time in the given zone (TZ set and read with tzset) for as long as it stands; TZ is put
// back as it was afterwards.
struct ZoneForTest {
  explicit ZoneForTest(const char* zone) {
    if (const char* before = std::getenv("TZ")) saved = before;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneForTest() {
    if (saved) {
      setenv("TZ", saved->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;
  std::optional<std::string> saved;
};
