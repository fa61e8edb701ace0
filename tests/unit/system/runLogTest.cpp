#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "support/openDescriptors.hpp"
#include "support/scopedVariable.hpp"
#include "support/scratchFolder.hpp"
#include "system/runLog.hpp"

namespace {}  // namespace

TEST(RunLog, RecordTimesAreLocalWithMillisecondsAndTheZonesOffset) {
  struct Case {
    const char* zone;
    std::time_t second;
    long nanoseconds;
    const char* text;
  };
  const Case cases[] = {
      {"UTC", 1'782'000'000, 5'999'999, "2026-06-21T00:00:00.005+00:00"},
      {"Europe/Berlin", 1'792'888'200, 0, "2026-10-25T02:30:00.000+02:00"},
      {"Europe/Berlin", 1'792'891'800, 999'000'000, "2026-10-25T02:30:00.999+01:00"},
      {"America/New_York", 1'793'511'000, 120'000'000, "2026-11-01T01:30:00.120-04:00"},
      {"Asia/Kolkata", 0, 0, "1970-01-01T05:30:00.000+05:30"},
      {"America/St_Johns", 0, 0, "1969-12-31T20:30:00.000-03:30"},
  };
  for (const Case& c : cases) {
    ScopedVariable zone("TZ", c.zone);
    EXPECT_EQ(recordTime(timespec{c.second, c.nanoseconds}), c.text) << c.zone;
  }
}

TEST(RunLog, OpensARegularFileForAppendingAndCreatesItPrivate) {
  ScratchFolder folder;
  writeFileBytes(folder / "old.log", "before\n");
  int fd = openRunLog(folder / "old.log");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "after\n", 6), 6);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_APPEND, 0);
  close(fd);
  EXPECT_EQ(readFileBytes(folder / "old.log"), "before\nafter\n");

  // With this mask a file requested as 0666 would end up 0640, so finding 0600 below shows that
  // the group was never offered access.
  mode_t saved = umask(027);
  fd = openRunLog(folder / "new.log");
  umask(saved);
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat status {};
  ASSERT_EQ(stat((folder / "new.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST(RunLog, RefusesWhatIsNoRegularFileWithoutWaitingOnIt) {
  ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  // A FIFO that someone reads opens at once, and is refused all the same.
  int reader = open((folder / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (std::string path : {folder / "fifo", std::string("/dev/null"), folder.path}) {
    errno = 0;
    EXPECT_EQ(openRunLog(path), -1) << path;
    EXPECT_TRUE(errno == EINVAL || errno == EISDIR) << path << ": " << errno;
  }
  close(reader);
  errno = 0;
  EXPECT_EQ(openRunLog(folder / "fifo"), -1) << "a FIFO that no one reads";
  // A refused file leaves no descriptor open.
  int held = openDescriptorCount();
  EXPECT_EQ(openRunLog("/dev/null"), -1);
  EXPECT_EQ(openDescriptorCount(), held);
  EXPECT_EQ(openRunLog(folder / "missing/x.log"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(RunLog, FollowsALinkOfTheUserOrRootButNotOfAnotherUser) {
  ScratchFolder folder;
  writeFileBytes(folder / "target.log", "");
  ASSERT_EQ(symlink((folder / "target.log").c_str(), (folder / "mine.log").c_str()), 0);
  int fd = openRunLog(folder / "mine.log");
  ASSERT_GE(fd, 0);
  close(fd);

  if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
  ASSERT_EQ(symlink((folder / "target.log").c_str(), (folder / "theirs.log").c_str()), 0);
  // lchown changes the link itself; chown would follow it and change the target.
  ASSERT_EQ(lchown((folder / "theirs.log").c_str(), 4242, 4242), 0);
  errno = 0;
  EXPECT_EQ(openRunLog(folder / "theirs.log"), -1);
  EXPECT_EQ(errno, ELOOP);

  // A link of the user's that leads through theirs is refused as well.
  ASSERT_EQ(symlink((folder / "theirs.log").c_str(), (folder / "through.log").c_str()), 0);
  // The last link here is root's own, so checking only the owner of the named path would let this
  // through.
  errno = 0;
  EXPECT_EQ(openRunLog(folder / "through.log"), -1);
  EXPECT_EQ(errno, ELOOP);
}

TEST(RunLog, AnotherUserFollowsTheirOwnLinkAndRootsButNotAThirdUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root to become";
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path.c_str(), 0777), 0);
  writeFileBytes(folder / "target.log", "");
  ASSERT_EQ(chown((folder / "target.log").c_str(), 4242, 4242), 0);
  ASSERT_EQ(symlink((folder / "target.log").c_str(), (folder / "root.log").c_str()), 0);
  ASSERT_EQ(symlink((folder / "target.log").c_str(), (folder / "third.log").c_str()), 0);
  ASSERT_EQ(lchown((folder / "third.log").c_str(), 4343, 4343), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status: which of the three opens went otherwise than they should (a bit each).
    if (setresgid(4242, 4242, 4242) != 0 || setresuid(4242, 4242, 4242) != 0) _exit(64);
    if (symlink((folder / "target.log").c_str(), (folder / "own.log").c_str()) != 0) _exit(65);
    int failures = 0;
    int fd = openRunLog(folder / "own.log");
    if (fd < 0) failures |= 1;
    fd = openRunLog(folder / "root.log");
    if (fd < 0) failures |= 2;
    if (openRunLog(folder / "third.log") >= 0 || errno != ELOOP) failures |= 4;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: their own link, 2: root's, 4: a third user's";
}

// The record tells what the user's commands are and where they ran: a file that another user
// owns, or that others may write, is not written to, and a link of another user anywhere on the
// path, a folder's too, is not followed. The refusal says why.
TEST(RunLog, RefusesAnotherUsersFileOneThatOthersMayWriteAndTheirFolderLinks) {
  ScratchFolder folder;
  writeFileBytes(folder / "open.log", "kept\n");
  ASSERT_EQ(chmod((folder / "open.log").c_str(), 0646), 0);
  errno = 0;
  EXPECT_EQ(openRunLog(folder / "open.log"), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(runLogFailureCause(errno),
            "writable by other users (chmod go-w " + (folder / "open.log") + ")");
  EXPECT_EQ(readFileBytes(folder / "open.log"), "kept\n");

  if (geteuid() != 0) GTEST_SKIP() << "files and links of another user need root to make";
  writeFileBytes(folder / "theirs.log", "kept\n");
  ASSERT_EQ(chown((folder / "theirs.log").c_str(), 4242, 4242), 0);
  errno = 0;
  EXPECT_EQ(openRunLog(folder / "theirs.log"), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(runLogFailureCause(errno), "owned by another user (name a file of your own)");
  EXPECT_EQ(readFileBytes(folder / "theirs.log"), "kept\n");

  // Their link to a folder of the user's, on the way to a file that would be new there.
  std::filesystem::create_directory(folder / "mine");
  ASSERT_EQ(symlink((folder / "mine").c_str(), (folder / "their-folder").c_str()), 0);
  ASSERT_EQ(lchown((folder / "their-folder").c_str(), 4242, 4242), 0);
  errno = 0;
  EXPECT_EQ(openRunLog(folder / "their-folder/new.log"), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(runLogFailureCause(errno),
            (folder / "their-folder") + ": a link of another user (not followed)");
  EXPECT_FALSE(std::filesystem::exists(folder / "mine/new.log"));

  // The user's own file opens again, and the cause of a host failure is the host's.
  int fd = openRunLog(folder / "mine/own.log");
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(openRunLog(folder / "missing/x.log"), -1);
  EXPECT_EQ(runLogFailureCause(errno), "No such file or directory");
}

namespace {

// What openRunLog or lookAtRunLog makes of a path: "taken", or the start-up failure's cause.
std::string verdictOf(int result) {
  if (result == -1) return runLogFailureCause(errno);
  if (result > 0) close(result);
  return "taken";
}

// The names in a folder and the bytes of its files, to see that nothing changed.
std::string folderState(const std::string& folder) {
  std::string state;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    state += entry.path().string() + "\n";
    if (entry.is_regular_file()) state += readFileBytes(entry.path()) + "\n";
  }
  return state;
}

}  // namespace

// A look at the record file, as a check of the settings makes it, says what the start's open
// would say of the same file, and leaves the folder as it was: nothing is made or opened for
// writing, and no FIFO is waited on.
TEST(RunLog, ALookAtTheFileGivesTheStartsVerdictAndChangesNothing) {
  ScratchFolder folder;
  writeFileBytes(folder / "own.log", "kept\n");
  chmod((folder / "own.log").c_str(), 0600);
  writeFileBytes(folder / "open.log", "kept\n");
  chmod((folder / "open.log").c_str(), 0646);
  std::filesystem::create_directory(folder / "folder.log");
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink((folder / "own.log").c_str(), (folder / "link.log").c_str()), 0);
  bool root = geteuid() == 0;
  if (root) {
    writeFileBytes(folder / "theirs.log", "kept\n");
    ASSERT_EQ(chown((folder / "theirs.log").c_str(), 4242, 4242), 0);
    ASSERT_EQ(symlink((folder / "own.log").c_str(), (folder / "their-link.log").c_str()), 0);
    ASSERT_EQ(lchown((folder / "their-link.log").c_str(), 4242, 4242), 0);
  }
  struct Case {
    std::string path;
    std::string verdict;
    bool rootOnly = false;
  };
  const Case cases[] = {
      {folder / "own.log", "taken"},
      {folder / "link.log", "taken"},
      {folder / "new.log", "taken"},
      {folder / "missing/x.log", "No such file or directory"},
      {folder / "own.log/x.log", "Not a directory"},
      {folder / "open.log", "writable by other users (chmod go-w " + (folder / "open.log") + ")"},
      {folder / "folder.log", "Is a directory"},
      {folder / "fifo", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {folder / "theirs.log", "owned by another user (name a file of your own)", true},
      {folder / "their-link.log",
       (folder / "their-link.log") + ": a link of another user (not followed)", true},
  };
  for (const Case& row : cases) {
    if (row.rootOnly && !root) continue;
    SCOPED_TRACE(row.path);
    std::string before = folderState(folder.path);
    EXPECT_EQ(verdictOf(lookAtRunLog(row.path)), row.verdict);
    EXPECT_EQ(folderState(folder.path), before);
    EXPECT_EQ(verdictOf(openRunLog(row.path)), row.verdict);
    std::filesystem::remove(folder / "new.log");
  }
}

TEST(RunLog, ALookAtAFileThatTheUserMayNotWriteGivesTheStartsVerdict) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of a user without write access needs root to make";
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
  writeFileBytes(folder / "read-only.log", "");
  ASSERT_EQ(chown((folder / "read-only.log").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((folder / "read-only.log").c_str(), 0400), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status: which verdict went otherwise (a bit each): the file, a new one in a folder
    // that the user may not write.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(64);
    int failures = 0;
    for (const std::string& path : {folder / "read-only.log", folder / "new.log"}) {
      failures <<= 1;
      std::string look = verdictOf(lookAtRunLog(path));
      if (look != "Permission denied" || verdictOf(openRunLog(path)) != look) failures |= 1;
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the read-only file, 1: a new file";
}

// The last launch that the record holds and the end of its command, read past lines that a cut
// write left half, lines of other programs, and records of other kinds.
TEST(RunLog, TheLastRunIsTheLastLaunchWithTheCommandEndThatFollowsIt) {
  const std::string launch =
      R"({"record":"launch","time":"2027-03-01T12:00:00.004+00:00","event_time":"12:00:00"})";
  const std::string laterLaunch = R"({"record":"launch","time":"2027-03-02T12:00:00.001+00:00"})";
  const std::string exited = R"({"record":"command_end","exit_status":3,"duration_seconds":1.5})";
  const std::string killed = R"({"record":"command_end","signal":9,"duration_seconds":0.1})";
  const std::string end = R"({"record":"end","exit_status":0})";
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<RecordedRun> lastRun;
  };
  const RecordedRun first{"2027-03-01T12:00:00.004+00:00", true, 3, 0};
  const Case cases[] = {
      {"an empty file", "", std::nullopt},
      {"no launch", end + "\n" + exited + "\n", std::nullopt},
      {"a launch and its end", launch + "\n" + exited + "\n" + end + "\n", first},
      {"ended by a signal", launch + "\n" + killed + "\n",
       RecordedRun{"2027-03-01T12:00:00.004+00:00", true, 0, 9}},
      {"the last line without its line end", launch + "\n" + exited, first},
      {"a later launch without an end yet", launch + "\n" + exited + "\n" + laterLaunch + "\n",
       RecordedRun{"2027-03-02T12:00:00.001+00:00", false, 0, 0}},
      {"only the first end after a launch counts", launch + "\n" + exited + "\n" + killed + "\n",
       first},
      {"half lines and foreign lines are passed over",
       launch + "\n" + exited.substr(0, 20) + "\n" + "not json\n[1,2]\n" + R"({"record":7})" +
           "\n" + R"({"record":"command_end","exit_status":"x"})" + "\n" +
           laterLaunch.substr(0, 30),
       RecordedRun{"2027-03-01T12:00:00.004+00:00", false, 0, 0}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    ScratchFolder folder;
    writeFileBytes(folder / "runs.log", row.bytes);
    ScopedVariable variable("TARNWICK_LOG", folder / "runs.log");
    RecordedRuns runs = recordedRuns();
    EXPECT_TRUE(runs.named);
    EXPECT_EQ(runs.failure, 0);
    ASSERT_EQ(runs.lastRun.has_value(), row.lastRun.has_value());
    if (!row.lastRun) continue;
    EXPECT_EQ(runs.lastRun->launchTime, row.lastRun->launchTime);
    EXPECT_EQ(runs.lastRun->ended, row.lastRun->ended);
    EXPECT_EQ(runs.lastRun->exitStatus, row.lastRun->exitStatus);
    EXPECT_EQ(runs.lastRun->signal, row.lastRun->signal);
  }
}

TEST(RunLog, ARecordThatCannotBeReadSaysWhyAndNoneIsNamedWithoutTheVariable) {
  ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  struct Case {
    std::optional<std::string> variable;
    bool named;
    int failure;
  };
  const Case cases[] = {
      {std::nullopt, false, 0},
      {"", false, 0},
      {folder / "missing.log", true, ENOENT},
      {folder.path, true, EISDIR},
      {folder / "fifo", true, EINVAL},  // never waited on
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.variable.value_or("(unset)"));
    ScopedVariable variable("TARNWICK_LOG", row.variable);
    RecordedRuns runs = recordedRuns();
    EXPECT_EQ(runs.named, row.named);
    EXPECT_EQ(runs.failure, row.failure) << std::strerror(runs.failure);
    EXPECT_FALSE(runs.lastRun);
  }
}
