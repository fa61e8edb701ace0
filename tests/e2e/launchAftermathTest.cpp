// What an event launch leaves behind: no process of its own, and after an end signal that came
// while the command ran, no further command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/processWatch.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalSettings.hpp"

namespace {

// Drive C: a scratch folder with START, where the timer starts, and WORK, where the event runs
// at 12:00:02; the clock reads 12:00:00 at the start. The interpreter is the project's own,
// behind a script that notes each of its command lines in interpreters.txt.
class LaunchAftermath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "START");
    std::filesystem::create_directories(folder / "WORK");
    writeFileBytes(folder / "NOTING.SH", "#!/bin/sh\necho \"$*\" >> " +
                                             (folder / "interpreters.txt") + "\nexec " +
                                             TARNWICK_INTERPRETER_BINARY + " \"$@\"\n");
    chmod((folder / "NOTING.SH").c_str(), 0755);
  }

  PtyProgram* start(const std::string& command, const std::string& cycleAnswer) {
    writeFileBytes(folder / "START/tarnwick.cfg",
                   "12:00:02\r\n" + command + "\r\nC:\\WORK\r\n" + cycleAnswer + "\r\n");
    ProgramSetup setup{TARNWICK_BINARY, {}, {}, folder / "START"};
    addEnvironment(setup, shiftedClock(offsetToTimeOfDay(12, 0, 0)));
    addEnvironment(setup, {{"TARNWICK_DRIVE_C", folder.path}, {"COMSPEC", "C:\\NOTING.SH"}});
    program = std::make_unique<PtyProgram>(setup);
    return program.get();
  }

  std::vector<std::string> interpreterLines() const {
    std::vector<std::string> lines;
    std::string text = readFileBytes(folder / "interpreters.txt");
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  ScratchFolder folder;
  std::unique_ptr<PtyProgram> program;
};

}  // namespace

TEST_F(LaunchAftermath, TheInterpretersOfALaunchAreWaitedForAndGone) {
  PtyProgram& timer = *start("echo LAUNCHED", "Y");
  ASSERT_TRUE(timer.waitForText("Current time 12:00:04"));
  EXPECT_EQ(interpreterLines(), (std::vector<std::string>{"/C echo LAUNCHED", "/C cd\\"}));
  EXPECT_EQ(processTree(timer.pid()), std::vector<pid_t>{timer.pid()})
      << "processes left behind by the launch:\n"
      << describeTree(timer.pid());
  timer.sendSignal(SIGTERM);
  ASSERT_TRUE(timer.waitForExit());
  EXPECT_EQ(timer.exitStatus().code, 0);
}

TEST_F(LaunchAftermath, AnEndSignalDuringTheCommandEndsTheTimerBeforeCdBackslash) {
  // It runs in C:\WORK and goes on until the test lets it.
  std::string command = "touch ../started; while [ ! -e ../go ]; do sleep 0.02; done";
  PtyProgram& timer = *start(command, "Y");
  ASSERT_TRUE(timer.waitFor([&] { return std::filesystem::exists(folder / "started"); },
                            "the command's start"));
  timer.sendSignal(SIGTERM);
  writeFileBytes(folder / "go", "");
  ASSERT_TRUE(timer.waitForExit());
  EXPECT_EQ(timer.exitStatus().code, 0);
  EXPECT_EQ(interpreterLines(), std::vector<std::string>{"/C " + command});
  EXPECT_TRUE(sameSettings(timer.settingsBeforeStart(), timer.currentSettings()));
}

TEST_F(LaunchAftermath, WhileTheCommandRunsTheTimerWaitsWithoutSpinning) {
  // The command reads a line from the terminal: until it comes, nothing has anything to do.
  PtyProgram& timer = *start("read line; echo got $line", "Y");
  ASSERT_TRUE(timer.waitFor([&] { return interpreterLines().size() == 1; }, "the command's start"));
  EXPECT_TRUE(timer.waitUntilWaitingForInput());
  timer.send("it\r");
  ASSERT_TRUE(timer.waitForText("got it"));
  ASSERT_TRUE(
      timer.waitFor([&] { return interpreterLines().size() == 2; }, "cd\\ after the command"));
  timer.sendSignal(SIGTERM);
  ASSERT_TRUE(timer.waitForExit());
  EXPECT_EQ(timer.exitStatus().code, 0);
}
