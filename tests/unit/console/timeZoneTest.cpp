// The time zone: which values of TZ are zones, the start-up failure of one that is none, and the
// zone's file followed when it is replaced while the timer runs.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/programEnd.hpp"
#include "console/clock.hpp"
#include "console/timeZone.hpp"
#include "support/programSetup.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"

namespace {

namespace fs = std::filesystem;

const std::string systemZones = "/usr/share/zoneinfo";

// A zone folder of the test's own: Europe/Berlin copied from the system's, a file that is no
// zone, a folder, and no UTC or GMT.
struct ZoneFolder {
  ZoneFolder() {
    fs::create_directories(folder / "Europe");
    fs::copy_file(systemZones + "/Europe/Berlin", folder / "Europe/Berlin");
    writeFileBytes(folder / "zone.tab", "DE\t+5230+01322\tEurope/Berlin\n");
  }
  ScratchFolder folder;
};

// The local time's offset from UTC now, in seconds.
long utcOffsetNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

}  // namespace

TEST(TimeZone, APosixRuleUtcGmtADatabaseZoneOrAZoneFileIsAZone) {
  ZoneFolder zones;
  for (const std::string& value : std::vector<std::string>{
           "",
           "UTC",
           "GMT",
           ":UTC",
           "EST5EDT",
           "CET-1CEST,M3.5.0,M10.5.0/3",
           "<+0330>-3:30",
           "<-03>3",
           "UTC0",
           "EST+5",
           "AAA-12:30:15BBB-13:30,J60/2,300/-1:30",
           "NZST-12NZDT,M9.5.0,M4.1.0/3",
           "XXX3YYY,M3.2.0/167,M11.1.0",
           ":EST5EDT",
           "Europe/Berlin",
           ":Europe/Berlin",
           zones.folder / "Europe/Berlin",
           ":" + zones.folder / "Europe/Berlin",
       }) {
    EXPECT_TRUE(isTimeZone(value, zones.folder.path)) << value;
  }
}

TEST(TimeZone, ANameThatIsNoRuleAndNoZoneFileIsNone) {
  ZoneFolder zones;
  for (const std::string& value : std::vector<std::string>{
           "Europe/berlin",
           "Europe/Paris",  // not in this database
           "Europe",
           "zone.tab",
           "Nowhere",
           "UT",
           "utc",
           "EST",  // a name without an offset
           "ES5",
           "EST25",
           "EST5:60",
           "EST123",
           "<+03-3",
           "<+3>-3",
           "EST5EDT,",
           "EST5EDT,M3.2.0",
           "EST5EDT,M13.2.0,M11.1.0",
           "EST5EDT,M3.6.0,M11.1.0",
           "EST5EDT,M3.2.7,M11.1.0",
           "EST5EDT,J0,J365",
           "EST5EDT,366,1",
           "EST5EDT,M3.2.0/168,M11.1.0",
           "EST5EDT4x",
           " UTC",
           "/nonexistent/zone",
           zones.folder / "zone.tab",
           zones.folder.path,
       }) {
    EXPECT_FALSE(isTimeZone(value, zones.folder.path)) << value;
  }
}

TEST(TimeZone, TheDatabaseIsTzdirWhenSetAndNotEmpty) {
  ScopedVariable database("TZDIR", "/somewhere/zones");
  EXPECT_EQ(zoneFolder(), "/somewhere/zones");
  database.set("");
  EXPECT_EQ(zoneFolder(), systemZones);
  database.set(std::nullopt);
  EXPECT_EQ(zoneFolder(), systemZones);
}

TEST(TimeZone, AZoneThatIsNoneIsAStartUpFailureNamingTheValue) {
  ScopedVariable zone("TZ", "Europe/berlin");
  try {
    startTimeZone();
    ADD_FAILURE() << "Europe/berlin was taken";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.failure, "TZ=Europe/berlin: no such time zone");
  }
}

TEST(TimeZone, TheClockFollowsAZoneFileReplacedAndTzStaysAsItWas) {
  ScratchFolder folder;
  std::string zone = folder / "zone";
  fs::copy_file(systemZones + "/Etc/GMT-3", zone);  // three hours east of UTC
  fs::copy_file(systemZones + "/Etc/GMT+5", folder / "next");
  ScopedVariable variable("TZ", zone);
  startTimeZone();
  readTimeOfDay();
  EXPECT_EQ(utcOffsetNow(), 3 * 3600);
  fs::rename(folder / "next", zone);
  auto deadline = std::chrono::steady_clock::now() + generousDeadline;
  while (utcOffsetNow() != -5 * 3600 && std::chrono::steady_clock::now() < deadline) {
    readTimeOfDay();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(utcOffsetNow(), -5 * 3600);
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_EQ(std::string(std::getenv("TZ")), zone);
}
