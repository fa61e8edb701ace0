/*
 * Checks what a program leaves behind when it ends: its last output and its exit code, after a
 * fatal error, a plain end and a break. These tests let the ending happen inside endingOf and
 * install no handler, so raiseError leads straight to the report. The exact bytes are checked
 * without ending anything, by giving ProgramEnd values to the functions that word them.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/errorTrap.hpp"
#include "base/programEnd.hpp"
#include "support/raisedError.hpp"

TEST(FatalReport, ShowsTheMessageOfEachNumberAndTheAddress) {
  struct Case {
    int number;
    const char* text;
  };
  // First come numbers with a message of their own, then numbers within 1..255 that have none,
  // then numbers outside that range, which are reported like error 5.
  const Case cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {1, "Unprintable error"},
      {2, "Unprintable error"},
      {255, "Unprintable error"},
      {0, "Illegal function call"},
      {256, "Illegal function call"},
      {-1, "Illegal function call"},
      {-32768, "Illegal function call"},
  };
  for (const Case& c : cases) {
    Ending ending = endingOf([&] { raiseError(c.number); });
    EXPECT_EQ(reportedText(ending.output), c.text) << "error " << c.number;
    EXPECT_EQ(ending.exitCode, 1) << "error " << c.number;
  }
}

TEST(FatalReport, IsExactlyTheReportBytes) {
  EXPECT_EQ(endReportText(ProgramEnd{62, CodePlace{0x0A1B, 0x00C3}, 1, {}}),
            "\r\nInput past end of file in line 0 of module TARNWIK1 at address 0A1B:00C3\r\n");
  // A start-up failure has an empty end report; its words come from startUpFailureText, which puts
  // the program's name in front and ends with a bare line feed.
  ProgramEnd failure{
      startUpFailureCode, {}, 1, "TARNWICK_DRIVE_C=/nope: No such file or directory"};
  EXPECT_EQ(endReportText(failure), "");
  EXPECT_EQ(startUpFailureText(failure, "tarnwick"),
            "tarnwick: TARNWICK_DRIVE_C=/nope: No such file or directory\n");
}

TEST(FatalReport, TheSameCallGivesTheSameAddress) {
  // Kept in a variable so that both runs pass through the same raiseError call; the lambda further
  // down raises the same number from another place.
  auto raiseAtOnePlace = [] { raiseError(76); };
  Ending first = endingOf(raiseAtOnePlace);
  Ending second = endingOf(raiseAtOnePlace);
  EXPECT_EQ(first.output, second.output);
  Ending elsewhere = endingOf([] { raiseError(76); });
  EXPECT_NE(first.output, elsewhere.output);
}

TEST(ProgramEnd, EndsWithExitCodeZeroAndNoOutput) {
  Ending ending = endingOf([] { endProgram(); });
  EXPECT_EQ(ending.exitCode, 0);
  EXPECT_EQ(ending.output, "");
}

TEST(ProgramEnd, TheBreakPrintsItsTextAndEndsWithZero) {
  Ending ending = endingOf([] { breakProgram(); });
  EXPECT_EQ(ending.output, "*Break*");
  EXPECT_EQ(ending.exitCode, 0);
}
