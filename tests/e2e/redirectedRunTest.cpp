// The timer with no terminal, as under CI: standard input and output are pipes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/redirectedProgram.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

TEST(RedirectedRun, EachInputByteIsDrainedWithABellUntilTheInputEnds) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo hi", "C:\\", "Y"}));
  auto result = runRedirected(timerInFolder(folder), "abc");
  // One bell for the load, one for each byte taken; the end of the input ends the program.
  EXPECT_EQ(visibleBytes(result.output), "\\a\\a\\a\\a");
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(result.status.exited);
  EXPECT_EQ(result.status.code, 0);
}

TEST(RedirectedRun, AShortScheduleFileEndsWithTheFatalReport) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg", scheduleFileText({"12:00:00", "echo hi", "C:\\"}));
  auto result = runRedirected(timerInFolder(folder), "");
  const std::regex report(
      "\r\nInput past end of file in line 0 of module TARNWIK1 at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(result.output, report)) << visibleBytes(result.output);
  EXPECT_EQ(result.status.code, 1);
  // The same failure of the same build reports the same address.
  EXPECT_EQ(runRedirected(timerInFolder(folder), "").output, result.output);
}

TEST(RedirectedRun, ANulBehindTheThirdLineIsAnEmptyFourthRecord) {
  ScratchFolder folder;
  writeFileBytes(folder / "tarnwick.cfg",
                 scheduleFileText({"12:00:00", "echo hi", "C:\\"}) + std::string(1, '\0'));
  auto result = runRedirected(timerInFolder(folder), "");
  // The schedule loads (its bell), and the end of the input ends the program.
  EXPECT_EQ(visibleBytes(result.output), "\\a");
  EXPECT_EQ(result.status.code, 0);
}
