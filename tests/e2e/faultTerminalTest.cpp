// The timer never floods its terminal: bells and resize storms stay within the terminal's share of
// frames and bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/timerRun.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const std::string firstQuestion = "Would You Like To Change The Event Time or Abort?";

std::string aSchedule() { return scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y"}); }

void openDialog(PtyProgram& program) {
  ASSERT_TRUE(program.waitForText("Press F1 To Change Or Abort"));
  program.send(terminalKeys::f1);
  ASSERT_TRUE(program.waitForText(firstQuestion));
  ASSERT_TRUE(program.waitFor([&] { return program.cursor().visible; }, "the cursor at the prompt"));
}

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
  EXPECT_LE(static_cast<double>(share.bytes), 20000 * share.seconds + 6000) << share.seconds << " s";
}

// Where a stretch begins.
struct Mark {
  Clock::time_point time;
  std::size_t bytes;
  int bells;
};

Mark markOf(const PtyProgram& program) { return {Clock::now(), program.bytesReceived(), program.bells()}; }

Share since(const PtyProgram& program, const Mark& mark) {
  return {std::chrono::duration<double>(Clock::now() - mark.time).count(), program.bytesReceived() - mark.bytes,
          program.bells() - mark.bells};
}

}  // namespace

// An event time that holds the bell rings it at every place of the clock; the bells go out with
// the frames, at most one each, and every line of the place is drawn.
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
  expectWithinTheCap(share);
  program.sendSignal(SIGTERM);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.exitStatus().code, 0);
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
  for (std::size_t at = drawn.find("Compliments"); at != std::string::npos; at = drawn.find("Compliments", at + 1)) {
    ++repaints;
  }
  EXPECT_GE(repaints, 1);
  EXPECT_LE(repaints, 60 * share.seconds + 2) << share.seconds << " s";
  expectWithinTheCap(share);
}
