// The record of runs (TARNWICK_LOG) as a user reads it back: JSON lines whose schedule fields,
// code page 437 bytes, arrive as UTF-8; the command's exit status or signal; the fatal report's
// message, with no launch for a command that never started; a file system that fills in the
// middle of a line and loses whole lines only while the timer runs on; and the start-up failures
// of the new variables.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/processWatch.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/runRecords.hpp"
#include "support/scratchFolder.hpp"
#include "support/startUpFailure.hpp"
#include "support/timerRun.hpp"

namespace {

using Json = nlohmann::json;

// The timer in a scratch folder with the folder WORK, the clock at 11:59:58 on start, a pace, and
// the record in `log`; the event at 12:00:00 runs `command` in C:\WORK.
ProgramSetup loggingTimer(const ScratchFolder& folder, const std::string& log,
                          const std::string& command, const std::string& cycle) {
  // The folder is created as Work while the schedule says C:\WORK, so these runs also need the
  // lookup of a path to disregard case.
  std::filesystem::create_directories(folder / "Work");
  writeFileBytes(folder / "tarnwick.cfg",
                 scheduleFileText({"12:00:00", command, "C:\\WORK", cycle}));
  ProgramSetup setup = timerInFolder(folder);
  // Starting two seconds before the event keeps the run short and the launch on time.
  addEnvironment(setup, shiftedClock(offsetToTimeOfDay(11, 59, 58)));
  addEnvironment(setup, {{"TARNWICK_PACE", "20"}, {"TARNWICK_LOG", log}});
  return setup;
}

}  // namespace

// With N as the cycle answer the program ends by itself after the event, so no signal is sent to
// it and the log must hold three records in order: launch, command_end, end.
TEST(RunLogRecord, HoldsTheLaunchAndTheCommandsEndWithItsStatusOrSignal) {
  struct Case {
    const char* ending;  // what the command ends with
    const char* field;
    int value;
  };
  // kill -TERM $$ makes the command's own shell die of SIGTERM, which is signal 15, so that case
  // looks for a signal field where the other two look for an exit status.
  for (const Case& c : {Case{"exit 3", "exit_status", 3}, Case{"kill -TERM $$", "signal", 15},
                        Case{"true", "exit_status", 0}}) {
    SCOPED_TRACE(c.ending);
    // Each case gets its own folder, since a log keeps the lines of earlier runs and would then
    // hold more than three records.
    ScratchFolder folder;
    // \xE9 is the code page 437 code of Θ; the command notes what descriptors it has.
    std::string command = "echo \xE9 > " + (folder / "theta.txt") + "; ls -l /proc/$$/fd > " +
                          (folder / "fds.txt") + "; " + c.ending;
    PtyProgram program(loggingTimer(folder, folder / "run.log", command, "N"));
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);

    std::vector<Json> records = recordsIn(folder / "run.log");
    ASSERT_EQ(records.size(), 3u) << readFileBytes(folder / "run.log");
    const Json& launch = records[0];
    EXPECT_EQ(launch["record"], "launch");
    EXPECT_EQ(launch["event_time"], "12:00:00");
    EXPECT_EQ(launch["directory"], "C:\\WORK");
    EXPECT_EQ(launch["host_directory"], std::filesystem::canonical(folder / "Work").string());
    // The first 8 bytes are "echo " with 5, the theta with 2 in UTF-8, and the blank behind it.
    std::string shownCommand = launch["command"];
    EXPECT_EQ(shownCommand.substr(0, 8), "echo \u0398 ") << shownCommand;
    // The launch was on time and no line was dropped, so neither of the two optional fields may
    // appear.
    EXPECT_FALSE(launch.contains("late_seconds"));
    for (const Json& record : records) EXPECT_FALSE(record.contains("lost")) << record.dump();
    std::string time = launch["time"];
    // The 29 characters are a date of 10, the T, a time with milliseconds of 12 from index 11, and
    // a zone offset of 6 from index 23.
    ASSERT_EQ(time.size(), 29u) << time;
    // Texts of one fixed width order as their times do. The clock rounds to the nearest second, so
    // it reads 12:00:00 from 11:59:59.500 until just before 12:00:00.500.
    EXPECT_TRUE(time.substr(11, 12) >= "11:59:59.500" && time.substr(11, 12) < "12:00:00.500")
        << time;
    EXPECT_EQ(time.substr(23), "+00:00") << time;

    const Json& end = records[1];
    EXPECT_EQ(end["record"], "command_end");
    EXPECT_EQ(end[c.field], c.value);
    EXPECT_EQ(end.contains("signal"), std::string(c.field) == "signal");
    EXPECT_GE(end["duration_seconds"].get<double>(), 0.0);
    EXPECT_LT(end["duration_seconds"].get<double>(), 30.0);

    EXPECT_EQ(records[2]["record"], "end");
    EXPECT_EQ(records[2]["exit_status"], 0);
    EXPECT_FALSE(records[2].contains("message"));

    // The byte E9 of the schedule reached the host's shell as the two UTF-8 bytes of the theta,
    // the same conversion as in the log.
    EXPECT_EQ(readFileBytes(folder / "theta.txt"), "\u0398\n");
    // ls -l prints where each descriptor leads, so a log inherited by the command would show its
    // name. The listing must not be empty, or the search below would prove nothing.
    std::string descriptors = readFileBytes(folder / "fds.txt");
    EXPECT_FALSE(descriptors.empty());
    EXPECT_EQ(descriptors.find("run.log"), std::string::npos) << descriptors;
  }
}

TEST(RunLogRecord, TheEndOfAFatalReportHoldsItsMessage) {
  // A command that never starts has no launch: its end is the program's, with the report.
  struct Case {
    const char* what;
    std::string command;
    const char* comspec;  // none: the project's interpreter
  };
  const Case cases[] = {
      {"a command longer than the interpreter's line can carry", std::string(130, 'x'), nullptr},
      {"an interpreter that cannot be started", "true", "C:\\MISSING.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ProgramSetup setup = loggingTimer(folder, folder / "run.log", c.command, "Y");
    if (c.comspec != nullptr) addEnvironment(setup, {{"COMSPEC", c.comspec}});
    PtyProgram program(setup);
    answerKeyPrompt(program);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 1);
    std::vector<Json> records = recordsIn(folder / "run.log");
    ASSERT_EQ(records.size(), 1u) << readFileBytes(folder / "run.log");
    EXPECT_EQ(records[0]["record"], "end");
    EXPECT_EQ(records[0]["exit_status"], 1);
    std::string message = records[0]["message"];
    EXPECT_EQ(message.rfind("Illegal function call in line 0 of module TARNWIK1 at address ", 0),
              0u)
        << message;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_NE(std::string("0123456789ABCDEF").find(message.back()), std::string::npos) << message;
  }
}

TEST(RunLogRecord, AFullFileSystemLosesLinesWhileTheTimerRunsOnAndTheNextLineCountsThem) {
  if (geteuid() != 0) GTEST_SKIP() << "a small file system needs root to mount";
  // The disk fills in the middle of the launch's line (40 bytes are free); then the space comes
  // back while the command runs, or the command's end is lost too and it comes back before the
  // end. Either way the file holds whole lines only.
  for (bool freedDuringCommand : {true, false}) {
    SCOPED_TRACE(freedDuringCommand ? "freed while the command runs" : "freed before the end");
    ScratchFolder folder;
    std::string full = folder / "full";
    std::filesystem::create_directories(full);
    if (mount("tarnwick-test", full.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    struct Unmount {
      std::string path;
      ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{full};
    // A line of an earlier run that leaves 40 bytes of its page free.
    std::string earlier = "{\"record\":\"earlier\",\"pad\":\"" + std::string(4026, 'x') + "\"}\n";
    ASSERT_EQ(earlier.size(), 4056u);
    writeFileBytes(full + "/run.log", earlier);
    {
      int filler = open((full + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
      ASSERT_GE(filler, 0);
      std::string block(4096, 'x');
      while (write(filler, block.data(), block.size()) > 0) {}
      close(filler);
    }
    std::string command = "date +%T >> " + (folder / "runs.txt") + "; while [ ! -e " +
                          (folder / "go") + " ]; do sleep 0.02; done";
    PtyProgram program(loggingTimer(folder, full + "/run.log", command, "Y"));
    // Once the timer waits for the command, the launch's line has gone out as far as it could.
    ASSERT_TRUE(program.waitFor(
        [&] { return !readFileBytes(folder / "runs.txt").empty() && blockedInPoll(program.pid()); },
        "the command's run"));
    if (freedDuringCommand) std::filesystem::remove(full + "/filler");
    writeFileBytes(folder / "go", "");
    ASSERT_TRUE(program.waitForText("Current time 12:00:0"));
    EXPECT_EQ(program.rowText(25), "") << program.screenText();
    std::filesystem::remove(full + "/filler");
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);

    std::string log = full + "/run.log";
    std::string bytes = readFileBytes(log);
    EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
    std::vector<Json> records = recordsIn(log);
    ASSERT_EQ(kindsOf(records), freedDuringCommand ? "earlier command_end end " : "earlier end ")
        << visibleExcerpt(bytes);
    if (freedDuringCommand) {
      EXPECT_EQ(records[1]["lost"], 1) << "the launch";
      EXPECT_FALSE(records[2].contains("lost"));
    } else {
      EXPECT_EQ(records[1]["lost"], 2) << "the launch and the command's end";
    }
    // jq reads every line, up to the last.
    std::string shown = folder / "shown.txt";
    EXPECT_EQ(std::system(("jq -c . '" + log + "' > '" + shown + "'").c_str()), 0);
    std::string listed = readFileBytes(shown);
    EXPECT_EQ(static_cast<std::size_t>(std::count(listed.begin(), listed.end(), '\n')),
              records.size())
        << listed;
  }
}

TEST(RunLogRecord, ACatchUpOrLogThatCannotBeTakenStopsTheStartNamingIt) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "true", "C:\\", "Y"}));
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* variable;
    std::string value;
    std::string cause;
  };
  const std::string notANumber = "not a whole number of seconds from 0 to 86400";
  const Case cases[] = {
      {"TARNWICK_CATCH_UP", "abc", notANumber},
      {"TARNWICK_CATCH_UP", "-1", notANumber},
      {"TARNWICK_CATCH_UP", "86401", notANumber},
      {"TARNWICK_CATCH_UP", "10s", notANumber},
      {"TARNWICK_LOG", "/nope/x.log", "No such file or directory"},
      {"TARNWICK_LOG", folder.path, "Is a directory"},
      {"TARNWICK_LOG", folder / "fifo", "not a regular file"},
      {"TARNWICK_LOG", "/dev/null", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    ProgramSetup setup = timerInFolder(folder);
    addEnvironment(setup, {{c.variable, c.value}});
    expectStartUpFailure(runRedirected(setup, ""), "tarnwick: " + std::string(c.variable) + "=" +
                                                       c.value + ": " + c.cause + "\n");
  }
}

// The log is opened before the catch-up value is checked, so this failure can still be recorded.
// The folder has no schedule file, yet the variable is what gets reported.
TEST(RunLogRecord, AFailureAtStartAfterTheLogIsOpenEndsItWithTheFailure) {
  ScratchFolder folder;
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, {{"TARNWICK_LOG", folder / "run.log"}, {"TARNWICK_CATCH_UP", "10s"}});
  RedirectedResult result = runRedirected(setup, "");
  EXPECT_EQ(result.status.code, 1);
  std::vector<Json> records = recordsIn(folder / "run.log");
  ASSERT_EQ(records.size(), 1u) << readFileBytes(folder / "run.log");
  EXPECT_EQ(records[0]["record"], "end");
  EXPECT_EQ(records[0]["exit_status"], 1);
  // The message is the text of standard error without the program's name in front and the line end
  // behind.
  EXPECT_EQ(records[0]["message"],
            "TARNWICK_CATCH_UP=10s: not a whole number of seconds from 0 to 86400");
}
