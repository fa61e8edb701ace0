// A timer at its clock has read its schedule and holds the file no more: a second timer that
// saves the same file through its dialog is not refused.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/clockScreen.hpp"
#include "support/dialogRun.hpp"
#include "support/ptyProgram.hpp"
#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

TEST(ClockHoldsNoFile, ASecondTimerSavesTheScheduleThatTheFirstHasLoaded) {
  ScratchFolder root;
  std::string eventTime = writeQuietSchedule(root, "echo first");
  const Schedule saved{"13:30:30", "echo second", "C:\\SECOND", "N"};
  PtyProgram first(timerInFolder(root));
  ASSERT_TRUE(first.waitFor([&] { return clockOnScreen(first, eventTime).has_value(); },
                            "the first timer's clock"));

  RedirectedResult second =
      runRedirected(timerBelowRoot(root.path), typedLines(answersSaving(saved)));
  EXPECT_EQ(fatalMessageIn(second.output), "") << visibleExcerpt(second.output);
  EXPECT_EQ(second.status.code, 0) << second.status.text();
  EXPECT_EQ(visibleBytes(readFileBytes(root / "tarnwick.cfg")), visibleBytes(fileOf(saved)));

  EXPECT_FALSE(first.hasEnded());
  first.sendSignal(SIGTERM);
  ASSERT_TRUE(first.waitForExit());
  EXPECT_EQ(first.exitStatus().code, 0);
}
