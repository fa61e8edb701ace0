// The timer ends when it is told, also where nothing else would ever end it: standard descriptors
// closed at its start.
#include <gtest/gtest.h>

#include <string>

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

