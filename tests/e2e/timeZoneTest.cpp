// The time zone of the real timer: TZ values that name no zone refused at start, every form of a
// zone taken and shown, and a zone file replaced while the timer runs followed by the clock, with
// the command still getting TZ as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/clockScreen.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "support/startUpFailure.hpp"
#include "support/timerRun.hpp"

namespace {

namespace fs = std::filesystem;

const std::string systemZones = "/usr/share/zoneinfo";

// The offset from UTC that the C library gives a zone now, in seconds (the test's own TZ is put
// back afterwards).
long offsetOfZone(const std::string& zone) {
  ScopedVariable variable("TZ", zone);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

// Whether a clock text shows the local time of a zone with this offset, give or take a second.
bool showsOffset(const std::string& time, long offset) {
  long long shown = secondsOfTimeText(time);
  return shown >= 0 &&
         timeOfDayDistance(static_cast<double>(shown),
                           secondsSinceMidnightUtc() + static_cast<double>(offset)) <= 1.5;
}

// The timer in a scratch folder with a schedule far from now, a copy of a zone file there, and an
// empty zone database.
struct ZoneScene {
  ZoneScene() {
    writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({eventTime, "echo hi", "C:\\", "Y"}));
    fs::copy_file(systemZones + "/Europe/Berlin", folder / "berlin");
    writeFileBytes(folder / "notAZone", "Europe/Berlin\n");
    fs::create_directories(folder / "noZones");
  }
  ProgramSetup timerWith(const Environment& variables) const {
    ProgramSetup setup = timerInFolder(folder);
    addEnvironment(setup, variables);
    return setup;
  }
  ScratchFolder folder;
  std::string eventTime =
      timeTextOfSeconds(static_cast<long long>(secondsSinceMidnightUtc()) + 12 * 3600);
};

}  // namespace

TEST(TimerTimeZone, AZoneThatNamesNoZoneIsAStartUpFailure) {
  ZoneScene scene;
  struct Case {
    std::string zone;
    Environment more;
  };
  const std::vector<Case> cases = {
      {"Europe/berlin", {}},
      {":Europe/berlin", {}},
      {"Nowhere", {}},
      {"EST", {{"TZDIR", scene.folder / "noZones"}}},
      {"Europe/Berlin", {{"TZDIR", scene.folder / "noZones"}}},
      {"EST5EDT,M3.2.0", {}},
      {"/nonexistent/zone", {}},
      {scene.folder / "notAZone", {}},
      {scene.folder / "noZones", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ProgramSetup setup = scene.timerWith({{"TZ", c.zone}});
    addEnvironment(setup, c.more);
    expectStartUpFailure(runRedirected(setup, ""),
                         "tarnwick: TZ=" + c.zone + ": no such time zone\n");
  }
}

// The timer shows its clock in the zone's time, and ends at SIGTERM (exit status 0).
TEST(TimerTimeZone, EveryFormOfAZoneIsTakenAndTheClockShowsItsTime) {
  ZoneScene scene;
  struct Case {
    std::string zone;
    Environment more;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"UTC", {{"TZDIR", scene.folder / "noZones"}}},
      {"GMT", {{"TZDIR", scene.folder / "noZones"}}},
      {"EST5EDT", {{"TZDIR", scene.folder / "noZones"}}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {}},
      {"<+0330>-3:30", {}},
      {"Asia/Kolkata", {}},
      {":America/New_York", {}},
      {scene.folder / "berlin", {}},
      {":" + scene.folder / "berlin", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ProgramSetup setup = scene.timerWith({{"TZ", c.zone}});
    addEnvironment(setup, c.more);
    PtyProgram program(setup);
    long offset = offsetOfZone(c.zone);
    EXPECT_TRUE(program.waitFor(
        [&] {
          std::optional<ClockPlace> clock = clockOnScreen(program, scene.eventTime);
          return clock && showsOffset(clock->time, offset);
        },
        "the clock at UTC" + std::to_string(offset / 60) + " min"));
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);
  }
}

// The zone file that TZ names is replaced by another zone's, three hours east of UTC then five
// hours west; the event is due shortly after the change in the new zone's time, and its command
// notes the TZ it got.
TEST(TimerTimeZone, TheClockFollowsAZoneFileReplacedAndTheCommandGetsTheSameTz) {
  ScratchFolder folder;
  std::string zone = folder / "zone";
  fs::copy_file(systemZones + "/Etc/GMT-3", zone);
  fs::copy_file(systemZones + "/Etc/GMT+5", folder / "next");
  std::string eventTime =
      timeTextOfSeconds(static_cast<long long>(secondsSinceMidnightUtc()) - 5 * 3600 + 12);
  writeFileBytes(
      folder / "tarnwick.cfg",
      scheduleFileText({eventTime, "printf %s \"$TZ\" > " + (folder / "tz.txt"), "C:\\", "n"}));
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, {{"TZ", zone}, {"TARNWICK_PACE", "50"}});
  PtyProgram program(setup);
  auto showsZone = [&](long offset) {
    std::optional<ClockPlace> clock = clockOnScreen(program, eventTime);
    return clock && showsOffset(clock->time, offset);
  };
  ASSERT_TRUE(program.waitFor([&] { return showsZone(3 * 3600); }, "the clock at UTC+3"));
  fs::rename(folder / "next", zone);
  ASSERT_TRUE(program.waitFor([&] { return showsZone(-5 * 3600); }, "the clock at UTC-5"));
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_EQ(readFileBytes(folder / "tz.txt"), zone);
}
