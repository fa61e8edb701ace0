// The end of the event's command is recorded at every end of the timer: an end signal that comes
// while the command runs lets it run to its end, and the record holds its end before the
// timer's; a hang-up of the terminal while it runs (the window closed, the timer the session's
// own program) ends the command with SIGHUP and then the timer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/processWatch.hpp"
#include "support/ptyProgram.hpp"
#include "support/runRecords.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

namespace {

using Json = nlohmann::json;

// The timer in a scratch folder on a clock at 11:59:58, at a pace, recording to run.log; the event
// at 12:00:00 runs `command` in C:\ and the timer cycles on.
ProgramSetup timerRunning(const ScratchFolder& folder, const std::string& command) {
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", command, "C:\\", "Y"}));
  ProgramSetup setup = timerInFolder(folder);
  addEnvironment(setup, shiftedClock(offsetToTimeOfDay(11, 59, 58)));
  addEnvironment(setup, {{"TARNWICK_PACE", "20"}, {"TARNWICK_LOG", folder / "run.log"}});
  return setup;
}

// Whether the process is gone: no longer there, or a zombie that nobody has reaped yet.
bool processGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  std::size_t nameEnd = text.rfind(')');
  return nameEnd != std::string::npos && text.compare(nameEnd + 1, 3, " Z ") == 0;
}

// Waits until the process is gone: one that the kernel sent SIGHUP at the timer's end may still
// be taking it when the timer's end is seen.
bool goneInTime(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + generousDeadline;
  while (!processGone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    poll(nullptr, 0, 10);
  }
  return true;
}

}  // namespace

TEST(CommandEndRecord, AnEndSignalDuringTheCommandLetsItEndAndItsEndIsRecordedFirst) {
  struct Case {
    int signal;
    const char* name;
  };
  for (const Case& c : {Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(c.name);
    int signal = c.signal;
    ScratchFolder folder;
    std::string command = "touch " + (folder / "started") + "; while [ ! -e " + (folder / "go") +
                          " ]; do sleep 0.02; done; exit 3";
    PtyProgram program(timerRunning(folder, command));
    ASSERT_TRUE(program.waitFor([&] { return std::filesystem::exists(folder / "started"); },
                                "the command's start"));
    program.sendSignal(signal);
    ASSERT_TRUE(
        program.waitFor([&] { return !signalPending(program.pid(), signal); }, "the signal taken"));
    EXPECT_FALSE(program.hasEnded()) << "the command still runs";
    writeFileBytes(folder / "go", "");
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);

    std::vector<Json> records = recordsIn(folder / "run.log");
    ASSERT_EQ(kindsOf(records), "launch command_end end ");
    EXPECT_EQ(records[1]["exit_status"], 3) << records[1].dump();
    EXPECT_FALSE(records[1].contains("signal")) << records[1].dump();
    EXPECT_EQ(records[2]["exit_status"], 0);
    EXPECT_EQ(records[2]["signal"], c.name);
  }
}

TEST(CommandEndRecord, AHangUpWhileTheCommandRunsEndsItWithSighupAndThenTheTimer) {
  struct Case {
    const char* what;
    const char* command;  // notes the pids to be ended in pids.txt, one a line
    bool sighupBlocked;
  };
  const Case cases[] = {
      {"the shell becomes the sleep", "echo $$ > pids.txt; exec sleep 30", false},
      {"the shell waits for its sleep", "sleep 30 & echo $! $$ > pids.txt; wait", false},
      {"SIGHUP blocked: the hang-up itself tells", "echo $$ > pids.txt; exec sleep 30", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ProgramSetup setup = timerRunning(folder, c.command);
    if (c.sighupBlocked) setup.blockedSignals = {SIGHUP};
    PtyProgram program(setup);
    std::vector<pid_t> pids;
    ASSERT_TRUE(program.waitFor(
        [&] {
          std::ifstream in(folder / "pids.txt");
          pids.clear();
          for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
          return !pids.empty() && readFileBytes(folder / "pids.txt").back() == '\n';
        },
        "the command's start"));
    program.hangUp();
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0) << program.exitStatus().text();
    for (pid_t pid : pids) EXPECT_TRUE(goneInTime(pid)) << pid << " still runs";

    std::vector<Json> records = recordsIn(folder / "run.log");
    ASSERT_EQ(kindsOf(records), "launch command_end end ");
    EXPECT_EQ(records[1].value("signal", 0), SIGHUP) << records[1].dump();
    EXPECT_LT(records[1]["duration_seconds"].get<double>(), 25.0)
        << "cut short, not ended by itself";
    EXPECT_EQ(records[2]["exit_status"], 0);
  }
}
