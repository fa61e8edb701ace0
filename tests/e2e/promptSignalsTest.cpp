// Signals that arrive while the timer waits for a key: a resize redraws the screen with the line
// being typed, and once a signal has been taken the timer waits quietly again instead of keeping
// a processor busy.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "support/clockScreen.hpp"
#include "support/processWatch.hpp"
#include "support/ptyProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/terminalKeys.hpp"
#include "support/timerRun.hpp"

namespace {

const std::string firstQuestion = "Would You Like To Change The Event Time or Abort?";

}  // namespace

TEST(PromptSignals, AResizeWhileALineIsTypedShowsTheScreenAgainWithTheLine) {
  ScratchFolder folder;  // no schedule: the dialog opens at once
  PtyProgram program(timerInFolder(folder));
  ASSERT_TRUE(program.waitForText(firstQuestion));
  program.send("yes");
  ASSERT_TRUE(program.waitForText(firstQuestion + " yes"));
  std::string before = program.screenText();

  // The terminal loses the rows that the smaller size cut off; the timer draws them again.
  program.resize(8, 80);
  program.resize(25, 80);
  ASSERT_TRUE(
      program.waitFor([&] { return program.screenText() == before; }, "the screen as before"));

  program.send(terminalKeys::backspace);
  program.send("s");
  ASSERT_TRUE(program.waitForText(firstQuestion + " yes"));
  EXPECT_FALSE(program.hasEnded());
}

TEST(PromptSignals, AfterASignalTheTimerWaitsForKeysWithoutSpinning) {
  struct Case {
    const char* title;
    bool withSchedule;  // the clock first, then F1; else the dialog at once
    int signalAtClock;  // 0: the terminal is resized at the prompt instead
    int scheduleLines;  // 3 lines end with the fatal report and its key prompt
  };
  const Case cases[] = {
      {"a resize at a dialog prompt", false, 0, 4},
      {"a resize at the clock, then F1", true, SIGWINCH, 4},
      {"Ctrl+Break at the clock, then F1", true, SIGINT, 4},
      {"a resize at the key prompt", true, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ScratchFolder folder;
    std::string eventTime = distantEventTime();
    if (c.withSchedule) {
      std::string lines = eventTime + "\r\necho hi\r\nC:\\\r\n";
      if (c.scheduleLines == 4) lines += "Y\r\n";
      writeFileBytes(folder / "tarnwick.cfg", lines);
    }
    PtyProgram program(timerInFolder(folder));
    std::string awaited = c.scheduleLines == 3 ? "Hit any key to return to system" : firstQuestion;
    if (c.signalAtClock != 0) {
      std::optional<ClockPlace> before;
      ASSERT_TRUE(program.waitFor(
          [&] { return (before = clockOnScreen(program, eventTime)).has_value(); }, "the clock"));
      if (c.signalAtClock == SIGWINCH) {
        program.resize(24, 80);
      } else {
        program.sendSignal(c.signalAtClock);
        ASSERT_TRUE(program.waitFor([&] { return !signalPending(program.pid(), c.signalAtClock); },
                                    "the signal taken"));
      }
      // Two more places: the second one was drawn after the timer had seen the signal.
      std::optional<ClockPlace> next;
      ASSERT_TRUE(program.waitFor(
          [&] {
            auto place = clockOnScreen(program, eventTime);
            if (!place || place == before || place == next) return false;
            if (next) return true;
            next = place;
            return false;
          },
          "two more places of the clock"));
      program.send(terminalKeys::f1);
      ASSERT_TRUE(program.waitForText(awaited));
    } else {
      ASSERT_TRUE(program.waitForText(awaited));
      program.resize(24, 80);
    }
    EXPECT_TRUE(program.waitUntilWaitingForInput());
  }
}
