// The window title (TARNWICK_TITLE=1) from the real timer: the event and the time left, set once
// for each clock text, and the terminal's own title given back whenever the timer lets the
// terminal go: to the command, at a stop, at a fatal report and at the end; types without the
// title stack get no byte of it, in a pseudo-terminal read by libvterm and in tmux and GNU screen.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/eventRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/shellJob.hpp"
#include "support/timerRun.hpp"
#include "support/tmuxSession.hpp"

namespace {

// The title that a shell set before the timer started.
const std::string shellTitle = "the shell's title";
const std::string setByTheShell = "\033]2;" + shellTitle + "\033\\";

const Environment titleOn = {{"TARNWICK_TITLE", "1"}};

// Every title that the output set (OSC 2), in order.
std::vector<std::string> titlesSet(const std::string& output) {
  std::vector<std::string> titles;
  const std::string start = "\033]2;";
  for (std::size_t at = output.find(start); at != std::string::npos;
       at = output.find(start, at + 1)) {
    std::size_t text = at + start.size();
    titles.push_back(output.substr(text, output.find('\033', text) - text));
  }
  return titles;
}

std::size_t countOf(const std::string& output, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = output.find(part); at != std::string::npos; at = output.find(part, at + 1))
    ++count;
  return count;
}

bool titleBegins(const PtyProgram& program, const std::string& start) {
  return program.title().rfind(start, 0) == 0;
}

// The shell's own title, and nothing left on the terminal's title stack.
::testing::AssertionResult titleGivenBack(const PtyProgram& program) {
  if (program.title() == shellTitle && program.titleStackDepth() == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "title \"" << program.title() << "\", "
                                       << program.titleStackDepth() << " saved on the stack";
}

// Holds until the test creates the file "go" in the command's directory.
const std::string waitingCommand = "echo RUNNING; while [ ! -e go ]; do sleep 0.05; done";

}  // namespace

// The title counts down with the clock text, once per text though many places show each one;
// the command runs under the shell's title, the timer saves it and sets its own again after the
// command, and gives it back at the end.
TEST(WindowTitle, CountsDownWithTheClockAndGivesTheTitleBackAroundTheCommandAndAtTheEnd) {
  EventRun run(waitingCommand, "y");
  PtyProgram program(run.timer(titleOn), 25, 80, setByTheShell);
  ASSERT_TRUE(program.waitFor([&] { return titleBegins(program, "Tarnwick 12:00:00 in 0:59:5"); },
                              "the time left in the title"));
  EXPECT_EQ(program.titleStackDepth(), 1u);
  std::string first = program.title();
  ASSERT_TRUE(program.waitFor(
      [&] {
        std::vector<std::string> titles = titlesSet(program.output());
        return titles.size() >= 3 && titles.back() != first;
      },
      "two more titles"));
  std::vector<std::string> titles = titlesSet(program.output());
  for (std::size_t at = 1; at < titles.size(); ++at) {
    SCOPED_TRACE(titles[at]);
    EXPECT_NE(titles[at], titles[at - 1]) << "set again without a change";
  }
  // The command is too long for the title, and left out whole.
  EXPECT_TRUE(titles.front() == "Tarnwick 12:00:00 in 1:00:00" ||
              titles.front() == "Tarnwick 12:00:00 in 0:59:59")
      << titles.front();
  EXPECT_GT(countOf(program.output(), "Current time"), 3 * titles.size())
      << "the clock moved far more often than the title";

  run.stepToTheEvent();
  ASSERT_TRUE(program.waitForText("RUNNING"));
  EXPECT_TRUE(titleGivenBack(program)) << "during the command";
  writeFileBytes(run.folder / "go", "");
  ASSERT_TRUE(program.waitFor([&] { return titleBegins(program, "Tarnwick 12:00:00 in 23:59:5"); },
                              "the title for tomorrow's event"));
  EXPECT_EQ(program.titleStackDepth(), 1u) << "saved once again";

  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_TRUE(titleGivenBack(program)) << "at the end";
}

// Stopped, the timer gives the shell its title back with the terminal; continued, it saves the
// shell's title again and shows its own.
TEST(WindowTitle, AStopGivesTheTitleBackAndTheContinueSetsItAgain) {
  EventRun run("echo hi");
  ShellJob job(run.timer(titleOn), setByTheShell);
  PtyProgram& program = job.program;
  ASSERT_TRUE(job.findTimer());
  ASSERT_TRUE(program.waitFor([&] { return titleBegins(program, "Tarnwick 12:00:00 in "); },
                              "the time left in the title"));
  kill(-job.timer, SIGTSTP);
  ASSERT_TRUE(program.waitFor([&] { return isStopped(job.timer); }, "the stop"));
  ASSERT_TRUE(program.waitForText("Stopped"));
  EXPECT_TRUE(titleGivenBack(program)) << "while stopped";

  program.send("typed at the shell\r");  // the shell's fg
  ASSERT_TRUE(program.waitFor([&] { return titleBegins(program, "Tarnwick 12:00:00 in "); },
                              "the title again"));
  EXPECT_EQ(program.titleStackDepth(), 1u);
  kill(job.timer, SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_TRUE(titleGivenBack(program)) << "at the end";
}

// An end signal and a crash give the title back as the terminal is given back.
TEST(WindowTitle, AnEndSignalAndACrashGiveTheTitleBack) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGSEGV}) {
    SCOPED_TRACE("signal " + std::to_string(signalNumber));
    EventRun run("echo hi");
    PtyProgram program(run.timer(titleOn), 25, 80, setByTheShell);
    ASSERT_TRUE(program.waitFor([&] { return titleBegins(program, "Tarnwick 12:00:00 in "); },
                                "the time left in the title"));
    program.sendSignal(signalNumber);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_TRUE(titleGivenBack(program));
  }
}

// A launch that fails on its directory ends with the fatal report: the title is the shell's
// before the report stands on the screen.
TEST(WindowTitle, TheFatalReportStandsUnderTheShellsTitle) {
  EventRun run("echo hi");
  writeFileBytes(run.folder / "tarnwick.cfg",
                 scheduleFileText({"12:00:00", "echo hi", "C:\\NOWHERE", "n"}));
  PtyProgram program(run.timer(titleOn), 25, 80, setByTheShell);
  ASSERT_TRUE(program.waitFor([&] { return titleBegins(program, "Tarnwick 12:00:00 in "); },
                              "the time left in the title"));
  run.stepToTheEvent();
  ASSERT_TRUE(program.waitForText("Path not found"));
  EXPECT_TRUE(titleGivenBack(program));
  answerKeyPrompt(program);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 1);
  EXPECT_TRUE(titleGivenBack(program));
}

// Without the setting, and on a type that lacks the title or its stack (a VT100, the Linux
// console, GNU screen), not one byte of a title or of its stack goes out.
TEST(WindowTitle, NoByteOfItWithoutTheSettingOrOnATypeWithoutTheTitleStack) {
  const struct {
    const char* what;
    Environment more;
  } cases[] = {
      {"xterm without the setting", {}},
      {"vt100", {{"TERM", "vt100"}, {"TARNWICK_TITLE", "1"}}},
      {"the Linux console", {{"TERM", "linux"}, {"TARNWICK_TITLE", "1"}}},
      {"GNU screen", {{"TERM", "screen"}, {"STY", "1.pts-1.host"}, {"TARNWICK_TITLE", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventRun run("echo hi");
    PtyProgram program(run.timer(c.more), 25, 80, setByTheShell);
    ASSERT_TRUE(program.waitForText("Current time 11:00:02")) << "a change of the clock text";
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    const std::string& output = program.output();
    EXPECT_EQ(output.find("\033]"), std::string::npos) << visibleExcerpt(output);
    EXPECT_EQ(countOf(output, "\033[22;") + countOf(output, "\033[23;"), 0u);
    EXPECT_TRUE(titleGivenBack(program));
  }
}

// tmux keeps a title and a title stack for each pane: the pane shows the timer's title while it
// runs and its own again after the end.
TEST(WindowTitle, InTmuxThePaneTitleIsGivenBackAtTheEnd) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  EventRun run("echo hi");
  // The pane's shell sets a title of its own first; the pane outlives the timer.
  TmuxSession session("printf '\\033]2;%s\\033\\\\' 'the pane title'; (" +
                          shellLineOf(run.timer(titleOn)) + "); exec sleep 600",
                      run.folder.path);
  ASSERT_TRUE(session.waitForText("Current time 11:00:0"));
  ASSERT_TRUE(session.waitFor(
      [&](const std::vector<std::string>&) {
        return session.paneFormat("#{pane_title}").rfind("Tarnwick 12:00:00 in 0:59:", 0) == 0;
      },
      "the timer's title on the pane"));
  run.stepToTheEvent();
  ASSERT_TRUE(session.waitFor(
      [&](const std::vector<std::string>&) {
        return session.paneFormat("#{pane_title}") == "the pane title";
      },
      "the pane's own title again"));
}
