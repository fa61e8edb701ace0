// The timer ends when it is told, also where nothing else would ever end it: standard descriptors
// closed at its start, redirected input that never ends or stays silent, a terminal that hangs up
// while SIGHUP is blocked, and the break while a prompt reads redirected input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/processWatch.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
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

// The descriptors above the standard three that the process holds without close-on-exec: those
// that every program it starts inherits.
std::vector<std::string> inheritedDescriptors(pid_t process) {
  std::vector<std::string> inherited;
  std::string folder = "/proc/" + std::to_string(process);
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/fd")) {
    std::string fd = entry.path().filename();
    if (std::stoi(fd) <= 2) continue;
    std::ifstream info(folder + "/fdinfo/" + fd);
    std::string field;
    std::string flags;
    while (info >> field >> flags && field != "flags:") {}
    if ((std::stoul(flags, nullptr, 8) & O_CLOEXEC) == 0)
      inherited.push_back(fd + " -> " + std::filesystem::read_symlink(entry.path()).string());
  }
  std::sort(inherited.begin(), inherited.end());
  return inherited;
}

}  // namespace

// A closed output gets /dev/null and nothing more: the timer passes its commands no descriptor
// beyond those that it was given itself.
TEST(ClosedStandardDescriptors, LeaveNoExtraDescriptorForCommands) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", aSchedule());
  RedirectedProgram program(timerStartedBy(folder, "exec \"$0\" >&-"), "", true);
  auto deadline = std::chrono::steady_clock::now() + generousDeadline;
  while (!blockedInPoll(program.pid()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(blockedInPoll(program.pid())) << "the wait for input";
  EXPECT_EQ(inheritedDescriptors(program.pid()), inheritedDescriptors(getpid()));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(program.pid()) + "/fd/1"),
            "/dev/null");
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

// Input that stays open with nothing in it: the timer sits in its wait for a byte, and an end
// signal that wakes the wait ends the program instead of a read that would block.
TEST(SilentRedirectedInput, EndsOnEveryEndSignal) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(signalNumber));
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", aSchedule());
    RedirectedProgram program(timerInFolder(folder), "", true);
    ASSERT_TRUE(program.waitForOutput(
        [&](const std::string& out) { return out == "\a" && blockedInPoll(program.pid()); },
        "the load's bell and the wait for input"));
    kill(program.pid(), signalNumber);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_TRUE(program.exitStatus().exited) << program.exitStatus().text();
    EXPECT_EQ(program.exitStatus().code, 0);
    EXPECT_EQ(program.errors(), "");
  }
}

namespace {

// Where the terminal hangs up, and the schedule that leads there.
struct HangUpCase {
  const char* where;
  std::string (*schedule)(const ScratchFolder&);
  bool clockAtNoon;  // the clock reads 12:00:00 at the start, so that an event at 12:00:02 runs
  void (*hangUpThere)(PtyProgram&, const ScratchFolder&);
};

std::string eventFarAway(const ScratchFolder&) { return aSchedule(); }

// A command that runs until the test lets it end: it notes its start and waits for a file.
std::string commandWaitingForGo(const ScratchFolder& folder) {
  return scheduleFileText({"12:00:02",
                           "touch " + (folder / "started") + "; while [ ! -e " + (folder / "go") +
                               " ]; do sleep 0.02; done",
                           "C:\\", "Y"});
}

void openDialog(PtyProgram& program) {
  ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
  program.send(terminalKeys::f1);
  ASSERT_TRUE(program.waitForText("Would You Like To Change The Event Time or Abort?"));
}

const HangUpCase hangUpCases[] = {
    {"at the clock", eventFarAway, false,
     [](PtyProgram& program, const ScratchFolder&) {
       ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
       program.hangUp();
     }},
    {"at a prompt", eventFarAway, false,
     [](PtyProgram& program, const ScratchFolder&) {
       openDialog(program);
       program.hangUp();
     }},
    {"at the key prompt after the break", eventFarAway, false,
     [](PtyProgram& program, const ScratchFolder&) {
       openDialog(program);
       program.send(terminalKeys::ctrlC);
       ASSERT_TRUE(program.waitForText("Hit any key to return to system"));
       program.hangUp();
     }},
    {"while a command runs", commandWaitingForGo, true,
     [](PtyProgram& program, const ScratchFolder& folder) {
       ASSERT_TRUE(program.waitFor([&] { return std::filesystem::exists(folder / "started"); },
                                   "the command's start"));
       program.hangUp();
       writeFileBytes(folder / "go", "");
     }},
};

}  // namespace

// With SIGHUP blocked, as a parent can leave it, the hang-up itself tells: reads report it, writes
// fail. The program ends as its normal end does.
TEST(DeadTerminal, EndsTheProgramAlsoWithSighupBlocked) {
  for (const HangUpCase& c : hangUpCases) {
    SCOPED_TRACE(c.where);
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", c.schedule(folder));
    ProgramSetup setup = timerInFolder(folder);
    if (c.clockAtNoon) addEnvironment(setup, shiftedClock(offsetToTimeOfDay(12, 0, 0)));
    setup.blockedSignals = {SIGHUP};
    PtyProgram program(setup);
    c.hangUpThere(program, folder);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_TRUE(program.exitStatus().exited) << program.exitStatus().text();
    EXPECT_EQ(program.exitStatus().code, 0);
    EXPECT_EQ(readFileBytes(folder / "tarnwick.cfg"), c.schedule(folder));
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
    EXPECT_TRUE(program.output().ends_with(firstQuestion + "*Break*"))
        << visibleExcerpt(program.output());
  }
  {
    SCOPED_TRACE("while the drain reads");
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", aSchedule());
    RedirectedProgram program(timerInFolder(folder), "", true);
    ASSERT_TRUE(program.waitForOutput([](const std::string& out) { return out == "\a"; },
                                      "the load's bell"));
    kill(program.pid(), SIGINT);
    program.send("x");
    ASSERT_TRUE(program.waitForOutput([](const std::string& out) { return out == "\a\a"; },
                                      "the bell of the byte"));
    program.closeInput();
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0);
    EXPECT_EQ(visibleBytes(program.output()), "\\a\\a");
  }
}
