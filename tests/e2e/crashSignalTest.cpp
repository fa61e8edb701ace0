// A crash gives the terminal back before the program dies of it: its settings, a visible cursor.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

TEST(CrashSignal, GivesTheTerminalBackAndEndsTheProgramByTheSignal) {
  for (int crash : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE("signal " + std::to_string(crash));
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y"}));
    ProgramSetup timer = timerInFolder(folder);
    ProgramSetup setup = timer;
    setup.binary = "/bin/sh";
    // The shell sets the limit and then replaces itself through exec, so the process the test
    // started, and later signals, is the timer and not a shell around it.
    setup.arguments = {"-c", "ulimit -c 0; exec \"$0\"", timer.binary};  // no core file
    PtyProgram program(setup);
    ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
    // The crash has to come after the cursor is hidden, or the visible cursor checked at the end
    // would prove nothing.
    ASSERT_TRUE(program.waitFor([&] { return !program.cursor().visible; }, "the hidden cursor"));
    program.sendSignal(crash);
    ASSERT_TRUE(program.waitForExit());
    // Death by the signal itself is required: an ordinary exit, even with a code like 139, fails
    // here.
    EXPECT_FALSE(program.exitStatus().exited);
    EXPECT_EQ(program.exitStatus().signal, crash);
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
    EXPECT_TRUE(program.cursor().visible);
  }
}
