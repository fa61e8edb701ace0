// The end of the event's command is recorded at every end of the timer: an end signal that comes
// while the command runs lets it run to its end, and the record holds its end before the
// timer's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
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
