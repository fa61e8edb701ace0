// The timer never strands or floods its terminal: a stop gives the terminal back and the continue
// takes it again with the whole screen drawn afresh; bells and resize storms stay within the
// terminal's share of frames and bytes.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <termios.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/shellJob.hpp"
#include "support/terminalKeys.hpp"
#include "support/terminalSettings.hpp"
#include "support/timerRun.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const std::string firstQuestion = "Would You Like To Change The Event Time or Abort?";

std::string aSchedule() { return scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y"}); }

bool isRaw(const termios& settings) { return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

void openDialog(PtyProgram& program) {
  ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
  program.send(terminalKeys::f1);
  ASSERT_TRUE(program.waitForText(firstQuestion));
  ASSERT_TRUE(
      program.waitFor([&] { return program.cursor().visible; }, "the cursor at the prompt"));
}

}  // namespace

// While stopped the terminal is as it was before the start; after the shell's `fg` it is raw
// again, and the dialog stands on it again in full although the shell wrote over it meanwhile.
TEST(StopAndContinue, GiveTheTerminalBackAndTakeItAgain) {
  for (int stopSignal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE("stopped by signal " + std::to_string(stopSignal));
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", aSchedule());
    ShellJob job(timerInFolder(folder));
    PtyProgram& program = job.program;
    openDialog(program);
    ASSERT_TRUE(job.findTimer());
    ASSERT_TRUE(isRaw(program.currentSettings()));

    kill(-job.timer, stopSignal);
    ASSERT_TRUE(program.waitFor([&] { return isStopped(job.timer); }, "the stop"));
    ASSERT_TRUE(program.waitForText("Stopped"));
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
    EXPECT_TRUE(program.cursor().visible);
    EXPECT_EQ(program.cursor().shape, 1) << "the terminal's default shape";
    // The shell's screen over the dialog; the line it reads makes it continue the timer.
    program.writeToTerminal("\033[H\033[2J");
    program.send("typed at the shell\r");

    ASSERT_TRUE(
        program.waitFor([&] { return isRaw(program.currentSettings()); }, "raw mode again"));
    ASSERT_TRUE(program.waitFor(
        [&] {
          return program.rowText(1) == "                            Compliments" &&
                 program.rowText(2) == "                                Of" &&
                 program.rowText(program.cursor().row) == firstQuestion && program.cursor().visible;
        },
        "the whole dialog drawn again"));

    // Ctrl+Z is an ordinary key in raw mode: typed into the line, it shows as its symbol.
    program.send(terminalKeys::ctrlZ);
    ASSERT_TRUE(program.waitForText(firstQuestion + " \u2192"));
    kill(job.timer, SIGTERM);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus().code, 0) << "the timer's, through fg";
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
  }
}

namespace {

// A frame: a cursor position sequence, which only the timer's frames hold.
bool holdsAFrame(const std::string& bytes) {
  return bytes.find("Compliments") != std::string::npos ||
         std::regex_search(bytes, std::regex("\033\\[[0-9;]*H"));
}

// How often the process has been switched to: it changes only while the process runs.
long long contextSwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long long total = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches:") != std::string::npos)
      total += std::stoll(line.substr(line.find(':') + 1));
  }
  return total;
}

// Stops the timer with SIGTSTP at its dialog and waits until the shell has the terminal again.
void stopAtTheDialog(ShellJob& job) {
  openDialog(job.program);
  ASSERT_TRUE(job.findTimer());
  kill(-job.timer, SIGTSTP);
  ASSERT_TRUE(job.program.waitFor([&] { return isStopped(job.timer); }, "the stop"));
  ASSERT_TRUE(job.program.waitForText("Stopped"));
}

}  // namespace

// An end signal that comes while the timer is stopped is acted on when it continues, in the
// background as the shell's `kill %1` does it: the terminal is the shell's by then, so the end
// writes nothing to it and changes none of its settings; the stop gave it back already.
TEST(StopAndContinue, AnEndSignalWhileStoppedEndsTheTimerWhenItContinues) {
  for (int endSignal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE("ended by signal " + std::to_string(endSignal));
    ScratchFolder folder;
    writeFileBytes(folder / "tarnwick.cfg", aSchedule());
    ShellJob job(timerInFolder(folder));
    PtyProgram& program = job.program;
    // A timer that never stopped leaves job.timer at -1: kill(-1, ...) would end every process.
    ASSERT_NO_FATAL_FAILURE(stopAtTheDialog(job));
    std::size_t before = program.output().size();
    kill(job.timer, endSignal);
    kill(job.timer, SIGCONT);
    ASSERT_TRUE(
        program.waitFor([&] { return !isJobOf(job.timer, program.pid()); }, "the timer's end"));
    EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
    std::string after = program.output().substr(before);
    EXPECT_EQ(after, "") << visibleBytes(after);
    EXPECT_TRUE(program.cursor().visible);
    program.send("\r");  // the shell's read, then its fg finds no job
    ASSERT_TRUE(program.waitForExit());
  }
}

// Continued in the background without an end signal, the timer stops again as soon as it would
// take the terminal, without a frame; brought to the foreground, it draws the whole dialog again.
TEST(StopAndContinue, ContinuedInTheBackgroundTheTimerStopsAgainUntilItIsInTheForeground) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", aSchedule());
  ShellJob job(timerInFolder(folder));
  PtyProgram& program = job.program;
  ASSERT_NO_FATAL_FAILURE(stopAtTheDialog(job));
  std::size_t before = program.output().size();
  long long switches = contextSwitches(job.timer);
  kill(job.timer, SIGCONT);
  ASSERT_TRUE(program.waitFor(
      [&] { return contextSwitches(job.timer) != switches && isStopped(job.timer); },
      "run, and stopped again"));
  EXPECT_FALSE(holdsAFrame(program.output().substr(before)));
  program.writeToTerminal("\033[H\033[2J");
  program.send("typed at the shell\r");  // the shell's fg
  ASSERT_TRUE(program.waitFor(
      [&] {
        return program.rowText(1) == "                            Compliments" &&
               program.rowText(program.cursor().row) == firstQuestion && program.cursor().visible;
      },
      "the whole dialog drawn again"));
  EXPECT_TRUE(isRaw(program.currentSettings()));
  kill(job.timer, SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_TRUE(sameSettings(program.settingsBeforeStart(), program.currentSettings()));
}

namespace {

// The time that the roving clock shows, in seconds since midnight; -1 while it shows none.
long long shownClockTime(const PtyProgram& program) {
  const std::string label = "Current time ";
  for (int row = 1; row <= program.rows(); ++row) {
    std::string text = program.rowText(row);
    std::size_t at = text.find(label);
    if (at != std::string::npos) return secondsOfTimeText(text.substr(at + label.size(), 8));
  }
  return -1;
}

// What reached the terminal over a stretch of the test's time.
struct Share {
  double seconds = 0;
  std::size_t bytes = 0;
  int bells = 0;
};

// The most that the cap allows over that stretch: about 60 frames (and so bells) and 20 KB a
// second, and on top the byte budget's allowance (it may be full when the stretch begins) and a
// frame.
void expectWithinTheCap(const Share& share) {
  EXPECT_LE(share.bells, 60 * share.seconds + 2) << share.seconds << " s";
  EXPECT_LE(static_cast<double>(share.bytes), 20000 * share.seconds + 6000)
      << share.seconds << " s";
}

// Where a stretch begins.
struct Mark {
  Clock::time_point time;
  std::size_t bytes;
  int bells;
};

Mark markOf(const PtyProgram& program) {
  return {Clock::now(), program.bytesReceived(), program.bells()};
}

Share since(const PtyProgram& program, const Mark& mark) {
  return {std::chrono::duration<double>(Clock::now() - mark.time).count(),
          program.bytesReceived() - mark.bytes, program.bells() - mark.bells};
}

}  // namespace

// An event time that holds the bell rings it at every place of the clock: the bells' budget holds
// the flood to a burst and a few a second, within the frames' cap, and every line of the place is
// drawn.
TEST(TerminalShare, BellsInTheEventTimeStayWithinTheCap) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"\aAlarm", "echo hi", "C:\\", "Y"}));
  PtyProgram program(timerInFolder(folder));
  ASSERT_TRUE(program.waitForText("Time For Scheduled Event Alarm"));
  ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
  long long first = -1;
  ASSERT_TRUE(program.waitFor([&] { return (first = shownClockTime(program)) >= 0; }, "the clock"));
  Mark start = markOf(program);
  ASSERT_TRUE(program.waitFor(
      [&] {
        long long now = shownClockTime(program);
        return now >= 0 && (now - first + 86400) % 86400 >= 2;
      },
      "two seconds of the clock"));
  Share share = since(program, start);
  EXPECT_GT(share.bells, 0);
  EXPECT_LE(share.bells, 16 + 8 * share.seconds + 1) << share.seconds << " s";
  expectWithinTheCap(share);
  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
}

// Standard input redirected, standard output the terminal: each byte drained rings the bell on the
// terminal, as the load does, and the input's end ends the timer.
TEST(TerminalShare, EachByteOfAShortRedirectedInputRingsOnTheTerminal) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", aSchedule());
  ProgramSetup setup = timerInFolder(folder);
  setup.arguments = {"-c", "printf 1234567 | exec \"$0\"", setup.binary};
  setup.binary = "/bin/sh";
  PtyProgram program(setup);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
  EXPECT_EQ(program.bells(), 1 + 7);
}

// Hundreds of resizes at a prompt: the dialog is drawn again for the size that the terminal
// settles at, with no more frames meanwhile than the cap allows.
TEST(TerminalShare, AResizeStormAtAPromptStaysWithinTheCap) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", aSchedule());
  PtyProgram program(timerInFolder(folder));
  openDialog(program);
  std::size_t before = program.output().size();
  Mark start = markOf(program);
  for (int resize = 0; resize < 400; ++resize) {
    program.resize(resize % 2 == 0 ? 24 : 25, 80);
    program.pump(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(program.waitFor(
      [&] {
        return program.rowText(1) == "                            Compliments" &&
               program.rowText(program.cursor().row) == firstQuestion && program.cursor().visible;
      },
      "the dialog drawn for the last size"));
  Share share = since(program, start);
  std::string drawn = program.output().substr(before);
  int repaints = 0;
  for (std::size_t at = drawn.find("Compliments"); at != std::string::npos;
       at = drawn.find("Compliments", at + 1)) {
    ++repaints;
  }
  EXPECT_GE(repaints, 1);
  EXPECT_LE(repaints, 60 * share.seconds + 2) << share.seconds << " s";
  expectWithinTheCap(share);
}
