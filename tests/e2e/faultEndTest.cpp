// The timer ends when it is told, also where nothing else would ever end it: standard descriptors
// closed at its start, redirected input that never ends, and the break while a prompt reads
// redirected input.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>

#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

namespace {

std::string aSchedule() { return scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y"}); }

// The timer in the folder, started by a /bin/sh script that ends in "exec "$0" ..." with the
// redirections it needs, so that the timer itself is the process that the test holds. "$1" is a
// FIFO in the folder.
ProgramSetup timerStartedBy(const ScratchFolder& folder, const std::string& script) {
  ProgramSetup setup = timerInFolder(folder);
  setup.arguments = {"-c", script, setup.binary, folder / "input"};
  setup.binary = "/bin/sh";
  return setup;
}

struct ClosedCase {
  const char* closed;
  const char* script;
  const char* output;  // all of standard output
};

const ClosedCase closedCases[] = {
    {"standard input", "exec \"$0\" <&-", "\a"},
    {"standard input and output", "exec \"$0\" <&- >&-", ""},
    {"every standard descriptor", "exec \"$0\" <&- >&- 2>&-", ""},
};

}  // namespace

// A closed input is an input at its end: the load's bell, then the end with exit code 0.
TEST(ClosedStandardDescriptors, AreOpenedOnDevNullSoThatTheInputEnds) {
  for (const ClosedCase& c : closedCases) {
    SCOPED_TRACE(std::string("closed: ") + c.closed);
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", aSchedule());
    RedirectedProgram program(timerStartedBy(folder, c.script), "");
    ASSERT_TRUE(program.waitForExit());
    EXPECT_TRUE(program.exitStatus().exited) << program.exitStatus().text();
    EXPECT_EQ(program.exitStatus().code, 0);
    EXPECT_EQ(visibleBytes(program.output()), visibleBytes(c.output));
    EXPECT_EQ(program.errors(), "");
    EXPECT_EQ(readFileBytes(folder / "tarnwick.cfg"), aSchedule());
  }
}

namespace {

struct EndlessInput {
  const char* name;
  const char* script;
};

const EndlessInput endlessInputs[] = {
    {"/dev/zero", "exec \"$0\" </dev/zero"},
    {"yes through a pipe", "yes >\"$1\" & exec \"$0\" <\"$1\""},
};

}  // namespace

// Input that never ends keeps the drain busy, byte after byte with a bell each; an end signal
// still ends the program, with exit code 0.
TEST(EndlessRedirectedInput, EndsOnEveryEndSignal) {
  for (const EndlessInput& input : endlessInputs) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(input.name) + ", signal " + std::to_string(signalNumber));
      ScratchFolder folder;
      writeFileBytes(folder / "tarnwick.cfg", aSchedule());
      ASSERT_EQ(mkfifo((folder / "input").c_str(), 0600), 0);
      RedirectedProgram program(timerStartedBy(folder, input.script), "");
      ASSERT_TRUE(program.waitForOutput([](const std::string& out) { return out.size() >= 10000; },
                                        "the drain's bells"));
      kill(program.pid(), signalNumber);
      ASSERT_TRUE(program.waitForExit());
      EXPECT_TRUE(program.exitStatus().exited) << program.exitStatus().text();
      EXPECT_EQ(program.exitStatus().code, 0);
      EXPECT_EQ(program.errors(), "");
    }
  }
}

namespace {

const std::string firstQuestion = "Would You Like To Change The Event Time or Abort? ";

}  // namespace

// SIGINT stands for the break key. While a prompt reads redirected input it ends the program with
// "*Break*" behind the prompt, exit code 0; while the drain reads that input it is dropped.
TEST(BreakWithRedirectedInput, EndsAtAPromptAndIsDroppedAtTheClock) {
  {
    SCOPED_TRACE("at the dialog's first prompt");
    ScratchFolder folder;  // no schedule file: the dialog opens at once
    RedirectedProgram program(timerInFolder(folder), "", true);
    ASSERT_TRUE(program.waitForOutput(
        [](const std::string& out) { return out.ends_with(firstQuestion); }, "the first prompt"));
    program.send("ab");
    kill(program.pid(), SIGINT);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_TRUE(program.exitStatus().exited) << program.exitStatus().text();
    EXPECT_EQ(program.exitStatus().code, 0);
    EXPECT_TRUE(program.output().ends_with(firstQuestion + "*Break*")) << visibleExcerpt(program.output());
  }
  {
    SCOPED_TRACE("while the drain reads");
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", aSchedule());
    RedirectedProgram program(timerInFolder(folder), "", true);
    ASSERT_TRUE(program.waitForOutput([](const std::string& out) { return out == "\a"; }, "the load's bell"));
    kill(program.pid(), SIGINT);
    program.send("x");
    ASSERT_TRUE(program.waitForOutput([](const std::string& out) { return out == "\a\a"; }, "the bell of the byte"));
    program.closeInput();
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);
    EXPECT_EQ(visibleBytes(program.output()), "\\a\\a");
  }
}
