// Every signal whose default action ends a process ends the timer at its clock the way SIGTERM
// does, terminal and all, and then by the signal itself: the shell that started it finds its
// terminal settings as they were, the cursor shown, and $? at 128+n; the record of runs names the
// signal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sstream>
#include <string>

#include "support/processWatch.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

namespace {

// The last line of the record of runs.
nlohmann::json lastRecordIn(const std::string& path) {
  std::istringstream in(readFileBytes(path));
  std::string last;
  for (std::string line; std::getline(in, line);) last = line;
  return nlohmann::json::parse(last);
}

}  // namespace

TEST(EverySignal, ThatEndsAProcessEndsTheTimerWithTheTerminalRestoredAndThenByItself) {
  const struct {
    int number;
    std::string name;
  } signals[] = {{SIGUSR1, "SIGUSR1"},
                 {SIGUSR2, "SIGUSR2"},
                 {SIGALRM, "SIGALRM"},
                 {SIGVTALRM, "SIGVTALRM"},
                 {SIGPROF, "SIGPROF"},
                 {SIGXCPU, "SIGXCPU"},
                 {SIGPWR, "SIGPWR"},
                 {SIGSTKFLT, "SIGSTKFLT"},
                 {SIGIO, "SIGIO"},
                 {SIGTRAP, "SIGTRAP"},
                 {SIGSYS, "SIGSYS"},
                 {SIGRTMIN, "SIGRTMIN"},
                 {SIGRTMIN + 3, "SIGRTMIN+3"},
                 {SIGRTMAX, "SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN)}};
  for (const auto& [number, name] : signals) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    writeQuietSchedule(folder);
    ProgramSetup timer = timerInFolder(folder);
    addEnvironment(timer, {{"TARNWICK_LOG", folder / "run.log"}});
    ProgramSetup setup = timer;
    setup.binary = "/bin/sh";
    // No core file of the signals that dump one; the shell stays to tell the status.
    setup.arguments = {"-c",
                       "ulimit -c 0; stty -a > before.stty; \"$0\"; status=$?; "
                       "stty -a > after.stty; echo \"status=$status\"; read wait",
                       timer.binary};
    PtyProgram program(setup);
    ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
    ASSERT_TRUE(program.waitFor([&] { return !program.cursor().visible; }, "the hidden cursor"));
    std::vector<pid_t> tree = processTree(program.pid());
    ASSERT_EQ(tree.size(), 2u) << describeTree(program.pid());
    kill(tree[1], number);
    ASSERT_TRUE(program.waitForText("status=" + std::to_string(128 + number)));
    EXPECT_EQ(readFileBytes(folder / "after.stty"), readFileBytes(folder / "before.stty"));
    EXPECT_TRUE(program.cursor().visible);
    nlohmann::json end = lastRecordIn(folder / "run.log");
    EXPECT_EQ(end["record"], "end");
    EXPECT_EQ(end["exit_status"], 128 + number);
    EXPECT_EQ(end["signal"], name) << end.dump();
    program.send("\r");
    ASSERT_TRUE(program.waitForExit());
  }
}
