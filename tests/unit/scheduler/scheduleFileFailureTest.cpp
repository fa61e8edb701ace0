/*
 * Checks which error number each failure of a channel raises, and what state it leaves behind.
 * Simple conditions run from a table in this process; those that need a lowered limit, another
 * user or a disk of its own run in a child process, which hands its result back as an exit code.
 * The failed saves also check that the old file is still whole, that no temporary file stays, and
 * that the channel is free again, since a save writes beside the old file and replaces it only at
 * the close.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sys/mount.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>

#include "scheduler/scheduleFile.hpp"
#include "support/drivesFixture.hpp"
#include "support/raisedError.hpp"

namespace {

class ChannelFailures : public ScratchDrives {
 protected:
  // The base set-up runs first, because the files below go into its folders.
  void SetUp() override {
    ScratchDrives::SetUp();
    writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
    makeFolder("c/DIR.CFG");
    writeFileBytes(host("c/READONLY.CFG"), "kept\r\n");
    chmod(host("c/READONLY.CFG").c_str(), 0444);
  }
};

struct FailureCase {
  const char* title;
  std::function<void()> body;
  int error;
};

TEST_F(ChannelFailures, EachConditionRaisesItsNumber) {
  // The numbers fall into groups: 52 for a channel that is out of range or not open, 54 for one
  // opened the other way, 55 for a channel or file already in use, 53 for a missing file, 76 for a
  // missing folder or drive, and 75 for a name that may not be opened so.
  const FailureCase cases[] = {
      {"read channel 0", [] { openForReading(0, "tarnwick.cfg"); }, 52},
      {"read channel 256", [] { openForReading(256, "tarnwick.cfg"); }, 52},
      {"write channel 0", [] { openForWriting(0, "new.cfg"); }, 52},
      {"read value of channel 256", [] { readTextValue(256); }, 52},
      {"write line to channel -1", [] { writeTextLine(-1, "x"); }, 52},
      {"read a closed channel", [] { readTextValue(5); }, 52},
      {"write a closed channel", [] { writeTextLine(5, "x"); }, 52},
      {"open an open channel",
       [] {
         openForReading(1, "tarnwick.cfg");
         openForWriting(1, "new.cfg");
       },
       55},
      {"write a file being read",
       [] {
         openForReading(1, "tarnwick.cfg");
         openForWriting(21, "TARNWICK.CFG");
       },
       55},
      {"write a new file twice",
       [] {
         // The two names differ only in case and so mean one file, even though it is not on the
         // disk under its name yet.
         openForWriting(20, "new.cfg");
         openForWriting(21, "NEW.cfg");
       },
       55},
      {"a missing file", [] { openForReading(1, "missing.cfg"); }, 53},
      {"a missing directory, reading", [] { openForReading(1, "\\nodir\\tarnwick.cfg"); }, 76},
      {"a missing directory, writing", [] { openForWriting(21, "nodir\\tarnwick.cfg"); }, 76},
      {"an unmapped drive", [] { openForReading(1, "q:\\tarnwick.cfg"); }, 76},
      {"a directory of that name, reading", [] { openForReading(1, "dir.cfg"); }, 75},
      {"a directory of that name, writing", [] { openForWriting(21, "dir.cfg"); }, 75},
      {"a read-only file", [] { openForWriting(21, "readonly.cfg"); }, 75},
      {"write a read channel",
       [] {
         openForReading(1, "tarnwick.cfg");
         writeTextLine(1, "x");
       },
       54},
      {"read a write channel",
       [] {
         openForWriting(21, "new.cfg");
         readTextValue(21);
       },
       54},
  };
  for (const FailureCase& c : cases) {
    EXPECT_EQ(errorRaisedBy(c.body), c.error) << c.title;
    // Many cases leave channels open; without this the next case could meet 55 instead of its own
    // error.
    closeAllChannels();
  }
  EXPECT_EQ(readFileBytes(host("c/READONLY.CFG")), "kept\r\n");
}

TEST_F(ChannelFailures, AFailedOpenLeavesTheChannelClosed) {
  EXPECT_EQ(errorRaisedBy([] { openForReading(1, "missing.cfg"); }), 53);
  EXPECT_EQ(errorRaisedBy([] { readTextValue(1); }), 52);
  EXPECT_EQ(errorRaisedBy([] { openForWriting(21, "readonly.cfg"); }), 75);
  // Channel 21 opens at once after its failed open, where a channel still taken would give 55.
  EXPECT_EQ(errorRaisedBy([] { openForWriting(21, "tarnwick.cfg"); }), 0);
}

TEST_F(ChannelFailures, TheFailurePlaceIsTheCallOfTheService) {
  int line = 0;
  auto raised = raisedBy([&] {
    line = __LINE__ + 1;
    openForReading(1, "missing.cfg");
  });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->place.offset, line);
}

TEST_F(ChannelFailures, AFileThatMayNotBeReadIs75) {
  // Others must be able to pass through both folders, so that the child is stopped by the mode of
  // the file itself and not on the way to it.
  chmod(base.c_str(), 0755);
  chmod(host("c").c_str(), 0755);
  writeFileBytes(host("c/SECRET.CFG"), "x");
  chmod(host("c/SECRET.CFG").c_str(), 0200);
  EXPECT_EQ(
      inUnprivilegedChild([] { return errorRaisedBy([] { openForReading(1, "secret.cfg"); }); }),
      75);
  // A folder that this user may not write to: the replacement cannot be made.
  chmod(host("c").c_str(), 0555);
  EXPECT_EQ(
      inUnprivilegedChild([] { return errorRaisedBy([] { openForWriting(21, "mine.cfg"); }); }),
      75);
  // Without write permission on the folder nothing in it could be removed by an ordinary user.
  chmod(host("c").c_str(), 0755);
}

TEST_F(ChannelFailures, NoDescriptorLeftIs67) {
  int code = inChild([] {
    // The limit is lowered in the child alone, and the loop then opens files until none is left
    // for the channel.
    rlimit limit{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return childSetupFailed;
    while (open("/dev/null", O_RDONLY) >= 0) {}
    return errorRaisedBy([] { openForReading(1, "TARNWICK.CFG"); });
  });
  EXPECT_EQ(code, 67);
}

TEST_F(ChannelFailures, AFileTooLargeForTheHostIsADiskFull) {
  int code = inChild([&] {
    // By default this signal would end the child at the limit; ignored, it lets the write fail
    // with an error that can be reported.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return childSetupFailed;
    int error = errorRaisedBy([] {
      openForWriting(21, "tarnwick.cfg");
      // Ten lines of 40 characters, each with CR and LF, make 420 bytes against a limit of 100.
      for (int line = 0; line < 10; ++line)
        writeTextLine(21, "0123456789012345678901234567890123456789");
      closeChannel(21);
    });
    bool oldWhole = readFileBytes(host("c/TARNWICK.CFG")) == "old\r\n";
    bool noTemporary = !std::filesystem::exists(host("c/.TARNWICK.CFG.tarnwick-new"));
    // The channel was closed and freed: it can be opened again.
    bool freed = errorRaisedBy([] { openForWriting(21, "other.cfg"); }) == 0;
    // An exit code of 1 tells that one of the checks failed, and cannot be mistaken for the
    // expected 61.
    return oldWhole && noTemporary && freed ? error : 1;
  });
  EXPECT_EQ(code, 61);
}

class ChannelsOnTmpfs : public ChannelFailures {
 protected:
  // Runs the body in a child that has a tmpfs with these options as its drive C. The skip returns
  // from this helper only, so the calling test goes on with its next statement.
  void expectInChild(const char* options, const std::function<int()>& body, int expected) {
    std::string drive = host("c");
    int code = inChildWithTmpfs(drive, options, body);
    if (code == childCannotMount) GTEST_SKIP() << "no private tmpfs here";
    EXPECT_EQ(code, expected);
  }
};

TEST_F(ChannelsOnTmpfs, AFullDiskIs61AndKeepsTheOldFile) {
  // A line that does not fit fails at once; lines that wait for the close fail there.
  for (int lines : {200, 1}) {
    expectInChild(
        "size=64k",
        [&] {
          writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
          // The filler asks for a megabyte on a disk of 64 KB and so takes up all the room left.
          // The old file has to be written before it.
          writeFileBytes(host("c/FILLER"), std::string(1 << 20, 'f'));
          int error = errorRaisedBy([&] {
            openForWriting(21, "tarnwick.cfg");
            for (int line = 0; line < lines; ++line) writeTextLine(21, std::string(100, 'n'));
            closeChannel(21);
          });
          bool oldWhole = readFileBytes(host("c/TARNWICK.CFG")) == "old\r\n";
          bool noTemporary = !std::filesystem::exists(host("c/.TARNWICK.CFG.tarnwick-new"));
          // Error 52 shows that the channel is closed after the failure, whether that came in a
          // write or in the close.
          bool freed = errorRaisedBy([] { writeTextLine(21, "x"); }) == 52;
          return oldWhole && noTemporary && freed ? error : 1;
        },
        61);
  }
}

TEST_F(ChannelsOnTmpfs, NoRoomForANewEntryIs67) {
  expectInChild(
      "nr_inodes=8",
      [&] {
        // Sixteen files ask for more than the eight inodes of this disk, so that none is left for
        // the file to be written.
        for (int file = 0; file < 16; ++file)
          writeFileBytes(host("c/F" + std::to_string(file)), "x");
        return errorRaisedBy([] { openForWriting(21, "tarnwick.cfg"); });
      },
      67);
}

TEST_F(ChannelsOnTmpfs, AWriteProtectedDiskIs70) {
  expectInChild(
      "size=64k",
      [&] {
        writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
        // The old file must be in place before this, as nothing can be written after the remount.
        if (mount(nullptr, host("c").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
          return childSetupFailed;
        }
        int replace = errorRaisedBy([] { openForWriting(21, "tarnwick.cfg"); });
        int create = errorRaisedBy([] { openForWriting(21, "new.cfg"); });
        int read = errorRaisedBy([] { openForReading(1, "tarnwick.cfg"); });
        // Three results go into one exit code: 70 only if both writes are refused and reading
        // still works.
        return replace == 70 && create == 70 && read == 0 ? 70 : 1;
      },
      70);
}

}  // namespace
