/*
 * Writes and reads schedule files through numbered channels and compares the bytes on the host.
 * Each written line ends in CR LF, and loadSchedule takes the lines back in a fixed order: time,
 * program, path, cycle answer. Open channels outlive an errorRaisedBy call, so a number has to be
 * closed before a test can use it for another file.
 */
#include "scheduler/scheduleFile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scheduler/scheduleFile.hpp"
#include "support/drivesFixture.hpp"
#include "support/raisedError.hpp"

namespace {

class ScheduleChannels : public ScratchDrives {};

TEST_F(ScheduleChannels, TheWorkedExampleIsThirtyBytes) {
  ScheduleRecord loaded;
  EXPECT_EQ(errorRaisedBy([&] {
              openForWriting(21, "tarnwick.cfg");
              writeTextLine(21, "13:30:30");
              writeTextLine(21, "telix");
              writeTextLine(21, "C:\\telix");
              writeTextLine(21, "Y");
              closeChannel(21);
              loadSchedule(1, "tarnwick.cfg", loaded);
            }),
            0);
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "13:30:30\r\ntelix\r\nC:\\telix\r\nY\r\n");
  // With CR LF after each line: 8 + 2, 5 + 2, 8 + 2 and 1 + 2 make 30.
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")).size(), 30u);
  EXPECT_EQ(loaded.eventTime, "13:30:30");
  EXPECT_EQ(loaded.programName, "telix");
  EXPECT_EQ(loaded.programPath, "C:\\telix");
  EXPECT_EQ(loaded.cycleAnswer, "Y");
}

TEST_F(ScheduleChannels, LinesAreWrittenWithNothingInsertedOrBroken) {
  Text longLine;
  for (int piece = 0; piece < 4000; ++piece) longLine += " \"a,b\"\t";
  // The length 3 is needed because the text would otherwise end at its first NUL. 0x1A is the DOS
  // end-of-file character, which must go out like any other byte. With 4000 pieces of 7 bytes the
  // line has 28,003 bytes.
  Text bytes = longLine + Text("\0\x1A\xFF", 3);
  EXPECT_EQ(errorRaisedBy([&] {
              openForWriting(21, "out.txt");
              writeTextLine(21, bytes);
              writeTextLine(21, "");
              closeChannel(21);
            }),
            0);
  EXPECT_EQ(readFileBytes(host("c/OUT.TXT")), bytes + "\r\n\r\n");
}

TEST_F(ScheduleChannels, ClosingAChannelThatIsNotOpenDoesNothing) {
  EXPECT_EQ(errorRaisedBy([] {
              closeChannel(21);
              closeChannel(1);
              closeChannel(0);
              closeChannel(256);
            }),
            0);
}

TEST_F(ScheduleChannels, TheFirstAndTheLastChannelCloseWhatTheyHold) {
  // A close that skipped a channel would lose its save and keep the number busy.
  struct Case {
    int channel;
    const char* name;
  };
  // The names are in capitals because the same text also forms the host path, and a new file gets
  // its host name in capitals.
  for (const Case c : {Case{1, "FIRST.CFG"}, Case{lastChannel, "LAST.CFG"}}) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(errorRaisedBy([&] {
                openForWriting(c.channel, c.name);
                writeTextLine(c.channel, "saved");
                closeChannel(c.channel);
                openForReading(c.channel, c.name);
                closeChannel(c.channel);
              }),
              0);
    EXPECT_EQ(readFileBytes(host(std::string("c/") + c.name)), "saved\r\n");
  }
}

TEST_F(ScheduleChannels, TheProgramsEndClosesEveryChannel) {
  writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
  EXPECT_EQ(errorRaisedBy([] {
              openForReading(1, "tarnwick.cfg");
              openForWriting(lastChannel, "new.cfg");
              writeTextLine(lastChannel, "saved");
            }),
            0);
  // Has to finish the save as closeChannel would, since the new file appears under its own name
  // only at the close.
  closeAllChannels();
  EXPECT_EQ(readFileBytes(host("c/NEW.CFG")), "saved\r\n");
  // Both numbers, the first and the last, are free again.
  EXPECT_EQ(errorRaisedBy([] {
              openForReading(1, "tarnwick.cfg");
              openForReading(lastChannel, "new.cfg");
            }),
            0);
}

TEST_F(ScheduleChannels, TheFileIsTheOneOfTheDirectoryCurrentAtTheOpen) {
  makeFolder("c/TELIX");
  writeFileBytes(host("c/TELIX/tarnwick.cfg"), "in telix\r\n");
  writeFileBytes(host("c/TARNWICK.CFG"), "in root\r\n");
  // Drive 2 is C, counted from A as 0. TELIX becomes its current directory, so the first open
  // finds the file there.
  placeDirectory(2, "TELIX");
  Text first;
  Text second;
  EXPECT_EQ(errorRaisedBy([&] {
              openForReading(1, "tarnwick.cfg");
              // The channel is already open and keeps its file; the change to the root counts only
              // for the next open of the same name.
              changeDirectory("\\");
              first = readTextValue(1);
              closeChannel(1);
              openForReading(1, "tarnwick.cfg");
              second = readTextValue(1);
            }),
            0);
  EXPECT_EQ(first, "in telix");
  EXPECT_EQ(second, "in root");
}

}  // namespace
