// A save that the drive refuses ends with the fatal report and leaves the old file as it was: a
// read-only schedule file, a write that takes nothing, and a full disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dialogRun.hpp"
#include "support/redirectedProgram.hpp"
#include "support/saveHold.hpp"
#include "support/scratchFolder.hpp"
#include "support/timerRun.hpp"

namespace {

const Schedule oldSchedule{"12:00:00", "echo old", "C:\\", "Y"};
const Schedule typedSchedule{"13:30:30", "echo new", "C:\\NEW", "N"};

// Both ways to a save: the schedule written back as read, and a new one typed.
const std::vector<std::vector<std::string>> savingAnswers = {{"n"}, answersSaving(typedSchedule)};

mode_t modeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

}  // namespace

TEST(RefusedSave, AReadOnlyScheduleFileIsAnAccessErrorAndKeepsItsMode) {
  for (const auto& answers : savingAnswers) {
    SCOPED_TRACE(answers.size() == 1 ? "written back" : "typed anew");
    ScratchFolder root;
    std::string file = root / "tarnwick.cfg";
    writeFileBytes(file, fileOf(oldSchedule));
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    // Refused by the mode bits, also where the host would let the program write (as root).
    auto result = runRedirected(timerBelowRoot(root.path), typedLines(answers));
    EXPECT_EQ(fatalMessageIn(result.output), "Path/File access error")
        << visibleExcerpt(result.output);
    EXPECT_EQ(result.status.code, 1) << result.status.text();
    EXPECT_EQ(readFileBytes(file), fileOf(oldSchedule));
    EXPECT_EQ(modeOf(file), 0444u);
    EXPECT_EQ(folderEntries(root.path), (std::vector<std::string>{"START", "tarnwick.cfg"}));
  }
}

// A write that takes nothing and reports no error is a full disk, also with errno left at EINTR.
TEST(RefusedSave, AWriteThatTakesNothingIsADiskFull) {
  for (const auto& answers : savingAnswers) {
    SCOPED_TRACE(answers.size() == 1 ? "written back" : "typed anew");
    ScratchFolder root;
    std::string file = root / "tarnwick.cfg";
    writeFileBytes(file, fileOf(oldSchedule));
    ProgramSetup setup = timerBelowRoot(root.path);
    addEnvironment(setup, emptyFirstSaveWrite());
    auto result = runRedirected(setup, typedLines(answers));
    EXPECT_EQ(fatalMessageIn(result.output), "Disk full") << visibleExcerpt(result.output);
    EXPECT_EQ(result.status.code, 1) << result.status.text();
    EXPECT_EQ(readFileBytes(file), fileOf(oldSchedule));
    EXPECT_EQ(folderEntries(root.path), (std::vector<std::string>{"START", "tarnwick.cfg"}));
  }
}

namespace {

// Drive C: on a small tmpfs of its own, in a mount namespace of this test process, so that the
// file system is seen by the timer that the test starts and by nothing outside; unmounted at the
// end, and gone with the process in any case.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    static const bool ownNamespace =
        unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!ownNamespace) GTEST_SKIP() << "no mount namespace of its own here";
    drive = folder / "c";
    std::filesystem::create_directory(drive);
    if (mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(drive.c_str(), MNT_DETACH);
  }

  // Writes a filler file until the disk takes no more.
  ::testing::AssertionResult fillUp() {
    int filler = open((drive + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (filler < 0) return ::testing::AssertionFailure() << "cannot create the filler";
    std::string block(4096, 'f');
    int failure = 0;
    for (;;) {
      ssize_t written = write(filler, block.data(), block.size());
      if (written < 0) {
        failure = errno;
        break;
      }
    }
    close(filler);
    if (failure != ENOSPC)
      return ::testing::AssertionFailure() << "filling failed with " << failure;
    return ::testing::AssertionSuccess();
  }

  ScratchFolder folder;
  std::string drive;
  bool mounted = false;
};

}  // namespace

struct FullDiskCase {
  const char* title;
  bool oldFileThere;
  std::vector<std::string> answers;
};

TEST_F(FullDisk, TheSaveIsADiskFullAndTheOldFileStaysWhole) {
  const FullDiskCase cases[] = {
      {"written back", true, {"n"}},
      {"typed anew", true, answersSaving(typedSchedule)},
      {"a first save", false, answersSaving(typedSchedule)},
  };
  for (const FullDiskCase& full : cases) {
    SCOPED_TRACE(full.title);
    std::string file = drive + "/TARNWICK.CFG";
    if (full.oldFileThere) writeFileBytes(file, fileOf(oldSchedule));
    ProgramSetup setup = timerBelowRoot(drive);
    ASSERT_TRUE(fillUp());
    auto result = runRedirected(setup, typedLines(full.answers));
    EXPECT_EQ(fatalMessageIn(result.output), "Disk full") << visibleExcerpt(result.output);
    EXPECT_EQ(result.status.code, 1) << result.status.text();
    // The old file whole, or still none; the abandoned temporary file is gone.
    std::vector<std::string> expected = {"FILLER", "START"};
    if (full.oldFileThere) {
      EXPECT_EQ(readFileBytes(file), fileOf(oldSchedule));
      expected.push_back("TARNWICK.CFG");
    }
    EXPECT_EQ(folderEntries(drive), expected);
    std::filesystem::remove(drive + "/FILLER");
    std::filesystem::remove(file);
  }
}
