#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scheduler/scheduleFile.hpp"
#include "support/drivesFixture.hpp"
#include "support/openDescriptors.hpp"
#include "support/raisedError.hpp"

namespace {

class FileLocks : public ScratchDrives {
 protected:
  void SetUp() override {
    ScratchDrives::SetUp();
    writeFileBytes(host("c/TARNWICK.CFG"), "old\r\n");
  }
  void TearDown() override {
    // Closing the descriptor also gives up its lock, as no other descriptor shares that open file.
    if (held >= 0) close(held);
    ScratchDrives::TearDown();
  }
  // Holds the file as another program would: its own open file with its own lock.
  void holdAsAnotherProgram(const std::string& relative, int kind) {
    held = open(host(relative).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file and not to the process, so this one stands against the
    // channels of this same process. LOCK_NB makes a conflict fail at once instead of hanging the
    // test.
    ASSERT_EQ(flock(held, kind | LOCK_NB), 0);
  }
  int held = -1;
};

TEST_F(FileLocks, AWriterElsewhereKeepsReadersAndWritersOut) {
  holdAsAnotherProgram("c/TARNWICK.CFG", LOCK_EX);
  EXPECT_EQ(errorRaisedBy([] { openForReading(1, "tarnwick.cfg"); }), 70);
  EXPECT_EQ(errorRaisedBy([] { openForWriting(21, "tarnwick.cfg"); }), 70);
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "old\r\n");
}

// A look at the schedule beside a timer that is saving it: the load without the lock reads the
// old file whole, and the writer's lock stays as it was.
TEST_F(FileLocks, ALoadWithoutTheLockReadsBesideAWriterElsewhere) {
  writeFileBytes(host("c/TARNWICK.CFG"), "12:00:00\r\necho hi\r\nC:\\\r\nY\r\n");
  holdAsAnotherProgram("c/TARNWICK.CFG", LOCK_EX);
  ScheduleRecord loaded;
  EXPECT_EQ(errorRaisedBy([&] { loadSchedule(1, "tarnwick.cfg", loaded, ReadLock::none); }), 0);
  EXPECT_EQ(loaded.eventTime, "12:00:00");
  EXPECT_EQ(loaded.cycleAnswer, "Y");
  EXPECT_EQ(errorRaisedBy([&] { loadSchedule(1, "tarnwick.cfg", loaded); }), 70);
  EXPECT_EQ(filesOpenBelow(base), std::vector<std::string>{host("c/TARNWICK.CFG")});
}

TEST_F(FileLocks, AReaderElsewhereKeepsOnlyWritersOut) {
  holdAsAnotherProgram("c/TARNWICK.CFG", LOCK_SH);
  EXPECT_EQ(errorRaisedBy([] {
              openForReading(1, "tarnwick.cfg");
              closeChannel(1);
            }),
            0);
  EXPECT_EQ(errorRaisedBy([] { openForWriting(21, "tarnwick.cfg"); }), 70);
}

TEST_F(FileLocks, AClosedChannelLetsGo) {
  EXPECT_EQ(errorRaisedBy([] { openForReading(1, "tarnwick.cfg"); }), 0);
  int other = open(host("c/TARNWICK.CFG").c_str(), O_RDONLY);
  // The channel's shared lock refuses an exclusive one; after the close below, the same call
  // succeeds.
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  closeChannel(1);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

// A writer that another program's temporary file keeps out holds no lock on the old file
// afterwards: once that program lets go, reading and writing work again.
TEST_F(FileLocks, AWriterKeptOutByTheTemporaryFileLetsGoOfTheOldFile) {
  writeFileBytes(host("c/.TARNWICK.CFG.tarnwick-new"), "");
  holdAsAnotherProgram("c/.TARNWICK.CFG.tarnwick-new", LOCK_EX);
  EXPECT_EQ(errorRaisedBy([] { openForWriting(21, "tarnwick.cfg"); }), 70);
  close(held);
  // Otherwise TearDown would close this number a second time, when it might already belong to
  // another file.
  held = -1;
  int other = open(host("c/TARNWICK.CFG").c_str(), O_RDONLY);
  // A shared lock is refused only by an exclusive one, so this fails if the writer kept its lock
  // on the old file.
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
  close(other);
  EXPECT_EQ(errorRaisedBy([] {
              openForWriting(21, "tarnwick.cfg");
              writeTextLine(21, "new");
              closeChannel(21);
            }),
            0);
  EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "new\r\n");
}

// A FIFO at the temporary name, with a reader or without one, is refused at once: the save's
// open does not wait, and writes nothing anywhere.
TEST_F(FileLocks, AFifoAtTheTemporaryNameIsRefusedWithoutWaiting) {
  std::string temporary = host("c/.TARNWICK.CFG.tarnwick-new");
  ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
  for (bool withReader : {false, true}) {
    SCOPED_TRACE(withReader ? "with a reader" : "without a reader");
    // With O_NONBLOCK the reading end opens at once, though the FIFO has no writer yet.
    int reader = withReader ? open(temporary.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    EXPECT_EQ(errorRaisedBy([] { openForWriting(21, "tarnwick.cfg"); }), 75);
    if (reader >= 0) close(reader);
    EXPECT_EQ(readFileBytes(host("c/TARNWICK.CFG")), "old\r\n");
    struct stat status {};
    EXPECT_TRUE(lstat(temporary.c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
    // The test's own reader is closed by now, so whatever is listed here was left open by the
    // refused save.
    EXPECT_EQ(filesOpenBelow(host("c/")), std::vector<std::string>{});
  }
}

// Two copies of the timer: a child writes the file and waits, the test meets it meanwhile.
TEST_F(FileLocks, TwoProgramsThatWriteOneFileCannotBothGoOn) {
  for (const char* name : {"tarnwick.cfg", "new.cfg"}) {
    // Through ready the child reports the error of its open and write as one byte; through proceed
    // the parent lets it go on to the close.
    int ready[2];
    int proceed[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(proceed), 0);
    pid_t child = fork();
    if (child == 0) {
      int error = errorRaisedBy([&] {
        openForWriting(21, name);
        writeTextLine(21, "from the child");
      });
      char byte = static_cast<char>(error);
      // The read holds the child here, with its file open and locked, until the parent has made
      // its checks. The child leaves by _exit, so that it does not run on into the parent's tests.
      if (write(ready[1], &byte, 1) != 1 || read(proceed[0], &byte, 1) != 1) _exit(2);
      _exit(errorRaisedBy([] { closeChannel(21); }));
    }
    char byte = 1;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 0) << name;
    EXPECT_EQ(errorRaisedBy([&] { openForWriting(21, name); }), 70) << name;
    // A new file does not exist under its name until the close, so a reader finds it missing; the
    // existing file is there but locked.
    EXPECT_EQ(errorRaisedBy([&] { openForReading(1, name); }),
              std::string(name) == "new.cfg" ? 53 : 70)
        << name;
    ASSERT_EQ(write(proceed[1], &byte, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    for (int end : {ready[0], ready[1], proceed[0], proceed[1]}) close(end);
    Text line;
    EXPECT_EQ(errorRaisedBy([&] {
                openForReading(1, name);
                line = readTextValue(1);
                closeChannel(1);
              }),
              0);
    EXPECT_EQ(line, "from the child") << name;
  }
}

TEST_F(FileLocks, ThisProgramMayReadWhatItWritesAndReadTwice) {
  Text first;
  Text second;
  // The same opens from another program would give 70: a program's own writing does not keep its
  // readers out.
  EXPECT_EQ(errorRaisedBy([&] {
              openForWriting(21, "tarnwick.cfg");
              writeTextLine(21, "new");
              openForReading(1, "tarnwick.cfg");
              openForReading(20, "tarnwick.cfg");
              first = readTextValue(1);
              second = readTextValue(20);
            }),
            0);
  EXPECT_EQ(first, "old");  // the old file stays whole until the close
  EXPECT_EQ(second, "old");
}

TEST_F(FileLocks, CommandsRunMeanwhileInheritNoFile) {
  writeFileBytes(host("c/NEW.CFG"), "old\r\n");
  EXPECT_EQ(errorRaisedBy([] {
              openForReading(1, "tarnwick.cfg");
              openForWriting(21, "new.cfg");
            }),
            0);
  int open = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failure;
    std::string target = std::filesystem::read_symlink(entry.path(), failure).string();
    if (target.rfind(host("c/"), 0) != 0) continue;
    ++open;
    int flags = fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
    // With this flag the descriptor is closed when a command is executed, so the command holds
    // neither the file nor its lock.
    EXPECT_TRUE(flags & FD_CLOEXEC) << target;
  }
  EXPECT_EQ(open, 3);  // the file read, the old file and the temporary one
}

}  // namespace
