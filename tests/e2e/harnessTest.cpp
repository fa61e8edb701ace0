// The test harness itself, driven with the shell and small standard tools.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/terminalSettings.hpp"

using namespace std::chrono_literals;

namespace {

// The script travels as one argument after -c, so it may hold pipes, quotes and redirections.
// Environment additions and working folder stay empty, and a test that needs them fills them in
// afterwards.
ProgramSetup shell(const std::string& script) { return {"/bin/sh", {"-c", script}, {}, {}}; }

// A process that has gone: no longer there, or a zombie waiting for its new parent.
bool processGone(pid_t pid) {
  // The kernel writes this line as "pid (name) state ...". In "123 (sleep) Z 1" the closing
  // parenthesis is at index 10 and the state letter at 12.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The search runs from the end because the program's name may itself contain spaces and
  // parentheses.
  auto close = line.rfind(')');
  // A process that vanishes between the open and the read leaves an empty line, which counts as
  // not gone; goneWithin then looks again.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Looks once before it checks the time, so a process already gone passes even with a zero
// deadline. The steady clock keeps the wait independent of changes to the system time.
bool goneWithin(pid_t pid, std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!processGone(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    // Waiting for the kernel and init to finish a kill; nothing of ours can signal it.
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

TEST(PtyHarness, OutputLandsOnTheEmulatedScreen) {
  // The octal bytes are UTF-8 for U+2500, one column wide, and U+4F60, two columns wide. They are
  // escaped twice so that the shell's printf, not the C++ compiler, produces them.
  PtyProgram program(shell("printf 'hello\\n  \\342\\224\\200 wide \\344\\275\\240|\\n'; exit 3"));
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 3);
  EXPECT_EQ(program.rowText(1), "hello");
  EXPECT_EQ(program.rowText(2), "  \u2500 wide \u4f60|");
  EXPECT_EQ(program.glyph(2, 3), "\u2500");
  EXPECT_EQ(program.glyph(2, 4), " ");
  // With false the blanks at the end of the row are kept: 5 letters and 75 spaces make the full 80
  // columns.
  EXPECT_EQ(program.rowText(1, false), "hello" + std::string(75, ' '));
  EXPECT_EQ(program.rowText(3), "");
  // The terminal turns a line feed into CR LF, as a real one does.
  EXPECT_EQ(program.cursor().row, 3);
  EXPECT_EQ(program.cursor().column, 1);
  EXPECT_EQ(program.output().substr(0, 7), "hello\r\n");
  EXPECT_EQ(program.bytesReceived(), program.output().size());
}

// The program moves the cursor to row 3, column 7 and asks for its position. The answer, ESC [ 3 ;
// 7 R, is exactly the six bytes that dd reads. It holds no line feed, so canonical mode must be
// off or the reads would not return, and echo is off to keep the raw answer from the screen.
TEST(PtyHarness, CursorPositionRequestIsAnswered) {
  // The shell asks where the cursor stands and prints the answer with ESC spelled as "E".
  PtyProgram program(shell(
      "stty -icanon -echo min 1 time 0; printf '\\033[3;7H\\033[6n';"
      "answer=$(dd bs=1 count=6 2>/dev/null | tr '\\033' E); stty sane; echo \"got $answer\""));
  ASSERT_TRUE(program.waitForText("got E[3;7R"));
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
}

TEST(PtyHarness, BellsCursorAndSizeAreTracked) {
  // The read between the two size reports holds the program until the test has resized the
  // terminal and sent a line.
  PtyProgram program(shell("printf '\\a\\a\\033[?25l\\033[4 q'; stty size; read line; stty size"));
  ASSERT_TRUE(program.waitForText("25 80"));
  EXPECT_EQ(program.bells(), 2);
  EXPECT_FALSE(program.cursor().visible);
  EXPECT_EQ(program.cursor().shape, 2);  // underline
  program.resize(30, 100);
  EXPECT_EQ(program.rows(), 30);
  program.send("\n");
  ASSERT_TRUE(program.waitForText("30 100"));
  ASSERT_TRUE(program.waitForExit());
}

TEST(PtyHarness, SignalsReachTheProgram) {
  // With exec the sleep takes over the shell's process, so the signal reaches it directly and its
  // death is the status that the harness collects.
  PtyProgram program(shell("echo ready; exec sleep 1000"));
  ASSERT_TRUE(program.waitForText("ready"));
  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_FALSE(program.exitStatus().exited);
  EXPECT_EQ(program.exitStatus().signal, SIGTERM);
}

// Each of the three failures needs its own evidence: a timeout shows the numbered screen rows, a
// program that ended early gives its exit code, and a missed exit kills the program, which the
// SIGKILL status proves.
TEST(PtyHarness, FailedWaitsShowTheScreen) {
  PtyProgram program(shell("echo visible text; exec sleep 1000"));
  ASSERT_TRUE(program.waitForText("visible text"));
  auto missed = program.waitForText("never shown", 100ms);
  EXPECT_FALSE(missed);
  EXPECT_NE(std::string(missed.message()).find(" 1|visible text"), std::string::npos);

  PtyProgram quitter(shell("echo bye"));
  auto ended = quitter.waitForText("never shown");
  EXPECT_FALSE(ended);
  EXPECT_NE(std::string(ended.message()).find("ended (exit code 0)"), std::string::npos);

  PtyProgram stuck(shell("exec sleep 1000"));
  EXPECT_FALSE(stuck.waitForExit(100ms));
  EXPECT_EQ(stuck.exitStatus().signal, SIGKILL);
}

TEST(PtyHarness, EveryProcessIsKilledOnTeardown) {
  pid_t child = 0;
  pid_t grandchild = 0;
  {
    // Hanging up the terminal would not end them: both ignore SIGHUP.
    PtyProgram program(shell("trap '' HUP; sleep 1000 & echo \"started $!\"; wait"));
    ASSERT_TRUE(program.waitForText("started "));
    child = program.pid();
    // The number starts after the eight characters of "started ".
    grandchild = std::stoi(program.rowText(1).substr(8));
    EXPECT_FALSE(processGone(grandchild));
  }
  // The test's own child is reaped, not left as a zombie.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(child)));
  // The grandchild is not the test's to reap, so a zombie is accepted here and some time is
  // allowed, unlike for the child above.
  EXPECT_TRUE(goneWithin(grandchild, generousDeadline));
}

TEST(PtyHarness, SettingsComparisonNoticesWhatIsLeftBehind) {
  struct Case {
    const char* script;
    bool same;
  };
  // Turning echo off and on again must compare as equal, since only the final state counts. Both
  // failing scripts change local flags, so the message has to name c_lflag.
  for (Case check : {Case{"true", true}, Case{"stty -echo; stty echo", true},
                     Case{"stty -echo", false}, Case{"stty raw", false}}) {
    PtyProgram program(shell(check.script));
    ASSERT_TRUE(program.waitForExit());
    auto result = sameSettings(program.settingsBeforeStart(), program.currentSettings());
    EXPECT_EQ(static_cast<bool>(result), check.same) << check.script << "\n" << result.message();
    if (!check.same) {
      EXPECT_NE(std::string(result.message()).find("c_lflag"), std::string::npos);
    }
  }
}

TEST(PtyHarness, ProgramsThatCannotStartAreReported) {
  // The failure has to surface in the constructor, for a missing program as well as for a missing
  // working folder; otherwise a test would go on with nothing running.
  EXPECT_THROW(PtyProgram({"/nonexistent/program", {}, {}, {}}), std::runtime_error);
  EXPECT_THROW(RedirectedProgram({"/bin/sh", {}, {}, "/nonexistent/folder"}, ""),
               std::runtime_error);
}

TEST(RedirectedHarness, InputOutputErrorsAndExitCode) {
  // The control byte and the byte that is not valid UTF-8 must come through unchanged, and the
  // line feed gains no CR as it does on a terminal.
  auto result = runRedirected(shell("cat; echo oops >&2; exit 3"), "abc\n\x01\xff");
  EXPECT_EQ(result.status.code, 3);
  EXPECT_EQ(result.output, "abc\n\x01\xff");
  EXPECT_EQ(result.errors, "oops\n");
}

TEST(RedirectedHarness, RunsWithoutControllingTerminal) {
  // Opening /dev/tty fails without a controlling terminal. The subshell is needed because a failed
  // redirection on exec ends the shell that runs it.
  auto result = runRedirected(
      shell("if (exec 3</dev/tty) 2>/dev/null; then echo terminal; else echo none; fi"), "");
  EXPECT_EQ(result.output, "none\n");
}

TEST(RedirectedHarness, InputCanStayOpenUntilTheTestClosesIt) {
  RedirectedProgram program(
      shell("read a; echo \"got $a\"; read b; echo \"got $b\"; cat; echo end"), "one\n", true);
  ASSERT_TRUE(program.waitForOutput([](const std::string& out) { return out == "got one\n"; },
                                    "the first line"));
  // The second read takes "two" and leaves "three" for cat, which ends only at closeInput. As
  // "three" has no line feed, "end" follows it directly.
  program.send("two\nthree");
  ASSERT_TRUE(program.waitForOutput(
      [](const std::string& out) { return out.find("got two") != std::string::npos; },
      "the second line"));
  EXPECT_FALSE(program.hasEnded());
  program.closeInput();
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.output(), "got one\ngot two\nthreeend\n");
}

TEST(RedirectedHarness, ATimedOutProgramIsKilled) {
  RedirectedProgram program(shell("echo partial; exec sleep 1000"), "");
  auto result = program.waitForExit(200ms);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("partial"), std::string::npos);
  EXPECT_EQ(program.exitStatus().signal, SIGKILL);
}

TEST(ProgramSetupHarness, EnvironmentWorkingDirectoryAndClock) {
  ASSERT_FALSE(fakeTimeLibrary().empty()) << "libfaketime is not installed";
  ProgramSetup setup = shell("pwd; echo \"$TARNWICK_DRIVE_C\"; date +%H:%M:%S");
  setup.workingDirectory = "/usr";
  addEnvironment(setup, {{"TARNWICK_DRIVE_C", "first"}});
  // The same name is added twice, and the later value must win.
  addEnvironment(setup, {{"TARNWICK_DRIVE_C", "/usr"}});
  addEnvironment(setup, shiftedClock(offsetToTimeOfDay(13, 30, 0)));
  auto result = runRedirected(setup, "");
  EXPECT_EQ(result.status.code, 0) << result.errors;
  // The 17 characters are two "/usr" lines of 5 and "13:30:0" of 7. The last digit of the seconds
  // is left out, so the start may take some seconds.
  EXPECT_EQ(result.output.substr(0, 17), "/usr\n/usr\n13:30:0") << visibleBytes(result.output);
}
