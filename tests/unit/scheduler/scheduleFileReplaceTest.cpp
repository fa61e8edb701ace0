/*
 * Saves through channel 21 and checks on the host how the old file is replaced: lines gather in a
 * temporary file beside the old one, and the close renames it into place. Tests put host files
 * into the scratch drive, run the channel calls inside errorRaisedBy, which gives the number of a
 * raised error or 0, and then look at bytes, names, modes and descriptors directly. A channel
 * stays open from one errorRaisedBy call to the next, so a test can look at the folder in the
 * middle of a save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "scheduler/scheduleFile.hpp"
#include "support/drivesFixture.hpp"
#include "support/openDescriptors.hpp"
#include "support/raisedError.hpp"

namespace {

class FileReplacement : public ScratchDrives {
 protected:
  // A set, since directory_iterator gives entries in no fixed order. Names with a leading dot are
  // included, so a left-over temporary file makes a comparison with the one expected name fail.
  std::set<std::string> namesIn(const std::string& relative) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(host(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The mask drops the file type and keeps the set-id and sticky bits beside the permissions:
  // 0100640 becomes 0640, and a special bit would still show.
  mode_t modeOf(const std::string& relative) {
    struct stat status {};
    stat(host(relative).c_str(), &status);
    return status.st_mode & 07777;
  }
  // Channel 21 must already be open for writing. Each line takes 10 bytes in the file, 8
  // characters and CR LF, so 2000 lines make 20,000 bytes.
  static void writeLines(int count) {
    for (int line = 0; line < count; ++line) writeTextLine(21, "new line");
  }
};

TEST_F(FileReplacement, TheOldFileStaysWholeUntilTheClose) {
  writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
  // A file newly made under the usual umask 022 would have 0644, so 0640 after the close shows
  // that the mode came from the old file.
  chmod(host("c/TARNWICK.CFG").c_str(), 0640);
  EXPECT_EQ(errorRaisedBy([] {
              openForWriting(21, "tarnwick.cfg");
              writeLines(2000);  // more than waits in the channel: some has reached the host
            }),
            0);
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "old\r\n");
  // Without this check the test would also pass if every line were still waiting in memory, and
  // would say nothing about where the new bytes go.
  EXPECT_FALSE(readFileBytes(host("c/.TARNWICK.CFG.tarnwick-new")).empty());

  EXPECT_EQ(errorRaisedBy([] { closeChannel(21); }), 0);
  std::string expected;
  for (int line = 0; line < 2000; ++line) expected += "new line\r\n";
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), expected);
  EXPECT_EQ(namesIn("c"), std::set<std::string>{"TARNWICK.CFG"});  // no temporary file left
  EXPECT_EQ(modeOf("c/TARNWICK.CFG"), 0640u);
}

// The save asks for the name in small letters and the host has it in mixed case. A save that made
// its own TARNWICK.CFG would leave two names in the folder.
TEST_F(FileReplacement, TheHostNameIsKept) {
  writeFileBytes(host("c/Tarnwick.Cfg"), "old\r\n");
  EXPECT_EQ(errorRaisedBy([] {
              openForWriting(21, "tarnwick.cfg");
              writeLines(1);
              closeChannel(21);
            }),
            0);
  EXPECT_EQ(namesIn("c"), std::set<std::string>{"Tarnwick.Cfg"});
  EXPECT_EQ(readFileBytes(host("c/Tarnwick.Cfg")), "new line\r\n");
}

// A timer that saves again and again must not run out of descriptors: each save closes all that
// it opened, the old file, the new one and the folder that it syncs.
TEST_F(FileReplacement, ASaveLeavesNoDescriptorOpen) {
  int held = openDescriptorCount();
  // The order matters: the first round finds no file and makes one, and the second replaces what
  // the first left.
  for (const char* save : {"a new file", "a file replaced"}) {
    SCOPED_TRACE(save);
    EXPECT_EQ(errorRaisedBy([] {
                openForWriting(21, "tarnwick.cfg");
                writeLines(1);
                closeChannel(21);
              }),
              0);
    EXPECT_EQ(openDescriptorCount(), held);
  }
}

// A rename that fails at the close (here a folder put at the name meanwhile; a sticky folder
// with another user's file at the name is the same) is reported, and takes the new file and
// every descriptor of the save away with it.
TEST_F(FileReplacement, AFailedRenameLeavesNoNewFileAndNoDescriptor) {
  writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
  int held = openDescriptorCount();
  EXPECT_EQ(errorRaisedBy([] {
              openForWriting(21, "tarnwick.cfg");
              writeLines(1);
            }),
            0);
  // The file has to go before a folder can take its name. rename(2) does not put a file over a
  // folder, so the close is sure to fail.
  std::filesystem::remove(host("c/TARNWICK.CFG"));
  makeFolder("c/TARNWICK.CFG");
  EXPECT_EQ(errorRaisedBy([] { closeChannel(21); }), 75);
  EXPECT_EQ(namesIn("c"), std::set<std::string>{"TARNWICK.CFG"});
  EXPECT_EQ(openDescriptorCount(), held);
}

TEST_F(FileReplacement, ANewFileHasNoSpecialMode) {
  // Fixes the mask so that the expected mode does not depend on the shell that started the test:
  // 0666 without the bits of 022 is 0644. The later umask call puts the former mask back and
  // returns the one in force, which shows whether the save changed it.
  mode_t mask = umask(022);
  EXPECT_EQ(errorRaisedBy([] {
              openForWriting(21, "tarnwick.cfg");
              closeChannel(21);
            }),
            0);
  // The umask is the process's: commands started later create their files under it.
  EXPECT_EQ(umask(mask), 022u) << "the save left the umask changed";
  EXPECT_EQ(modeOf("c/TARNWICK.CFG"), 0644u);
  // An open and a close with no line between them still make the file, with nothing in it.
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "");
}

TEST_F(FileReplacement, AKilledWriterLeavesTheOldFileWhole) {
  writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
  // SIGKILL cannot be caught, so the child gets no chance to flush, close or rename. It runs apart
  // from the test because the signal ends the whole process.
  int code = inChild([] {
    errorRaisedBy([] {
      openForWriting(21, "tarnwick.cfg");
      writeLines(2000);
    });
    raise(SIGKILL);
    return 0;
  });
  // The child ended by the signal gives -1; a 0 would mean that it lived on to its return.
  EXPECT_EQ(code, -1);
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "old\r\n");
  // The next writer takes the left-over temporary file over.
  EXPECT_EQ(errorRaisedBy([] {
              openForWriting(21, "tarnwick.cfg");
              writeLines(1);
              closeChannel(21);
            }),
            0);
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "new line\r\n");
  EXPECT_EQ(namesIn("c"), std::set<std::string>{"TARNWICK.CFG"});
}

TEST_F(FileReplacement, ALinkedFileIsReplacedWhereItLies) {
  writeFileBytes(host("c/real.cfg"), "old\r\n");
  std::filesystem::create_symlink(host("c/real.cfg"), host("c/tarnwick.cfg"));
  EXPECT_EQ(errorRaisedBy([] {
              openForWriting(21, "tarnwick.cfg");
              writeLines(1);
              closeChannel(21);
            }),
            0);
  EXPECT_TRUE(std::filesystem::is_symlink(host("c/tarnwick.cfg")));
  EXPECT_EQ(readFileBytes(host("c/real.cfg")), "new line\r\n");
}

TEST_F(FileReplacement, ADanglingLinkIsAMissingFileThatTheSaveLeavesReadable) {
  struct Case {
    const char* title;
    std::string target;  // of the link c/tarnwick.cfg
    std::string saved;   // where the saved lines land
    // True where the target's folder exists, so that the save makes the target; false where the
    // save puts a plain file in the link's place.
    bool linkStays;
    const char* untouched = nullptr;  // a file that the link's text seems to name, left alone
  };
  makeFolder("c/SUB");
  const Case cases[] = {
      {"a target beside it", "real.cfg", "c/real.cfg", true},
      {"a target in a folder of the drive", host("c/SUB/real.cfg"), "c/SUB/real.cfg", true},
      {"a target in a missing folder", "gone/real.cfg", "c/tarnwick.cfg", false},
      // The host finds nothing behind a missing folder, whatever follows it in the text.
      {"a target through a missing folder", "gone/../other.cfg", "c/tarnwick.cfg", false,
       "c/other.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::create_symlink(c.target, host("c/tarnwick.cfg"));
    if (c.untouched != nullptr) writeFileBytes(host(c.untouched), "old\r\n");
    EXPECT_EQ(errorRaisedBy([] { openForReading(1, "tarnwick.cfg"); }), 53);
    EXPECT_EQ(errorRaisedBy([] { EXPECT_FALSE(fileExists("tarnwick.cfg")); }), 0);
    EXPECT_EQ(errorRaisedBy([] {
                openForWriting(21, "tarnwick.cfg");
                writeLines(1);
                closeChannel(21);
                openForReading(1, "tarnwick.cfg");
                EXPECT_EQ(readTextValue(1), "new line");
                closeChannel(1);
              }),
              0);
    EXPECT_EQ(readFileBytes(host(c.saved)), "new line\r\n");
    EXPECT_EQ(std::filesystem::is_symlink(host("c/tarnwick.cfg")), c.linkStays);
    if (c.untouched != nullptr) {
      EXPECT_EQ(readFileBytes(host(c.untouched)), "old\r\n");
    }
    // Removes the link itself, not its target, so that the next round can create its own. In the
    // last two cases both calls name the same file; the second then finds nothing, which remove
    // reports by its result and not by an exception.
    std::filesystem::remove(host("c/tarnwick.cfg"));
    std::filesystem::remove(host(c.saved));
  }
}

TEST_F(FileReplacement, ASaveIntoAFolderThatOthersMayChangeIsRefusedBeforeItWrites) {
  writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
  // What decides is the write bit for others without the sticky bit: 0757 is refused although the
  // group may not write, 0775 passes although it may, and 01777 passes because of the sticky bit.
  const struct {
    mode_t folderMode;
    int error;
    std::string left;
  } cases[] = {{0777, 75, "old\r\n"},
               {0757, 75, "old\r\n"},
               {01777, 0, "new line\r\n"},
               {0775, 0, "new line\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folderMode);
    ASSERT_EQ(chmod(host("c").c_str(), c.folderMode), 0);
    EXPECT_EQ(errorRaisedBy([] {
                openForWriting(21, "tarnwick.cfg");
                writeLines(1);
                closeChannel(21);
              }),
              c.error);
    EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), c.left);
    EXPECT_EQ(namesIn("c"), std::set<std::string>{"TARNWICK.CFG"});
    // The accepted modes replace the file, so each round puts the old bytes back for the next.
    writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
  }
  chmod(host("c").c_str(), 0755);
}

// The temporary name is here a second name of another file, and writing through it would destroy
// that file's bytes. A plain left-over of a killed writer is taken over, but this one is refused
// at the open.
TEST_F(FileReplacement, ATemporaryNameThatIsAnotherFilesIsNotWritten) {
  writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
  writeFileBytes(host("precious"), "precious");
  std::filesystem::create_hard_link(host("precious"), host("c/.TARNWICK.CFG.tarnwick-new"));
  EXPECT_EQ(errorRaisedBy([] { openForWriting(21, "tarnwick.cfg"); }), 75);
  EXPECT_EQ(readFileBytes(host("precious")), "precious");
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "old\r\n");
}

}  // namespace
