// The event under changes of the wall clock, read back from the record of runs: a clock stepped
// back over the event's second and the repeated autumn hour run it once; a forward step, a stop
// over the second and the hour skipped in spring miss it, or run it late with TARNWICK_CATCH_UP;
// a daily event runs once each day, and a schedule saved anew soon after a launch runs at its new
// time. The wall clock is stepped through libfaketime while the boot-time clock stays real.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/dialogRun.hpp"
#include "support/processWatch.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/spawnProcess.hpp"
#include "support/steppedClock.hpp"
#include "support/terminalKeys.hpp"
#include "support/timerRun.hpp"

namespace {

using Json = nlohmann::json;

// Splits at newlines. The newline that ends the last line adds no empty entry, and empty text
// gives no lines, so the size of the result is the number of records or runs.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Joins the kinds in file order with a space after each one, the last included: a miss followed by
// the program's end gives "missed end ". Expected strings therefore need their trailing space. A
// record without the key shows as "?", so it spoils the comparison instead of vanishing from it.
std::string kindsOf(const std::vector<Json>& records) {
  std::string kinds;
  for (const Json& record : records) kinds += record.value("record", "?") + " ";
  return kinds;
}

// The timer in a scratch folder that is drive C:, at a pace, on a clock that the test steps,
// writing its record to run.log. The schedule's command appends the date and time it starts at
// (on the same clock) to runs.txt.
class ClockChange : public ::testing::Test {
 protected:
  // Has to run before the timer starts. The command is the one from command(), so each start of it
  // leaves one line in runs.txt.
  void writeSchedule(const std::string& eventTime, const std::string& cycle = "Y") {
    writeFileBytes(folder / "tarnwick.cfg",
                   scheduleFileText({eventTime, command(), "C:\\", cycle}));
  }

  // One run appends one line such as "2026-06-01 12:00:00 +0000". The tests cut it by position:
  // the date is the first 10 characters, date and time the first 19, and the offset, written
  // without a colon, the last 5.
  std::string command() const { return "date '+%F %T %z' >> " + (folder / "runs.txt"); }

  // Makes a new clock for each call, so every case of a loop begins at its own local start time,
  // whatever steps the case before took. The clock must exist before its environment is asked for,
  // and a test may call clock->step only after this.
  ProgramSetup timer(const std::string& zone, const std::string& localStart,
                     const Environment& more = {}, bool later = false) {
    clock.emplace(folder / "clock.offset", epochOfLocalTime(zone, localStart, later));
    ProgramSetup setup = timerInFolder(folder);
    addEnvironment(setup, clock->environment(zone));
    addEnvironment(setup, {{"TARNWICK_PACE", "20"}, {"TARNWICK_LOG", folder / "run.log"}});
    addEnvironment(setup, more);
    return setup;
  }

  // Every line of the record, each one JSON.
  std::vector<Json> records() const {
    // Read from the file anew at each call, so that waitForRecord sees the lines the timer has
    // appended since the last look.
    std::vector<Json> parsed;
    for (const std::string& line : linesOf(readFileBytes(folder / "run.log"))) {
      parsed.push_back(Json::parse(line));  // throws, and fails the test, on a line that is not
    }
    return parsed;
  }

  // Keeps the order of the file, so at(0) is the earliest record of the kind.
  std::vector<Json> recordsOf(const std::string& kind) const {
    std::vector<Json> found;
    for (const Json& record : records()) {
      if (record.value("record", "") == kind) found.push_back(record);
    }
    return found;
  }

  ::testing::AssertionResult waitForRecord(PtyProgram& program, const std::string& kind,
                                           std::size_t count = 1) {
    // Counts from the start of the file and accepts more than `count`. Waiting for a second
    // command_end thus needs a count of 2, as a count of 1 is met at once by the first.
    return program.waitFor([&] { return recordsOf(kind).size() >= count; },
                           std::to_string(count) + " " + kind + " record(s)");
  }

  std::vector<std::string> runs() const { return linesOf(readFileBytes(folder / "runs.txt")); }

  // Ends the timer with SIGTERM: exit status 0, and the end is the record's last line.
  void endTimer(PtyProgram& program) {
    // The tests compare the whole record after this call, when the process is gone and can add
    // nothing more. An ASSERT that fails in here leaves this function but not the test that called
    // it.
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);
    std::vector<Json> all = records();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().value("record", ""), "end");
    // The default of -1 keeps a record without an exit status from passing as a status of 0.
    EXPECT_EQ(all.back().value("exit_status", -1), 0);
  }

  // Declared before the clock and so destroyed after it: the folder that holds clock.offset
  // outlives the clock that was given that path.
  ScratchFolder folder;
  // Empty until timer() fills it, since the start time and zone differ from case to case.
  std::optional<SteppedClock> clock;
};

}  // namespace

// The event comes round twice on the wall clock, and the second time must end in a withheld
// record, not a launch. The steps wait for command_end, because a step taken before the first run
// would leave nothing to withhold.
TEST_F(ClockChange, AClockSteppedBackOverTheEventAfterItsRunRunsItOnce) {
  struct Step {
    long long seconds;
    // Cut short on purpose: "11:59:5" matches any second from 50 to 59, which leaves room for a
    // slow test.
    const char* shownThen;  // the start of the clock text that shows the step
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;  // one after the other, each once the clock shows the one before
  };
  // Both cases end about 5 seconds back: the second goes -3600 and then +3595. From about 12:00:00
  // that leads to 11:59:55, so the event is reached again a few seconds later.
  const Case cases[] = {
      {"back 5 s", {{-5, "11:59:5"}}},
      {"back an hour, then on to before the event", {{-3600, "11:00:0"}, {3595, "11:59:5"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder. Records left from the case before would satisfy waitForRecord at
    // once and be counted again below. Removing a file that does not exist yet is no error.
    std::filesystem::remove(folder / "run.log");
    std::filesystem::remove(folder / "runs.txt");
    writeSchedule("12:00:00");
    PtyProgram program(timer("UTC", "2026-06-01 11:59:58"));
    ASSERT_TRUE(waitForRecord(program, "command_end"));
    for (const Step& step : c.steps) {
      clock->step(step.seconds);
      ASSERT_TRUE(program.waitForText(std::string("Current time ") + step.shownThen));
    }
    ASSERT_TRUE(waitForRecord(program, "withheld"));
    ASSERT_TRUE(program.waitForText("Current time 12:00:01"));
    endTimer(program);

    EXPECT_EQ(runs().size(), 1u);
    std::vector<Json> all = records();
    EXPECT_EQ(kindsOf(all), "launch command_end withheld end ");
    Json withheld = recordsOf("withheld").at(0);
    EXPECT_EQ(withheld["event_time"], "12:00:00");
    // Both launches fall at the same wall time, so the difference is about 0 although real seconds
    // have passed. It may be slightly negative but not positive, while the boot-time difference
    // below cannot be negative.
    EXPECT_LE(withheld["wall_seconds_since_launch"].get<long long>(), 0);
    EXPECT_GT(withheld["wall_seconds_since_launch"].get<long long>(), -10);
    EXPECT_GE(withheld["boot_seconds_since_launch"].get<double>(), 0.0);
    EXPECT_LT(withheld["boot_seconds_since_launch"].get<double>(), 60.0);
  }
}

// The local time 02:30:00 occurs twice, 3600 real seconds apart, with only the offset telling the
// two apart. The run must carry the summer offset and the withheld launch the winter one.
TEST_F(ClockChange, TheRepeatedAutumnHourRunsTheEventOnceAtItsFirstTime) {
  struct Case {
    const char* zone;
    const char* start;
    const char* eventTime;
    const char* summerOffset;
    const char* winterOffset;
  };
  const Case cases[] = {
      {"Europe/Berlin", "2026-10-25 02:29:58", "02:30:00", "+02:00", "+01:00"},
      {"America/New_York", "2026-11-01 01:29:58", "01:30:00", "-04:00", "-05:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    std::filesystem::remove(folder / "run.log");
    std::filesystem::remove(folder / "runs.txt");
    writeSchedule(c.eventTime);
    PtyProgram program(timer(c.zone, c.start));
    ASSERT_TRUE(waitForRecord(program, "command_end"));
    // An hour on, less four seconds: the same local times again, in winter time.
    clock->step(3600 - 4);
    ASSERT_TRUE(waitForRecord(program, "withheld"));
    endTimer(program);

    std::vector<std::string> ran = runs();
    ASSERT_EQ(ran.size(), 1u);
    // The command starts half a second before the event's full second, in summer time.
    EXPECT_EQ(ran[0].substr(0, 10), std::string(c.start).substr(0, 10)) << ran[0];
    // The date command writes the offset as "+0200" and the table has "+02:00"; erasing the
    // character at index 3 removes the colon.
    EXPECT_EQ(ran[0].substr(ran[0].size() - 5), std::string(c.summerOffset).erase(3, 1)) << ran[0];
    Json launch = recordsOf("launch").at(0);
    Json withheld = recordsOf("withheld").at(0);
    std::string launchTime = launch["time"];
    std::string withheldTime = withheld["time"];
    EXPECT_EQ(launchTime.substr(launchTime.size() - 6), c.summerOffset) << launchTime;
    EXPECT_EQ(withheldTime.substr(withheldTime.size() - 6), c.winterOffset) << withheldTime;
    // From 02:30:00 in summer time to 02:30:00 in winter time is 3600 seconds, though the local
    // times are equal. The difference is thus taken between instants, not between local clock
    // readings.
    long long wall = withheld["wall_seconds_since_launch"];
    EXPECT_GE(wall, 3590);
    EXPECT_LE(wall, 3600);
  }
}

// A step made at about 11:59:56 jumps over 12:00:00 without the timer reading that second. The
// outcome then depends on how far past the event the clock lands compared with the catch-up.
TEST_F(ClockChange, AForwardStepOverTheEventMissesItOrRunsItLateWithinTheCatchUp) {
  struct Case {
    const char* catchUp;
    long long step;
    bool runs;
  };
  // A step of 30 lands 26 seconds late, within a catch-up of 60; a step of 120 lands 116 seconds
  // late, beyond it. An empty setting and "0" both mean that the event is missed.
  const Case cases[] = {{"", 30, false}, {"60", 30, true}, {"60", 120, false}, {"0", 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TARNWICK_CATCH_UP=") + c.catchUp + ", a step of " +
                 std::to_string(c.step) + " s");
    std::filesystem::remove(folder / "run.log");
    std::filesystem::remove(folder / "runs.txt");
    writeSchedule("12:00:00");
    PtyProgram program(timer("UTC", "2026-06-01 11:59:55", {{"TARNWICK_CATCH_UP", c.catchUp}}));
    ASSERT_TRUE(program.waitForText("Current time 11:59:56"));
    clock->step(c.step);
    ASSERT_TRUE(waitForRecord(program, c.runs ? "command_end" : "missed"));
    endTimer(program);

    std::vector<Json> all = records();
    std::vector<std::string> ran = runs();
    // The step is taken when the clock shows 56: a step of 30 gives 56 + 30 - 60 = 26, one of 120
    // gives 116.
    long long reached = 56 + c.step - 60;  // the seconds past 12:00:00 that the step reached
    if (c.runs) {
      EXPECT_EQ(kindsOf(all), "launch command_end end ");
      ASSERT_EQ(ran.size(), 1u);
      long long late = all.at(0)["late_seconds"];
      EXPECT_GE(late, reached - 1);
      EXPECT_LE(late, reached + 15);  // a slow test steps later
      EXPECT_EQ(ran[0].substr(0, 16), "2026-06-01 12:00") << ran[0];
    } else {
      EXPECT_EQ(kindsOf(all), "missed end ");
      EXPECT_TRUE(ran.empty());
      Json missed = all.at(0);
      EXPECT_EQ(missed["event_time"], "12:00:00");
      // The jump is the step plus the real time between the two clock readings around it, so it is
      // at least the step and a little more.
      EXPECT_GE(missed["jump_seconds"].get<double>(), static_cast<double>(c.step));
      EXPECT_LT(missed["jump_seconds"].get<double>(), static_cast<double>(c.step) + 5);
      EXPECT_GE(missed["late_seconds"].get<long long>(), reached - 1);
      EXPECT_EQ(missed["reason"], "jump");
      EXPECT_FALSE(all.at(0).contains("lost"));
    }
  }
}

// No step is made here: the clock runs on normally while the process is stopped, and the event's
// second passes unseen. A miss is then recorded as "stopped", where a stepped clock gives "jump".
TEST_F(ClockChange, AStopOverTheEventsSecondMissesItOrRunsItLateWithTheCatchUp) {
  for (bool catchUp : {false, true}) {
    SCOPED_TRACE(catchUp ? "TARNWICK_CATCH_UP=60" : "no catch-up");
    std::filesystem::remove(folder / "run.log");
    std::filesystem::remove(folder / "runs.txt");
    writeSchedule("12:00:00");
    PtyProgram program(
        timer("UTC", "2026-06-01 11:59:56", {{"TARNWICK_CATCH_UP", catchUp ? "60" : ""}}));
    ASSERT_TRUE(program.waitForText("Current time 11:59:57"));
    program.sendSignal(SIGSTOP);
    // Stopped until the clock is past the event's second.
    double past = static_cast<double>(epochOfLocalTime("UTC", "2026-06-01 12:00:02"));
    // The test's own view of the clock goes on while the timer stands still, so the loop ends
    // about 5 seconds after the stop. The timer then resumes at least 2 seconds late.
    while (clock->now() < past) {
      program.pump(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(program.hasEnded());
    program.sendSignal(SIGCONT);
    ASSERT_TRUE(waitForRecord(program, catchUp ? "command_end" : "missed"));
    endTimer(program);

    std::vector<Json> all = records();
    if (catchUp) {
      EXPECT_EQ(kindsOf(all), "launch command_end end ");
      EXPECT_GE(all.at(0)["late_seconds"].get<long long>(), 2);
      EXPECT_EQ(runs().size(), 1u);
    } else {
      EXPECT_EQ(kindsOf(all), "missed end ");
      // About 5 seconds lie between the last reading near 11:59:57 and 12:00:02; the bound leaves
      // room for a reading taken shortly before the stop.
      EXPECT_GE(all.at(0)["jump_seconds"].get<double>(), 3.0);
      EXPECT_EQ(all.at(0)["reason"], "stopped");
      EXPECT_TRUE(runs().empty());
    }
  }
}

// In Berlin the clock goes from 01:59:59 to 03:00:00 that night, so 02:30:00 does not occur. The
// timer gets there by itself three seconds after its start, without a step.
TEST_F(ClockChange, TheSpringGapRunsTheEventAtThreeWithACatchUpOfHalfAnHour) {
  struct Case {
    const char* catchUp;
    bool runs;
  };
  // At 03:00:00 the event counts as 1800 seconds late by local time. A catch-up of 1800 still runs
  // it and one of 1799 does not, so the limit itself is included.
  for (const Case& c : {Case{"1800", true}, Case{"1799", false}}) {
    SCOPED_TRACE(std::string("TARNWICK_CATCH_UP=") + c.catchUp);
    std::filesystem::remove(folder / "run.log");
    std::filesystem::remove(folder / "runs.txt");
    writeSchedule("02:30:00");
    PtyProgram program(
        timer("Europe/Berlin", "2026-03-29 01:59:57", {{"TARNWICK_CATCH_UP", c.catchUp}}));
    ASSERT_TRUE(waitForRecord(program, c.runs ? "command_end" : "missed"));
    endTimer(program);

    std::vector<Json> all = records();
    if (c.runs) {
      EXPECT_EQ(kindsOf(all), "launch command_end end ");
      Json launch = all.at(0);
      EXPECT_EQ(launch["late_seconds"], 1800);
      std::string time = launch["time"];
      EXPECT_EQ(time.substr(0, 20), "2026-03-29T03:00:00.") << time;
      EXPECT_EQ(time.substr(time.size() - 6), "+02:00") << time;
      std::vector<std::string> ran = runs();
      ASSERT_EQ(ran.size(), 1u);
      EXPECT_EQ(ran[0].substr(0, 19), "2026-03-29 03:00:00") << ran[0];
    } else {
      EXPECT_EQ(kindsOf(all), "missed end ");
      EXPECT_EQ(all.at(0)["late_seconds"], 1800);
      EXPECT_EQ(all.at(0)["reason"], "jump");
      EXPECT_TRUE(runs().empty());
    }
  }
}

// The step makes the two launches only seconds apart on the boot-time clock but a day apart on the
// wall clock. The second must still run, so a short boot-time distance alone must not withhold it.
TEST_F(ClockChange, ADailyEventAtMidnightRunsOnceOnEachOfTwoDays) {
  writeSchedule("00:00:00");
  PtyProgram program(timer("UTC", "2026-06-01 23:59:57"));
  ASSERT_TRUE(waitForRecord(program, "command_end"));
  ASSERT_TRUE(program.waitForText("Current time 00:00:01"));
  // On to four seconds before the next midnight.
  clock->step(86400 - 5);
  // The first run's command_end is still in the file, hence the count of 2.
  ASSERT_TRUE(waitForRecord(program, "command_end", 2));
  ASSERT_TRUE(program.waitForText("Current time 00:00:01"));
  endTimer(program);

  std::vector<Json> all = records();
  EXPECT_EQ(kindsOf(all), "launch command_end launch command_end end ");
  std::vector<Json> launches = recordsOf("launch");
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0]["time"].get<std::string>().substr(0, 19), "2026-06-02T00:00:00");
  EXPECT_EQ(launches[1]["time"].get<std::string>().substr(0, 19), "2026-06-03T00:00:00");
  std::vector<std::string> ran = runs();
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].substr(0, 19), "2026-06-02 00:00:00");
  EXPECT_EQ(ran[1].substr(0, 19), "2026-06-03 00:00:00");
}

// Both launches lie within 3 hours on either clock, a distance at which the same schedule's event
// would be withheld. Saving a new schedule must lift that guard for the new time.
TEST_F(ClockChange, AScheduleSavedAnewSoonAfterALaunchRunsAtItsNewTime) {
  writeSchedule("12:00:00");
  PtyProgram program(timer("UTC", "2026-06-01 11:59:58"));
  ASSERT_TRUE(waitForRecord(program, "command_end"));
  program.send(terminalKeys::f1);
  typeNewSchedule(program, Schedule{"12:30:00", command(), "C:\\", "Y"});
  answerPrompt(program, "Is this correct", "");
  ASSERT_TRUE(program.waitForText("Time For Scheduled Event 12:30:00"));
  // On to two seconds before the new time, well within 3 hours of the launch.
  long long before = epochOfLocalTime("UTC", "2026-06-01 12:29:58");
  // Worked out from the clock as it stands now, so the time spent typing in the dialog does not
  // matter.
  clock->step(before - static_cast<long long>(clock->now()));
  // Also ends at a withheld launch, so that a wrong outcome fails at the comparison of the kinds
  // below, which shows what was recorded, and not by running out of time here.
  ASSERT_TRUE(program.waitFor(
      [&] { return recordsOf("command_end").size() >= 2 || !recordsOf("withheld").empty(); },
      "the second launch's command end, or a withheld launch"));
  endTimer(program);

  EXPECT_EQ(kindsOf(records()), "launch command_end launch command_end end ");
  std::vector<Json> launches = recordsOf("launch");
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1]["event_time"], "12:30:00");
  EXPECT_FALSE(launches[1].contains("late_seconds"));  // at its time, not caught up
  std::vector<std::string> ran = runs();
  ASSERT_EQ(ran.size(), 2u);
  // From half a second before the new time's full second.
  std::string started = ran[1].substr(0, 19);
  EXPECT_TRUE(started == "2026-06-01 12:29:59" || started == "2026-06-01 12:30:00") << ran[1];
}

// The dialog takes precedence over the catch-up: with 60 set, an event about 10 seconds late would
// run after a plain step, but here it is recorded as missed with the reason "dialog".
TEST_F(ClockChange, AnOccurrenceThatPassesWhileTheDialogIsOpenIsMissedAndNeverCaughtUp) {
  for (const char* catchUp : {"", "60"}) {
    SCOPED_TRACE(std::string("TARNWICK_CATCH_UP=") + catchUp);
    std::filesystem::remove(folder / "run.log");
    std::filesystem::remove(folder / "runs.txt");
    writeSchedule("12:00:00");
    PtyProgram program(timer("UTC", "2026-06-01 11:59:50", {{"TARNWICK_CATCH_UP", catchUp}}));
    ASSERT_TRUE(program.waitForText("Current time 11:59:5"));
    program.send(terminalKeys::f1);
    ASSERT_TRUE(program.waitForText("Would You Like To Change The Event Time or Abort?"));
    // From between 11:59:50 and 11:59:59 this leads to 12:00:10 or later, which is where the lower
    // bound of 10 on late_seconds comes from.
    clock->step(20);  // past the event's second while the dialog is open
    answerPrompt(program, "Would You Like To Change The Event Time or Abort", "n");
    ASSERT_TRUE(waitForRecord(program, "missed"));
    ASSERT_TRUE(program.waitForText("Current time 12:00:"));
    endTimer(program);

    std::vector<Json> all = records();
    EXPECT_EQ(kindsOf(all), "missed end ");
    EXPECT_TRUE(runs().empty());
    Json missed = all.at(0);
    EXPECT_EQ(missed["event_time"], "12:00:00");
    EXPECT_EQ(missed["reason"], "dialog");
    EXPECT_GE(missed["late_seconds"].get<long long>(), 10);
    EXPECT_LT(missed["late_seconds"].get<long long>(), 60) << "within the catch-up all the same";
  }
}

// On waking, the timer finds both a passed event and a waiting F1 key. The reason "stopped"
// instead of "dialog" shows that the passed event is dealt with before the key.
TEST_F(ClockChange, AStopOverTheEventWithF1TypedMeanwhileIsMissedBeforeTheDialogOpens) {
  writeSchedule("12:00:00");
  PtyProgram program(timer("UTC", "2026-06-01 11:59:50"));
  ASSERT_TRUE(program.waitForText("Current time 11:59:5"));
  program.sendSignal(SIGSTOP);
  // A signal takes effect at some later moment. Without this wait the timer could still read F1
  // before it stops and open the dialog too early.
  ASSERT_TRUE(program.waitFor([&] { return isStopped(program.pid()); }, "the stop"));
  program.send(terminalKeys::f1);
  clock->step(20);
  program.sendSignal(SIGCONT);
  ASSERT_TRUE(program.waitForText("Would You Like To Change The Event Time or Abort?"));
  answerPrompt(program, "Would You Like To Change The Event Time or Abort", "n");
  ASSERT_TRUE(program.waitForText("Current time 12:00:"));
  endTimer(program);

  std::vector<Json> all = records();
  EXPECT_EQ(kindsOf(all), "missed end ");
  EXPECT_EQ(all.at(0)["reason"], "stopped");
  EXPECT_TRUE(runs().empty());
}

// The second crossing of 12:00:00 concerns an occurrence that has already run. It must leave no
// record at all, neither missed nor withheld, and a catch-up must not run it again.
TEST_F(ClockChange, AClockSetBackAndOnOverAnOccurrenceThatRanRecordsNoMissAndNoSecondRun) {
  for (const char* catchUp : {"", "60"}) {
    SCOPED_TRACE(std::string("TARNWICK_CATCH_UP=") + catchUp);
    std::filesystem::remove(folder / "run.log");
    std::filesystem::remove(folder / "runs.txt");
    writeSchedule("12:00:00");
    PtyProgram program(timer("UTC", "2026-06-01 11:59:58", {{"TARNWICK_CATCH_UP", catchUp}}));
    ASSERT_TRUE(waitForRecord(program, "command_end"));
    ASSERT_TRUE(program.waitForText("Current time 12:00:01"));
    clock->step(-30);
    ASSERT_TRUE(program.waitForText("Current time 11:59:3"));
    // From about 11:59:31 this leads to about 12:00:11, 11 seconds past the event and so well
    // within the catch-up of 60 in the second case.
    clock->step(40);  // over the event's second again, with no read of it
    ASSERT_TRUE(program.waitForText("Current time 12:00:1"));
    endTimer(program);

    EXPECT_EQ(kindsOf(records()), "launch command_end end ");
    EXPECT_EQ(runs().size(), 1u);
  }
}
