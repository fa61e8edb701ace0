// The timer in a real terminal client: started from an interactive shell in tmux, as a user
// starts it, and ended; the shell then finds its terminal as it left it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "support/clockScreen.hpp"
#include "support/processWatch.hpp"
#include "support/scratchFolder.hpp"
#include "support/spawnProcess.hpp"
#include "support/timerRun.hpp"
#include "support/tmuxSession.hpp"

namespace {

const std::string eventTime = "12:00:00";
const std::string shellPrompt = "tarnwick-test$ ";

// bash without its start files, in a scratch folder that holds a schedule and is drive C:. (tmux
// keeps PS1 out of a pane's environment: the pane's command sets it.)
struct ShellInTmux {
  ShellInTmux() {
    writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({eventTime, "echo hi", "C:\\", "Y"}));
    Environment environment = timerInFolder(folder).environment;
    environment.emplace_back("HISTFILE", "/dev/null");
    session.emplace("PS1='" + shellPrompt + "' exec bash --norc --noprofile", folder.path,
                    environment);
  }

  // Types a command line and waits for the row that only its output begins. The shell writes
  // over what the timer left on the screen without erasing it, so the rest of the row may still
  // hold the timer's characters.
  ::testing::AssertionResult run(const std::string& command, const std::string& outputRow) {
    session->type(command);
    session->sendKeys({"Enter"});
    return session->waitFor(
        [&](const std::vector<std::string>& rows) {
          for (const std::string& row : rows) {
            if (row.rfind(outputRow, 0) == 0) return true;
          }
          return false;
        },
        "the output of " + command);
  }

  // The timer that runs in the pane's shell.
  pid_t timerPid() const {
    for (pid_t process : processTree(session->panePid())) {
      if (readFileBytes("/proc/" + std::to_string(process) + "/comm") == "tarnwick\n")
        return process;
    }
    return -1;
  }

  // Sends the signal to the timer when the pane runs one: never to -1, which as root would reach
  // every process of the machine.
  ::testing::AssertionResult signalTimer(int number) const {
    pid_t timer = timerPid();
    if (timer <= 0) return ::testing::AssertionFailure() << "no timer in the pane";
    kill(timer, number);
    return ::testing::AssertionSuccess();
  }

  ScratchFolder folder;
  std::optional<TmuxSession> session;
};

bool hasRow(const std::vector<std::string>& rows, const std::string& wanted) {
  for (const std::string& row : rows) {
    if (row == wanted) return true;
  }
  return false;
}

}  // namespace

TEST(TerminalClient, InTmuxTheTimerShowsItsClockAndEveryEndGivesTheShellItsTerminalBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* end;
    std::function<void(ShellInTmux&)> endTimer;
  } ends[] = {
      {"the abort in the dialog",
       [](ShellInTmux& shell) {
         shell.session->sendKeys({"F1"});
         ASSERT_TRUE(
             shell.session->waitForText("Would You Like To Change The Event Time or Abort?"));
         shell.session->sendKeys({"Enter"});
         ASSERT_TRUE(shell.session->waitForText("Would You Like To Abort Now?"));
         shell.session->type("y");
         shell.session->sendKeys({"Enter"});
       }},
      {"SIGTERM", [](ShellInTmux& shell) { ASSERT_TRUE(shell.signalTimer(SIGTERM)); }},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.end);
    ShellInTmux shell;
    TmuxSession& session = *shell.session;
    ASSERT_TRUE(shell.run("stty -g >before.stty; echo settings-noted", "settings-noted"));
    session.type(TARNWICK_BINARY);
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitFor(
        [](const std::vector<std::string>& rows) {
          return clockOnRows(rows, eventTime).has_value();
        },
        "the roving clock alone on the pane"));
    end.endTimer(shell);
    ASSERT_TRUE(shell.run("echo status=$?", "status=0"));
    ASSERT_TRUE(
        shell.run("stty -g | cmp -s - before.stty && echo same-settings || echo changed-settings",
                  "same-settings"))
        << "changed: " << hasRow(session.rows(), "changed-settings");
    // Visible, the full scroll region, the shell's prompt back on the row below its output.
    EXPECT_EQ(session.paneFormat("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"),
              "1 0 24");
    std::vector<std::string> rows = session.rows();
    int cursorRow = std::stoi(session.paneFormat("#{cursor_y}"));
    ASSERT_LT(cursorRow, static_cast<int>(rows.size()));
    EXPECT_EQ(rows[cursorRow] + " ", shellPrompt);
  }
}

namespace {

// How the timer comes to be stopped: started in the foreground and stopped by SIGTSTP, or started
// as a background job, which stops as it takes its terminal, also while the shell's line editor
// holds the terminal at its prompt (its own settings, without echo).
enum class Stop { bySigtstp, inTheBackground, inTheBackgroundAtThePrompt };

const char* titleOf(Stop stop) {
  switch (stop) {
    case Stop::bySigtstp: return "stopped by SIGTSTP";
    case Stop::inTheBackground: return "started in the background";
    case Stop::inTheBackgroundAtThePrompt: return "started in the background at the prompt";
  }
  return "";
}

// A line for the job that reads it from the fifo: it can be written once the job has the fifo
// open.
bool writeToFifo(const std::string& fifo, const std::string& line) {
  int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = writeAll(fd, line) == 0;
  close(fd);
  return written;
}

// The timer started from the pane's shell, then stopped.
::testing::AssertionResult startStopped(ShellInTmux& shell, Stop stop) {
  TmuxSession& session = *shell.session;
  if (stop == Stop::inTheBackgroundAtThePrompt) {
    // The job waits on a fifo, and starts the timer once the shell shows its next prompt.
    std::string fifo = shell.folder / "go";
    if (mkfifo(fifo.c_str(), 0600) != 0) return ::testing::AssertionFailure() << "mkfifo";
    session.type("(read -r go < go; exec " + std::string(TARNWICK_BINARY) + ") &");
    session.sendKeys({"Enter"});
    ::testing::AssertionResult prompt = session.waitFor(
        [](const std::vector<std::string>& rows) {
          for (std::size_t row = 0; row + 1 < rows.size(); ++row) {
            if (rows[row].rfind("[1] ", 0) == 0 && rows[row + 1] + " " == shellPrompt) return true;
          }
          return false;
        },
        "the prompt after the job's number");
    if (!prompt) return prompt;
    bool started = false;
    ::testing::AssertionResult released = session.waitFor(
        [&](const std::vector<std::string>&) {
          return started || (started = writeToFifo(fifo, "go\n"));
        },
        "the job reading its fifo");
    if (!released) return released;
  } else {
    session.type(std::string(TARNWICK_BINARY) + (stop == Stop::inTheBackground ? " &" : ""));
    session.sendKeys({"Enter"});
  }
  if (stop == Stop::bySigtstp) {
    ::testing::AssertionResult clock = session.waitFor(
        [](const std::vector<std::string>& rows) {
          return clockOnRows(rows, eventTime).has_value();
        },
        "the roving clock");
    if (!clock) return clock;
    ::testing::AssertionResult sent = shell.signalTimer(SIGTSTP);
    if (!sent) return sent;
  }
  // The shell tells of a background job's stop only at its next prompt.
  return session.waitFor(
      [&](const std::vector<std::string>&) {
        pid_t timer = shell.timerPid();
        return timer > 0 && isStopped(timer);
      },
      "the timer stopped");
}

bool everyRowWithin(const std::vector<std::string>& rows, std::size_t columns) {
  for (const std::string& row : rows) {
    if (row.size() > columns) return false;
  }
  return true;
}

}  // namespace

// The shell's `kill %1` sends SIGTERM and SIGCONT to the stopped job: the timer ends from the
// background and gives the shell back its terminal as the shell had it, with no second stop.
TEST(TerminalClient, InTmuxAStoppedTimerEndsByTheShellsKill) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  for (Stop stop : {Stop::bySigtstp, Stop::inTheBackground, Stop::inTheBackgroundAtThePrompt}) {
    SCOPED_TRACE(titleOf(stop));
    ShellInTmux shell;
    TmuxSession& session = *shell.session;
    ASSERT_TRUE(shell.run("stty -g >before.stty; echo settings-noted", "settings-noted"));
    ASSERT_TRUE(startStopped(shell, stop));
    // The shell's `wait` returns at once for a job that it still takes for stopped; this loop
    // lasts until the timer has gone, so that the timer ends while the shell runs a command line.
    ASSERT_TRUE(shell.run("kill %1; while kill -0 $! 2>/dev/null; do sleep 0.01; done; echo killed",
                          "killed"));
    ASSERT_TRUE(shell.run("jobs; echo jobs-listed", "jobs-listed"));
    EXPECT_EQ(shell.timerPid(), -1) << session.paneText();
    for (const std::string& row : session.rows())
      EXPECT_EQ(row.find("Stopped (tty output)"), std::string::npos) << session.paneText();
    ASSERT_TRUE(
        shell.run("stty -g | cmp -s - before.stty && echo same-settings || echo changed-settings",
                  "same-settings"));
    EXPECT_EQ(session.paneFormat("#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}"),
              "1 0 24");
  }
}

// A client that reflows its rows: shrunk at a prompt, the pane wraps the dialog's long rows; grown
// again, it would join them, and pieces of the dialog would stand right of column 80 for good. The
// erase before each repaint leaves nothing there, at the prompt and at the clock after it.
TEST(TerminalClient, InTmuxAShrinkAndGrowAtAPromptLeavesNothingRightOfTheScreen) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ShellInTmux shell;
  TmuxSession& session = *shell.session;
  session.type(TARNWICK_BINARY);
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText("Press F1 To Change Or Abort"));
  session.sendKeys({"F1"});
  const std::string question = "Would You Like To Change The Event Time or Abort?";
  ASSERT_TRUE(session.waitForText(question));

  session.resize(60, 20);
  // Drawn again for 60 columns: the long row cut at the pane's edge, not wrapped onto the next.
  const std::string longRow = "This Is A Scheduled Event Timer. You Must Enter The Time That You";
  ASSERT_TRUE(session.waitFor(
      [&](const std::vector<std::string>& rows) {
        for (std::size_t row = 0; row + 1 < rows.size(); ++row) {
          if (rows[row] == longRow.substr(0, 60))
            return rows[row + 1].rfind("Want The Event", 0) == 0;
        }
        return false;
      },
      "the dialog drawn for 60 columns"));
  session.resize(120, 40);
  ASSERT_TRUE(session.waitFor(
      [&](const std::vector<std::string>& rows) {
        return rows.size() == 40 && hasRow(rows, longRow) && hasRow(rows, question);
      },
      "the dialog drawn for 120 columns"));
  EXPECT_TRUE(everyRowWithin(session.rows(), 80)) << session.paneText();

  session.type("n");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitFor(
      [](const std::vector<std::string>& rows) { return clockOnRows(rows, eventTime).has_value(); },
      "the roving clock"));
  EXPECT_TRUE(everyRowWithin(session.rows(), 80)) << session.paneText();
  EXPECT_TRUE(shell.signalTimer(SIGTERM));
}

namespace {

// The variables of a clock that reads hours:minutes:seconds now, as a prefix for a command line
// that the pane's shell runs.
std::string clockPrefix(int hours, int minutes, int seconds) {
  std::string prefix;
  for (const auto& [name, value] : shiftedClock(offsetToTimeOfDay(hours, minutes, seconds)))
    prefix += name + "='" + value + "' ";
  return prefix;
}

// The timer started from the pane's shell with an event at 12:00:02 that runs the command, and
// the cycle answer; the clock reads 12:00:00 at the start.
void startWithEvent(ShellInTmux& shell, const std::string& command, const std::string& cycle) {
  writeFileBytes(shell.folder / "tarnwick.cfg",
                 scheduleFileText({"12:00:02", command, "C:\\", cycle}));
  shell.session->type(clockPrefix(12, 0, 0) + TARNWICK_BINARY);
  shell.session->sendKeys({"Enter"});
}

// Whether a process of that name runs among those of the pane.
bool paneRuns(ShellInTmux& shell, const std::string& name) {
  for (pid_t process : processTree(shell.session->panePid())) {
    if (readFileBytes("/proc/" + std::to_string(process) + "/comm") == name + "\n") return true;
  }
  return false;
}

}  // namespace

// Stopped, then ended by the shell's `kill %1` typed at its prompt: the timer ends in the
// background while the shell's line editor has the terminal, and leaves that terminal alone, so a
// typed line shows once and the arrows move the shell's cursor. Stopped by Ctrl+Z while the
// event's command has the terminal, and by SIGTSTP at the clock.
TEST(TerminalClient, InTmuxAKillAtThePromptLeavesTheShellsLineEditingAlone) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  for (bool byCtrlZ : {true, false}) {
    SCOPED_TRACE(byCtrlZ ? "Ctrl+Z during the command" : "SIGTSTP at the clock");
    ShellInTmux shell;
    TmuxSession& session = *shell.session;
    if (byCtrlZ) {
      startWithEvent(shell, "sleep 30", "Y");
      ASSERT_TRUE(session.waitFor([&](const auto&) { return paneRuns(shell, "sleep"); },
                                  "the command's start"));
      session.sendKeys({"C-z"});
      ASSERT_TRUE(session.waitFor(
          [&](const auto&) {
            pid_t timer = shell.timerPid();
            return timer > 0 && isStopped(timer);
          },
          "the timer stopped"));
    } else {
      ASSERT_TRUE(startStopped(shell, Stop::bySigtstp));
    }
    ASSERT_TRUE(session.waitForText("Stopped"));
    session.type("kill %1");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(
        session.waitFor([&](const auto&) { return shell.timerPid() == -1; }, "the timer's end"));
    // Typed after the end: "echo once", the cursor four left, "typed-" put in before "once".
    session.type("echo once");
    session.sendKeys({"Left", "Left", "Left", "Left"});
    session.type("typed-");
    ASSERT_TRUE(session.waitFor(
        [&](const std::vector<std::string>& rows) {
          return hasRow(rows, shellPrompt + "echo typed-once");
        },
        "the line typed once, edited by the shell"));
    ASSERT_TRUE(shell.run("", "typed-once"));
  }
}

// What the event's command left stays on the screen after a resize, or a stop and `fg`, that
// came while it ran: with the cycle answer N the timer ends right after it, and the command's
// output is still there above the shell's prompt.
TEST(TerminalClient, InTmuxWhatTheCommandLeftStaysAfterAResizeOrAStopMeanwhile) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  for (bool resize : {true, false}) {
    SCOPED_TRACE(resize ? "a resize during the command" : "Ctrl+Z and fg during the command");
    ShellInTmux shell;
    TmuxSession& session = *shell.session;
    startWithEvent(shell, "echo left-by-command; while [ ! -e go ]; do sleep 0.05; done", "N");
    ASSERT_TRUE(session.waitForText("left-by-command"));
    if (resize) {
      session.resize(100, 30);
    } else {
      session.sendKeys({"C-z"});
      ASSERT_TRUE(session.waitForText("Stopped"));
      session.type("fg");
      session.sendKeys({"Enter"});
      ASSERT_TRUE(session.waitFor(
          [&](const auto&) {
            pid_t timer = shell.timerPid();
            return timer > 0 && !isStopped(timer);
          },
          "the timer continued"));
    }
    writeFileBytes(shell.folder / "go", "");
    ASSERT_TRUE(
        session.waitFor([&](const auto&) { return shell.timerPid() == -1; }, "the timer's end"));
    ASSERT_TRUE(shell.run("echo ended", "ended"));
    // It stands where the timer's cursor stood when the command began, blanks before it.
    std::vector<std::string> rows = session.rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
      return row.find_first_not_of(' ') == row.find("left-by-command") &&
             row.ends_with("left-by-command");
    })) << session.paneText();
  }
}
