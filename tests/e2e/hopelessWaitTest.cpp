// The harness gives up a wait as soon as the program sits waiting for input that only the test
// could give, instead of waiting out the deadline; a program that is busy or waits for a time is
// given the whole deadline.
#include <gtest/gtest.h>

#include <string>

#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"

using namespace std::chrono_literals;

namespace {

// The script is passed to sh -c as one argument, so each case can set up its processes in a line
// of shell.
ProgramSetup shell(const std::string& script) { return {"/bin/sh", {"-c", script}, {}, {}}; }

bool says(const ::testing::AssertionResult& result, const std::string& text) {
  return std::string(result.message()).find(text) != std::string::npos;
}

}  // namespace

TEST(HopelessWaits, AProgramWaitingForInputEndsTheWaitEarly) {
  struct Case {
    const char* title;
    std::string script;
  };
  // The process that reads differs by case: the shell itself, a child the shell waits for, or the
  // first cat, whose silence in turn keeps the second waiting on the pipe.
  const Case cases[] = {
      {"a read", "echo ready; read line"},
      {"a read in a child that the program waits for", "echo ready; sh -c 'read line'; echo after"},
      {"a pipeline whose every member waits", "echo ready; cat | cat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    PtyProgram program(shell(c.script));
    ASSERT_TRUE(program.waitForText("ready"));
    auto missed = program.waitForText("never shown");
    EXPECT_FALSE(missed);
    EXPECT_TRUE(says(missed, "waits for input, so the text \"never shown\" will not come"))
        << missed.message();
    // The failure message numbers the screen's rows, so "ready" shows up as row 1.
    EXPECT_TRUE(says(missed, " 1|ready")) << "the screen is shown";
    EXPECT_TRUE(program.waitUntilWaitingForInput());

    auto stuck = program.waitForExit();
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(says(stuck, "waits for input, so its end will not come")) << stuck.message();
    // The failed waitForExit leaves the program killed, so it has to be the last wait in the loop
    // body.
    EXPECT_EQ(program.exitStatus().signal, SIGKILL);
  }
}

TEST(HopelessWaits, AProgramThatSleepsOrComputesGetsTheWholeDeadline) {
  struct Case {
    const char* title;
    std::string script;
  };
  // In the second case cat does wait for input, but from a pipe whose writer is only sleeping, so
  // the wait is not hopeless.
  const Case cases[] = {
      {"a sleep", "echo ready; exec sleep 1000"},
      {"a reader fed by a sleeping writer", "echo ready; sleep 1000 | cat"},
      {"a busy loop", "echo ready; while :; do :; done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    PtyProgram program(shell(c.script));
    ASSERT_TRUE(program.waitForText("ready"));
    // Each case uses up its whole deadline, so a short one is passed: three cases take about 4.5
    // seconds.
    auto missed = program.waitForText("never shown", 1500ms);
    EXPECT_FALSE(missed);
    EXPECT_TRUE(says(missed, "timed out waiting for the text")) << missed.message();
  }
}

TEST(HopelessWaits, OutputThatComesLateIsWaitedFor) {
  // After "go", cat waits on the pipe for 1.5 seconds while the subshell sleeps, which must not
  // count as waiting for the test. The last read keeps the script alive after "late" is printed.
  PtyProgram program(shell("read line; (sleep 1.5; echo late) | cat; read line"));
  program.send("go\n");
  EXPECT_TRUE(program.waitForText("late"));
}

TEST(HopelessWaits, ABusyProgramIsNoProgramWaitingForInput) {
  PtyProgram program(shell("echo ready; while :; do :; done"));
  ASSERT_TRUE(program.waitForText("ready"));
  auto busy = program.waitUntilWaitingForInput();
  EXPECT_FALSE(busy);
  EXPECT_TRUE(says(busy, "keeps a processor busy instead of waiting for input")) << busy.message();
}

TEST(HopelessWaits, RedirectedInputThatStaysOpenEndsTheWaitEarly) {
  // The input holds one line and stays open, so the second read blocks; at end of input it would
  // return and the script would run to its end.
  RedirectedProgram program(shell("read a; echo \"got $a\"; read b; echo \"got $b\""), "one\n",
                            true);
  auto missed = program.waitForOutput(
      [](const std::string& out) { return out.find("got two") != std::string::npos; },
      "the second line");
  EXPECT_FALSE(missed);
  EXPECT_TRUE(says(missed, "waits for input, so the second line will not come"))
      << missed.message();
  EXPECT_TRUE(says(missed, "got one")) << "the output is shown";

  // A missed waitForOutput leaves the program running, so the same one can still take its second
  // line and exit with 0.
  program.send("two\n");
  EXPECT_TRUE(program.waitForOutput(
      [](const std::string& out) { return out.find("got two") != std::string::npos; },
      "the second line"));
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);

  // cat ends only at end of input, which never comes while its empty input stays open.
  RedirectedProgram reader(shell("cat"), "", true);
  auto stuck = reader.waitForExit();
  EXPECT_FALSE(stuck);
  EXPECT_TRUE(says(stuck, "waits for input, so its end will not come")) << stuck.message();
}
